// Agreement of read and predicted labels.
#include "label_stats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sequence.h"

namespace {

// A sequence record over caller-owned label texts (never freed here).
struct Labelled {
  // seq points into read and pred, so a Labelled must not be copied or moved while seq is in use.
  // A false has_read or has_pred leaves that array null.
  std::string read, pred;
  Sequence seq;
  Labelled(std::string r, std::string p, bool has_read = true, bool has_pred = true)
      : read(std::move(r)), pred(std::move(p)) {
    seq.length = static_cast<int>(read.size());
    seq.labels = has_read ? read.data() : nullptr;
    seq.predicted = has_pred ? pred.data() : nullptr;
  }
};

// A string of n NUL characters, that is, n unlabelled positions.
std::string Zeros(int n) { return std::string(static_cast<size_t>(n), '\0'); }

// For "X\0Y" against "\0\0Y", X against no label differs, the two unlabelled positions agree and Y
// agrees, giving 2. A sequence missing either array counts 0.
TEST(CountAgreement, CountsEqualPositions) {
  struct Case {
    std::string read, pred;
    int want;
  } cases[] = {
      {"XXYY", "XYYY", 3},
      {"XXYY", "XXYY", 4},
      {Zeros(4), Zeros(4), 4},  // unlabelled positions agree
      {std::string("X\0Y", 3), std::string("\0\0Y", 3), 2},
      {"", "", 0},
  };
  for (const Case &c : cases) {
    Labelled l(c.read, c.pred);
    EXPECT_EQ(CountAgreement(&l.seq), c.want) << c.read;
  }
  Labelled no_pred("XY", "XY", true, false), no_read("XY", "XY", false, true);
  EXPECT_EQ(CountAgreement(&no_pred.seq), 0);
  EXPECT_EQ(CountAgreement(&no_read.seq), 0);
}

// set.seqs points into ptrs, and ptrs into the Labelled objects, so those must outlive the Set.
struct Set {
  std::vector<Labelled *> items;
  std::vector<Sequence *> ptrs;
  SequenceSet set;
  explicit Set(std::vector<Labelled *> v) : items(std::move(v)) {
    for (auto *l : items) ptrs.push_back(&l->seq);
    set.count = static_cast<int>(ptrs.size());
    set.seqs = ptrs.data();
  }
};

// XXYY read against XYYY predicted: 3 of 4 positions agree. Per label, racc is agreements over
// read occurrences (X 1/2, Y 2/2) and pacc is agreements over predicted ones (X 1/1, Y 2/3). Null
// array pointers come back allocated and are released with free.
TEST(LabelAccuracy, PerLabelRatiosOfAgreements) {
  Labelled a("XXYY", "XYYY");
  Set s({&a});
  double *racc = nullptr, *pacc = nullptr;
  EXPECT_DOUBLE_EQ(LabelAccuracy(&s.set, "XY", &racc, &pacc), 0.75);
  EXPECT_DOUBLE_EQ(racc[0], 0.5);
  EXPECT_DOUBLE_EQ(racc[1], 1.0);
  EXPECT_DOUBLE_EQ(pacc[0], 1.0);
  EXPECT_DOUBLE_EQ(pacc[1], 2.0 / 3.0);
  free(racc);
  free(pacc);

  // A label that never occurs gives 0 twice; arrays given are reset, not reallocated.
  double r3[3] = {7, 7, 7}, p3[3] = {7, 7, 7};
  double *rp = r3, *pp = p3;
  EXPECT_DOUBLE_EQ(LabelAccuracy(&s.set, "XYZ", &rp, &pp), 0.75);
  EXPECT_EQ(rp, r3);
  EXPECT_EQ(pp, p3);
  EXPECT_DOUBLE_EQ(r3[0], 0.5);
  EXPECT_DOUBLE_EQ(p3[1], 2.0 / 3.0);
  EXPECT_EQ(r3[2], 0.0);
  EXPECT_EQ(p3[2], 0.0);
}

TEST(LabelAccuracy, TotalsOverTheSetIncludeUnlabelledPositions) {
  // 0 0 | X X: the two unlabelled positions count as correct and in the total.
  Labelled a(std::string("\0\0XX", 4), std::string("\0\0XY", 4));
  Labelled b("YY", "YY");
  Labelled skipped("XX", "YY", true, false);  // no predictions: passed over
  Set s({&a, &skipped, &b});
  double *racc = nullptr, *pacc = nullptr;
  // a agrees on 3 of 4 and b on 2 of 2, giving 5/6. skipped's read XX is not counted; if it were,
  // racc[0] would be 1/4.
  EXPECT_DOUBLE_EQ(LabelAccuracy(&s.set, "XY", &racc, &pacc), 5.0 / 6.0);
  EXPECT_DOUBLE_EQ(racc[0], 0.5);  // X read twice, agreed once
  EXPECT_DOUBLE_EQ(pacc[0], 1.0);
  EXPECT_DOUBLE_EQ(racc[1], 1.0);
  EXPECT_DOUBLE_EQ(pacc[1], 2.0 / 3.0);
  free(racc);
  free(pacc);

  // Without label letters the arrays are not touched.
  double *untouched = nullptr;
  EXPECT_DOUBLE_EQ(LabelAccuracy(&s.set, nullptr, &untouched, &untouched), 5.0 / 6.0);
  EXPECT_EQ(untouched, nullptr);
}

// Zero positions give 0, and the allocated arrays still hold zeros. With no label letters and null
// array pointers, nothing is allocated.
TEST(LabelAccuracy, EmptySetGivesZero) {
  Labelled empty("", "");
  Set s({&empty});
  double *racc = nullptr, *pacc = nullptr;
  EXPECT_EQ(LabelAccuracy(&s.set, "XY", &racc, &pacc), 0.0);
  EXPECT_EQ(racc[0], 0.0);
  EXPECT_EQ(pacc[1], 0.0);
  free(racc);
  free(pacc);
  Set none({});
  EXPECT_EQ(LabelAccuracy(&none.set, nullptr, nullptr, nullptr), 0.0);
}

}  // namespace
