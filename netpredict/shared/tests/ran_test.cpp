#include "netshared/ran.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Draw {
  int32_t seed;
  double result;
  int32_t next;
};

// Seeds, results and next seeds of the generator, worked out by hand from the
// multiplier 0xC839C457 modulo 2^32, the fold into 0..2^31-1 and the low byte cleared.
const Draw kDraws[] = {
    {1, 0.564262866973877, 1211745368},
    {1211745368, 0.48086845874786377, 1032657385},
    {2, 0.1285257339477539, 276007087},           // product negative: 2^31 added
    {-1, 0.4357370138168335, 935738282},          // negative seed
    {2147483647, 0.4357370138168335, 935738282},  // same residue as -1
    {1977733, 0.37281179428100586, 800607284},
    {0, 0.0, 1},
    {-2147483648, 0.0, 1},
    // K = 2^31 - 1: the largest result, and the next seed wraps to -2^31.
    {-1635084135, 0.9999998807907104, -2147483648},
    {512399513, 0.9999998807907104, -2147483648},
};

TEST(Ran, MatchesWorkedTable) {
  for (const Draw& d : kDraws) {
    int32_t seed = d.seed;
    float r = RAN(seed);
    EXPECT_EQ(static_cast<double>(r), d.result) << "seed " << d.seed;
    EXPECT_EQ(seed, d.next) << "seed " << d.seed;
  }
}

TEST(Ran, WrappedSeedContinuesFromZeroResult) {
  int32_t seed = -1635084135;
  RAN(seed);
  EXPECT_EQ(RAN(seed), 0.0f);
  EXPECT_EQ(seed, 1);
  EXPECT_EQ(static_cast<double>(RAN(seed)), 0.564262866973877);
}

TEST(Ran, ResultsAreMultiplesOfTwoToMinus23BelowOne) {
  for (int32_t start : {1, -7, 999876429, 19999833, -2000000000}) {
    int32_t seed = start;
    for (int n = 0; n < 200000; ++n) {
      float r = RAN(seed);
      ASSERT_GE(r, 0.0f);
      ASSERT_LE(r, 1.0f - 0x1p-23f);
      double scaled = static_cast<double>(r) * 0x1p23;
      ASSERT_EQ(scaled, std::floor(scaled));
      // A shuffle index drawn as 1 + int(i * r) stays within 1..i.
      int i = 1 + n % 90000;
      ASSERT_LT(static_cast<int>(i * static_cast<double>(r)), i);
    }
  }
}

TEST(Ran, CallersWithOwnSeedsDoNotDisturbEachOther) {
  int32_t a = 1, b = -1;
  float alone_a[5], alone_b[5];
  for (float& r : alone_a) r = RAN(a);
  for (float& r : alone_b) r = RAN(b);
  a = 1;
  b = -1;
  for (int n = 0; n < 5; ++n) {
    EXPECT_EQ(RAN(a), alone_a[n]);
    EXPECT_EQ(RAN(b), alone_b[n]);
  }
}

}  // namespace
