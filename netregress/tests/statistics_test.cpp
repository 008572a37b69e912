#include "statistics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ormisk {
namespace {

TEST(Cor, CoefficientsFromCounts) {
  struct Row {
    int32_t h1, h2, m1, m2;
    float r;
  } rows[] = {
      {1, 1, 0, 1, static_cast<float>(1.0 / std::sqrt(4.0))},  // 0.5
      {5, 5, 0, 0, 1.0f},
      {0, 0, 5, 5, -1.0f},
      {3, 0, 2, 0, 0.0f},  // one class never occurs: v = 0
      {0, 0, 0, 0, 0.0f},
      {50000, 40000, 0, 0, 1.0f},  // products beyond 32-bit integers
  };
  for (const Row& r : rows) {
    float out = 99.0f;
    ASSERT_TRUE(COR(r.h1, r.h2, r.m1, r.m2, out));
    EXPECT_FLOAT_EQ(out, r.r) << r.h1 << " " << r.h2 << " " << r.m1 << " " << r.m2;
  }
  float out = 0.0f;
  EXPECT_FALSE(COR(3, 1, -2, 0, out));  // negative product under the root
}

TEST(OneCell, CountsAroundTheThreshold) {
  OneCellCounts c;
  c.add(0.2f, 0.3f, 0.5f);   // low target, low hit
  c.add(0.8f, 0.4f, 0.5f);   // high target, missed
  c.add(0.9f, 0.95f, 0.5f);  // high target, high hit
  c.add(0.5f, 0.9f, 0.5f);   // target at the threshold: nowhere
  c.add(0.1f, 0.5f, 0.5f);   // output at the threshold: no hit
  EXPECT_EQ(c.low, 2);
  EXPECT_EQ(c.low_hits, 1);
  EXPECT_EQ(c.high, 2);
  EXPECT_EQ(c.high_hits, 1);
}

TEST(ThreeCells, TargetAndOutputClasses) {
  struct Row {
    float t[3], o[3];
    int32_t tclass, oclass;
  } rows[] = {
      {{0.9f, 0.1f, 0.1f}, {0.4f, 0.4f, 0.1f}, 1, 3},  // tie in the outputs falls to the last
      {{0.9f, 0.1f, 0.1f}, {0.2f, 0.4f, 0.1f}, 1, 2},
      {{0.1f, 0.9f, 0.1f}, {0.5f, 0.5f, 0.5f}, 2, 3},
      {{0.1f, 0.9f, 0.1f}, {0.6f, 0.5f, 0.5f}, 2, 1},
      {{0.1f, 0.1f, 0.9f}, {0.1f, 0.6f, 0.2f}, 3, 2},
      {{0.1f, 0.1f, 0.9f}, {0.7f, 0.6f, 0.2f}, 3, 1},
      {{0.9f, 0.9f, 0.1f}, {0.9f, 0.1f, 0.1f}, 0, 0},  // no strict maximum: counts nowhere
  };
  for (const Row& r : rows) {
    EXPECT_EQ(target_class(r.t), r.tclass);
    if (r.tclass) {
      EXPECT_EQ(output_class(r.tclass, r.o), r.oclass);
    }
    ThreeCellCounts c;
    c.add(r.t, r.o);
    if (r.tclass) {
      EXPECT_EQ(c.N[r.tclass], 1);
      EXPECT_EQ(c.K[r.tclass][r.oclass], 1);
    } else {
      EXPECT_EQ(c.N[1] + c.N[2] + c.N[3], 0);
    }
  }
}

TEST(Pearson, CoefficientAndDegenerateSets) {
  PearsonSums s;
  s.add(0.2f, 0.3f);
  s.add(0.8f, 0.4f);
  s.add(0.9f, 0.95f);
  // Worked by hand from the five sums (targets and outputs widened from float).
  double t[] = {0.2f, 0.8f, 0.9f}, o[] = {0.3f, 0.4f, 0.95f};
  double st = 0, so = 0, stt = 0, soo = 0, sto = 0;
  for (int i = 0; i < 3; ++i) {
    st += t[i];
    so += o[i];
    stt += t[i] * t[i];
    soo += o[i] * o[i];
    sto += t[i] * o[i];
  }
  float root = static_cast<float>(std::sqrt((stt - st * st / 3) * (soo - so * so / 3)));
  EXPECT_EQ(pearson(s, 3.0), static_cast<float>((sto - st * so / 3) / root));
  EXPECT_NEAR(pearson(s, 3.0), 0.7169, 1e-4);

  PearsonSums constant;  // all targets equal: root 0, coefficient 0
  for (int i = 0; i < 90000; ++i) constant.add(0.9f, static_cast<float>(i % 7) / 7.0f);
  EXPECT_EQ(pearson(constant, 90000.0), 0.0f);
}

}  // namespace
}  // namespace ormisk
