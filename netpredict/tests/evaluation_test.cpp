/*
 * Checks how a window's output activities are judged and scored. CONTRL assigns a category under
 * evaluation methods 1 to 3, and evaluate_window folds that assignment into sequence and pass
 * tallies and into the prediction, match and quality strings. WINNER merges two networks' answers,
 * and COR turns tallies into per-category correlation coefficients. raise_best keeps the best
 * coefficient sum. The distance-matrix units are run through their forward pass, deltas, gradient
 * into the hidden error sums, weight changes, update and hit counts.
 */
#include "core/evaluation.h"

#include "core/distance_units.h"
#include "core/network.h"
#include "core/training.h"
#include "fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace veldra {
namespace {

constexpr Limits kSmall{21, 21, 71, 100, 0, 0, 5000, 5000, 20, 300, 2000, 101, 10000};

// A run of NOALPH outputs whose activities the tests set by hand; sequence 1
// holds the given input and output letters.
std::unique_ptr<RunState> assignment_state(const std::string& letout, const std::string& in, const std::string& out) {
  // Window 1, no hidden layer and targets of exactly 0 and 1 keep the activities, targets and
  // squared errors below exact in floats. MODE 1 writes the strings, unlike the homology mode -1.
  auto s = testing::make_state("ACDEX", letout, 1, kSmall);
  s->p.NLAYER = 2;
  s->p.N2HID = 0;
  s->p.SATMIN = 0.0f;
  s->p.SATMAX = 1.0f;
  s->p.MODE = 1;
  testing::store(*s, {{in, out}}, 1);
  EXPECT_FALSE(NETSET(*s));
  return s;
}

void set_outputs(RunState& s, const std::vector<float>& a, int32_t pos) {
  // ICELL[NL] is the offset of the output layer, so output k sits at ICELL[NL] + k.
  for (size_t k = 0; k < a.size(); ++k) s.ACTIV[s.ICELL[s.NL] + 1 + k] = a[k];
  const int32_t c = s.CATIDX[s.seqout(1, pos)];
  // The observed letter's category gets SATMAX and every other row gets SATMIN. A letter with no
  // category from 1 to NOALPH leaves all rows at SATMIN.
  for (int32_t k = 1; k <= s.p.NOALPH; ++k) s.target(k, pos) = k == c ? s.p.SATMAX : s.p.SATMIN;
}

TEST(Contrl, AssignmentMethods) {
  struct Case {
    const char* what;
    int32_t meval;
    float eval;
    std::string letout;
    char observed;
    std::vector<float> activities;
    Assignment expected;
    Fault::Kind fault;
  };
  // Expected is {hit, champ, out}: the winner {0.2, 0.7, 0.6} gives champ 2, and observing E gives
  // out 2 and a hit. With method 3 and equal activities 0.5, 0.5, an EVAL of 0.6 assigns the
  // observed category, while 0.5 leaves champ 0 and raises an identification fault.
  const Case cases[] = {
      {"winner", 1, 0, "HEL", 'E', {0.2f, 0.7f, 0.6f}, {1, 2, 2}, Fault::Kind::none},
      {"winner, a miss", 1, 0, "HEL", 'L', {0.2f, 0.7f, 0.6f}, {0, 2, 3}, Fault::Kind::none},
      {"tie: the lowest index", 1, 0, "HEL", 'L', {0.5f, 0.5f, 0.5f}, {0, 1, 3}, Fault::Kind::none},
      {"repeated letter: the last match", 1, 0, "HEH", 'H', {0.9f, 0.1f, 0.1f}, {0, 1, 3}, Fault::Kind::none},
      {"cut-off above", 2, 0.5f, "HE", 'H', {0.50001f, 0.9f}, {1, 1, 1}, Fault::Kind::none},
      {"cut-off equal: category 2", 2, 0.5f, "HE", 'H', {0.5f, 0.1f}, {0, 2, 2}, Fault::Kind::none},
      {"cut-off, a letter outside", 2, 0.5f, "HE", 'X', {0.4f, 0.1f}, {0, 2, 2}, Fault::Kind::none},
      {"margin met, first target high", 3, 0.6f, "HE", 'H', {0.5f, 0.5f}, {1, 1, 1}, Fault::Kind::none},
      {"margin met, first target low", 3, 0.6f, "HE", 'E', {0.5f, 0.5f}, {1, 2, 2}, Fault::Kind::none},
      {"margin missed", 3, 0.5f, "HE", 'H', {0.5f, 0.5f}, {0, 0, 1}, Fault::Kind::identification},
      {"winner, a letter outside", 1, 0, "HE", 'X', {0.5f, 0.5f}, {0, 1, 0}, Fault::Kind::identification},
      {"bad method", 4, 0.5f, "HE", 'H', {0.5f, 0.5f}, {0, 0, 0}, Fault::Kind::bad_method},
  };
  for (const Case& c : cases) {
    // Only position 2 is judged. The 'A's around it sit outside every output alphabet used here.
    auto s = assignment_state(c.letout, "ACD", std::string("A") + c.observed + "A");
    s->p.MEVAL = c.meval;
    s->p.EVAL = c.eval;
    set_outputs(*s, c.activities, 2);
    Assignment a;
    const Fault f = CONTRL(*s, 1, 2, a);
    EXPECT_EQ(f.kind, c.fault) << c.what;
    EXPECT_EQ(a.hit, c.expected.hit) << c.what;
    EXPECT_EQ(a.champ, c.expected.champ) << c.what;
    EXPECT_EQ(a.out, c.expected.out) << c.what;
    // An identification fault carries the assignment together with the sequence, the position and
    // the observed letter.
    if (f.kind == Fault::Kind::identification) {
      EXPECT_EQ(f.champ, c.expected.champ) << c.what;
      EXPECT_EQ(f.out, c.expected.out) << c.what;
      EXPECT_EQ(f.seq, 1) << c.what;
      EXPECT_EQ(f.pos, 2) << c.what;
      EXPECT_EQ(f.letter, static_cast<unsigned char>(c.observed)) << c.what;
    }
  }
}

TEST(Contrl, HiddenXInPrimaryModeIsAHitWithoutCategory) {
  auto s = assignment_state("HE", "AXA", "HHH");
  s->p.MEVAL = 1;
  s->p.IPRIM = 1;
  set_outputs(*s, {0.1f, 0.9f}, 2);
  Assignment a;
  EXPECT_FALSE(CONTRL(*s, 1, 2, a));
  EXPECT_EQ(a.hit, 1);
  EXPECT_EQ(a.champ, 0);
  // It adds a hit and nothing to either tally; PRDLET shows 'X', QUALET a blank.
  s->p.SINGLE_CODE_SEQUENCE_OUTPUT = 1;
  s->p.LOCALIZATION_OF_QUALITY = 1;
  // Digits '0' to '9' in QDIGIT make each quality letter read as its quality index minus one.
  for (int32_t k = 1; k <= 10; ++k) s->QDIGIT[k] = static_cast<char>('0' + k - 1);
  SequenceTallies seq(*s);
  PassTallies pass(*s);
  ASSERT_FALSE(evaluate_window(*s, 1, 2, seq, pass, a));
  EXPECT_EQ(seq.hits, 1);
  EXPECT_EQ(seq.correct[1] + seq.correct[2] + pass.assigned[1] + pass.assigned[2], 0.0f);
  EXPECT_EQ(s->PRDLET[2], 'X');
  EXPECT_EQ(s->QUALET[2], ' ');
}

TEST(EvaluateWindow, TalliesAndStrings) {
  // Sequence 1 observes H, E, H, so H is the first output letter and category 1.
  auto s = assignment_state("HE", "ACD", "HEH");
  Params& p = s->p;
  p.MEVAL = 1;
  p.FIRST_LETTER_DEVIATION = 1;
  p.SINGLE_CODE_SEQUENCE_OUTPUT = 1;
  p.SINGLE_WINDOW_OUTPUT_ACTIVITIES = 1;
  p.LOCALIZATION_OF_MATCH = 1;
  p.LOCALIZATION_OF_QUALITY = 1;
  for (int32_t k = 1; k <= 10; ++k) s->QDIGIT[k] = static_cast<char>('0' + k - 1);
  SequenceTallies seq(*s);
  PassTallies pass(*s);
  Assignment a;
  // Position 1, observed H: a hit on H with activity 0.75.
  set_outputs(*s, {0.75f, 0.25f}, 1);
  ASSERT_FALSE(evaluate_window(*s, 1, 1, seq, pass, a));
  // Position 2, observed E: H assigned, a miss.
  set_outputs(*s, {0.5f, 0.375f}, 2);
  ASSERT_FALSE(evaluate_window(*s, 1, 2, seq, pass, a));
  // (1 - .75)^2 + .25^2 + .5^2 + (1 - .375)^2
  EXPECT_EQ(seq.error, 0.0625f + 0.0625f + 0.25f + 0.390625f);
  EXPECT_EQ(seq.deviation, 0.25f);  // only windows observed as the first letter
  EXPECT_EQ(seq.hits, 1);
  // Position 1 is the one correct H. Both positions were assigned H, so assigned[1] is 2.
  EXPECT_EQ(seq.correct[1], 1.0f);
  EXPECT_EQ(seq.correct[2], 0.0f);
  EXPECT_EQ(pass.assigned[1], 2.0f);
  EXPECT_EQ(pass.assigned[2], 0.0f);
  EXPECT_EQ(s->PRDLET[1], 'H');
  EXPECT_EQ(s->PRDLET[2], 'H');
  EXPECT_EQ(s->MATLET[1], '*');
  // 1 + trunc(9.9999 x 0.75) = 8: digit 7; 1 + trunc(9.9999 x 0.5) = 5: digit 4.
  EXPECT_EQ(s->QUALET[1], '7');
  EXPECT_EQ(s->QUALET[2], '4');
  EXPECT_EQ(s->outact(2, 2), 0.375f);
  // In homology mode the strings stay as they are, OUTACT is still filled.
  p.MODE = -1;
  // A marker that a write would overwrite.
  s->PRDLET[3] = '?';
  set_outputs(*s, {0.5f, 0.625f}, 3);
  ASSERT_FALSE(evaluate_window(*s, 1, 3, seq, pass, a));
  EXPECT_EQ(s->PRDLET[3], '?');
  EXPECT_EQ(s->outact(2, 3), 0.625f);
}

TEST(Winner, LetterOfTwoNetworks) {
  // Output letters H, E, L are categories 1, 2, 3. Each call passes two category and activity
  // pairs after the rule number.
  auto s = assignment_state("HEL", "A", "H");
  EXPECT_EQ(WINNER(*s, 1, 2, 0.6f, 2, 0.9f), 'E');  // they agree
  EXPECT_EQ(WINNER(*s, 1, 1, 0.7f, 3, 0.6f), 'H');  // the higher activity
  EXPECT_EQ(WINNER(*s, 1, 1, 0.7f, 3, 0.7f), 'L');  // a tie: the second network
  EXPECT_EQ(WINNER(*s, 2, 3, 0.9f, 1, 0.1f), 'H');  // either predicts the first letter
  EXPECT_EQ(WINNER(*s, 2, 2, 0.9f, 3, 0.1f), 'L');  // else the last letter
}

TEST(Cor, CoefficientsOfSmallTallies) {
  struct Case {
    std::vector<int32_t> counts;
    std::vector<float> correct, assigned, coefficients;
    Fault::Kind fault;
  };
  // Index 0 of each tally is padding. First case, category 1: TP 5, FP 6 - 5 = 1, FN 6 - 5 = 1, TN
  // 10 - 7 = 3, so (5·3 - 1·1) / sqrt(6·6·4·4) = 14/24. The third case's category 2 has 2 correct
  // of 17 assigned among 12 windows, so its TN is 12 - 2 - 15 = -5.
  const Case cases[] = {
      {{6, 4}, {5, 3}, {6, 4}, {14.0f / 24.0f, 14.0f / 24.0f}, Fault::Kind::none},
      {{3, 2}, {3, 0}, {5, 0}, {0.0f, 0.0f}, Fault::Kind::none},           // D = 0
      {{10, 2}, {0, 2}, {0, 17}, {0.0f, 0.0f}, Fault::Kind::correlation},  // TN < 0 at the second
      {{4, 4}, {4, 4}, {4, 4}, {1.0f, 1.0f}, Fault::Kind::none},
      {{4, 4}, {0, 0}, {4, 4}, {-1.0f, -1.0f}, Fault::Kind::none},
  };
  for (const Case& c : cases) {
    auto s = assignment_state("HE", "A", "H");
    for (int32_t k = 1; k <= 2; ++k) s->cattot(k, 2) = c.counts[k - 1];
    std::vector<float> correct{0, c.correct[0], c.correct[1]}, assigned{0, c.assigned[0], c.assigned[1]};
    std::vector<float> coefficients;
    EXPECT_EQ(COR(*s, 2, correct, assigned, coefficients).kind, c.fault) << c.counts[0];
    if (c.fault != Fault::Kind::none) continue;
    EXPECT_EQ(coefficients[1], c.coefficients[0]) << c.counts[0];
    EXPECT_EQ(coefficients[2], c.coefficients[1]) << c.counts[0];
  }
  auto s = assignment_state("HE", "A", "H");
  std::vector<float> tally(3, 0.0f), coefficients;
  // Called with 3 for the two-category alphabet, COR refuses with a correlation_kind fault that
  // carries the 3 in champ.
  const Fault f = COR(*s, 3, tally, tally, coefficients);
  EXPECT_EQ(f.kind, Fault::Kind::correlation_kind);
  EXPECT_EQ(f.champ, 3);
}

TEST(Cor, BestSumMovesOnlyWhenStrictlyGreaterAsAFloat) {
  // 0.1f + 0.2f + 0.3f in long double is not a float: its rounding must not
  // count as an improvement when the same coefficients come again.
  const std::vector<float> coefficients{0, 0.1f, 0.2f, 0.3f};
  float best = 0;
  int32_t epoch = 0;
  // The first call lifts the sum above the starting 0 and records epoch 4. The repeat with
  // identical coefficients must leave epoch 4.
  EXPECT_TRUE(raise_best(best, epoch, coefficients, 3, 4));
  EXPECT_EQ(epoch, 4);
  EXPECT_FALSE(raise_best(best, epoch, coefficients, 3, 5));
  EXPECT_EQ(epoch, 4);
  // A negative sum never replaces the initial 0.
  float zero = 0;
  int32_t e = 0;
  EXPECT_FALSE(raise_best(zero, e, {0, -0.5f, 0.25f}, 2, 9));
  EXPECT_EQ(e, 0);
}

// A 3-2-1 network with the two distance-matrix units on its hidden layer.
std::unique_ptr<RunState> distance_state() {
  auto s = testing::make_state("ACD", "H", 1, kSmall);
  s->p.N2HID = 2;
  s->p.IDIST = 1;
  s->p.ETA = 0.5f;
  s->p.CUTOFF = 10.0f;
  testing::store(*s, {{"ACD", "HHH"}}, 1);
  EXPECT_FALSE(NETSET(*s));
  // MOMENTUM_TERM -1 is accepted by DMBPAS, while 1 makes it fail with dm_momentum at the end of
  // the next test. fill_sigmoid fills the table that sigmoid reads.
  s->NFEED = 2;
  fill_sigmoid(*s);
  s->MOMENTUM_TERM = -1;
  // Three input cells come first, so the two hidden cells are 4 and 5 and the single output is
  // cell 6.
  s->ACTIV[4] = 0.5f;  // the hidden cells
  s->ACTIV[5] = 0.25f;
  // Unit 1: weights 1, -2, threshold 0.5; unit 2: 0.5, 0.5, threshold -1.
  const float w[] = {0, 1.0f, -2.0f, 0.5f, 0.5f, 0.5f, -1.0f};
  for (int n = 1; n <= 6; ++n) s->DMSYN[n] = w[n];
  return s;
}

TEST(DistanceUnits, ForwardDeltasAndChanges) {
  auto s = distance_state();
  DMPROP(*s, s->DMSYN.data());
  // Unit 1: 0.5·1 + 0.25·(-2) + 0.5 = 0.5. Unit 2: 0.5·0.5 + 0.25·0.5 - 1 = -0.625.
  EXPECT_EQ(s->DMACT[1], sigmoid(*s, 0.5 - 0.5 + 0.5));
  EXPECT_EQ(s->DMACT[2], sigmoid(*s, 0.25 + 0.125 - 1.0));
  s->dmval(1, 2, 1) = 1.0f;
  s->dmval(1, 2, 2) = 0.0f;
  s->p.BACKPROP_LIMIT = 10.0f;
  // Each delta is e / (1 - e²), where e is the matrix value minus the unit's activity. With these
  // same errors DELTDM returns 1 once BACKPROP_LIMIT drops to 0.1.
  EXPECT_EQ(DELTDM(*s, 1, 2), 0);
  const double e1 = 1.0 - s->DMACT[1], e2 = 0.0 - s->DMACT[2];
  EXPECT_EQ(s->DMDELTA[1], static_cast<float>(e1 / (1 - e1 * e1)));
  EXPECT_EQ(s->DMDELTA[2], static_cast<float>(e2 / (1 - e2 * e2)));
  s->p.BACKPROP_LIMIT = 0.1f;
  EXPECT_EQ(DELTDM(*s, 1, 2), 1);

  // The error sums take the raw deltas through DMSYN, cell by cell.
  s->ERRSUM[4] = 0.125f;
  s->ERRSUM[5] = 0.0f;
  DMGRAD(*s);
  const float d1 = s->DMDELTA[1], d2 = s->DMDELTA[2];
  // Each hidden cell adds each unit's delta times that unit's weight from the cell, rounding to
  // float after every addition.
  EXPECT_EQ(s->ERRSUM[4], static_cast<float>(static_cast<float>(0.125 + d1 * 1.0) + d2 * 0.5));
  EXPECT_EQ(s->ERRSUM[5], static_cast<float>(static_cast<float>(d1 * -2.0) + d2 * 0.5));

  // The changes: g = ETA x delta x a(1 - a) for each unit.
  ASSERT_FALSE(DMBPAS(*s, s->DDMSYN.data()));
  const double g1 = 0.5 * static_cast<float>(d1 * static_cast<double>(s->DMACT[1]) * (1.0 - s->DMACT[1]));
  EXPECT_EQ(s->DMDELTA[1], static_cast<float>(d1 * static_cast<double>(s->DMACT[1]) * (1.0 - s->DMACT[1])));
  EXPECT_EQ(s->DDMSYN[1], static_cast<float>(g1 * 0.5));
  EXPECT_EQ(s->DDMSYN[2], static_cast<float>(g1 * 0.25));
  EXPECT_EQ(s->DDMSYN[3], static_cast<float>(g1));
  EXPECT_EQ(s->DMSYN[1], 1.0f);
  const float change = s->DDMSYN[1];
  DMUPDT(*s);
  EXPECT_EQ(s->DMSYN[1], static_cast<float>(1.0 + change));
  EXPECT_EQ(s->DDMSYN[1], 0.0f);

  s->MOMENTUM_TERM = 1;
  EXPECT_EQ(DMBPAS(*s, s->DMSYN.data()).kind, Fault::Kind::dm_momentum);
}

TEST(DistanceUnits, HitsCountStrictlyOnEachSide) {
  struct Case {
    float v1, v2, a1, a2;
    int32_t low, high;
  };
  // A unit counts as low when its value and activity are both strictly below 0.5, and as high when
  // both are strictly above. Case two's activity 0.5 counts on neither side, and values of 0.5
  // never count.
  const Case cases[] = {
      {0, 1, 0.3f, 0.8f, 1, 1},
      {0, 0, 0.5f, 0.2f, 1, 0},
      {1, 1, 0.5f, 0.9f, 0, 1},
      {0.5f, 0.5f, 0.1f, 0.9f, 0, 0},
  };
  for (const Case& c : cases) {
    auto s = distance_state();
    s->dmval(1, 1, 1) = c.v1;
    s->dmval(1, 1, 2) = c.v2;
    s->DMACT[1] = c.a1;
    s->DMACT[2] = c.a2;
    const DmHits h = DMHITS(*s, 1, 1);
    EXPECT_EQ(h.low, c.low) << c.v1 << c.v2 << c.a1 << c.a2;
    EXPECT_EQ(h.high, c.high) << c.v1 << c.v2 << c.a1 << c.a2;
  }
}

TEST(DistanceUnits, NoGradientWithoutHiddenLayer) {
  // With NL 2 BPAS has no hidden layer, so the units add to no error sum.
  auto s = testing::make_state("ACD", "H", 1, kSmall);
  s->p.NLAYER = 2;
  s->p.N2HID = 0;
  s->p.IDIST = 1;
  testing::store(*s, {{"ACD", "HHH"}}, 1);
  ASSERT_FALSE(NETSET(*s));
  s->NFEED = 3;
  s->MOMENTUM_TERM = -1;
  s->DMDELTA[1] = s->DMDELTA[2] = 1.0f;
  s->DMSYN[1] = 1.0f;
  ASSERT_FALSE(BPAS(*s, s->SYNAPS.data()));
  // Cells 1 to 4 are the three inputs and the output, and all stay at zero even with nonzero
  // deltas and weights on the units.
  for (int32_t c = 1; c <= 4; ++c) EXPECT_EQ(s->ERRSUM[c], 0.0f) << c;
}

}  // namespace
}  // namespace veldra
