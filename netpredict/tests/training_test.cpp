/*
 * Checks the training steps on small networks: the sigmoid table lookup, the forward pass, the
 * output delta, back-propagation into the weights or the accumulator, the window list and its
 * shuffle, and whole epochs. hand_network lays out cells and synapse indexes by hand, so weights
 * can be set to exact binary fractions and the results compared with ==. learning_state builds a
 * coded network through NETSET, RANSYN and the category counts, so that train_epoch can run on it.
 */
#include "core/training.h"

#include "core/coding.h"
#include "core/distance_units.h"
#include "core/network.h"
#include "fixture.h"
#include "netshared/ran.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace veldra {
namespace {

using testing::make_state;
using testing::store;

// A hand-made network of the given layer sizes (no coding), sigmoid of CUTOFF 10.
std::unique_ptr<RunState> hand_network(const std::vector<int32_t>& cells) {
  // A window of 1, so the coding does not limit the hand-made layer sizes.
  auto s = make_state("ACDE", "HL", 1);
  s->NL = static_cast<int32_t>(cells.size());
  int32_t start = 0;
  for (int32_t l = 1; l <= s->NL; ++l) {
    s->NCELL[l] = cells[l - 1];
    // ICELL[l] is the count of cells in the layers below l, so layer 1 starts at 0.
    s->ICELL[l] = l == 1 ? 0 : s->ICELL[l - 1] + s->NCELL[l - 1];
    if (l == 1) continue;
    // Each cell gets NCELL[l-1] weights followed by one threshold, from ISYN + 1. In a 2-2-1
    // network the ISYN values are 0, 3 and 6, the thresholds sit at 3, 6 and 9, and NSYN is 9.
    for (int32_t j = 1; j <= s->NCELL[l]; ++j) s->ISYN[l][j] = start + (j - 1) * (s->NCELL[l - 1] + 1);
    start += s->NCELL[l] * (s->NCELL[l - 1] + 1);
  }
  s->NSYN = start;
  s->NFEED = s->NCELL[s->NL - 1];
  s->p.NOALPH = s->NCELL[s->NL];
  // No momentum; the Bpas momentum test sets this to 1 to get the fault.
  s->MOMENTUM_TERM = -1;
  fill_sigmoid(*s);
  return s;
}

TEST(Sigmoid, TableIndexFromTheStoredFloatStep) {
  auto s = hand_network({1, 1});
  ASSERT_EQ(s->STEP, 0.001f);
  const double step = s->STEP;  // 0.0010000000474974513
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    double sum;
    float activity;
  };
  const Case cases[] = {
      {0.0, static_cast<float>(1.0 - s->SIGFCT[1])},  // 0 is not above 0
      {0.0015, s->SIGFCT[2]},
      {-0.0015, static_cast<float>(1.0 - s->SIGFCT[2])},
      // 0.002 / 0.001f lies just below 2: an exact 0.001 would give index 3.
      {0.002, s->SIGFCT[2]},
      // Just below 3 steps in double; a float quotient would round up to 3.
      {3.0 * step * (1.0 - 1e-9), s->SIGFCT[3]},
      {1e6, s->SIGFCT[10000]},
      {-1e6, static_cast<float>(1.0 - s->SIGFCT[10000])},
      {9.9999999, s->SIGFCT[10000]},
      {inf, s->SIGFCT[10000]},
      {-inf, static_cast<float>(1.0 - s->SIGFCT[10000])},
      {std::nan(""), static_cast<float>(1.0 - s->SIGFCT[10000])},
  };
  for (const Case& c : cases) EXPECT_EQ(sigmoid(*s, c.sum), c.activity) << c.sum;
}

TEST(Forwrd, SumsTheFanInThenTheThresholdThroughTheTable) {
  // 2 inputs, 2 hidden, 1 output.
  auto s = hand_network({2, 2, 1});
  s->ACTIV[1] = 1.0f;
  s->ACTIV[2] = 0.5f;
  // Index 0 is unused. Hidden 1 uses 1 to 3, hidden 2 uses 4 to 6, and the output uses 7 to 9,
  // each as two weights and then a threshold.
  const float w[] = {0, 0.25f, 0.5f, -0.1f, -1.0f, 0.5f, 0.0f, 2.0f, -2.0f, 0.003f};
  s->SYNAPS.assign(std::begin(w), std::end(w));
  // The vector is resized to MNSYN + 1 again, so FORWRD sees a full-size array.
  s->SYNAPS.resize(s->L.MNSYN + 1);
  FORWRD(*s, s->SYNAPS.data());
  // Hidden 1: 0.25 + 0.25 - 0.1f = 0.3999999985, 399.99998 steps: index 400.
  EXPECT_EQ(s->ACTIV[3], s->SIGFCT[400]);
  // Hidden 2: -1 + 0.25 + 0 = -0.75, 749.99996 steps: index 750, below 0.
  EXPECT_EQ(s->ACTIV[4], static_cast<float>(1.0 - s->SIGFCT[750]));
  // The output sum is formed in double from the float activities, as sigmoid receives it.
  const double out = 2.0 * s->ACTIV[3] - 2.0 * s->ACTIV[4] + static_cast<double>(0.003f);
  EXPECT_EQ(s->ACTIV[5], sigmoid(*s, out));
  EXPECT_GT(s->ACTIV[5], 0.5f);
}

// The cases bear out delta = e / (1 - e x e), with e = target - activity, and delta = e where 1 -
// e x e is 0. The flag is 1 only when |delta| exceeds the limit: 2/3 beats 0.6 but not 0.7.
TEST(Delta, TransformedErrorAndItsLimit) {
  struct Case {
    float target, activity, limit;
    float delta;
    int32_t flag;
  };
  const Case cases[] = {
      {1.0f, 0.0f, 0.5f, 1.0f, 1},                                              // 1 - e x e = 0: d = e
      {0.0f, 1.0f, 0.5f, -1.0f, 1},        {1.0f, 0.5f, 0.6f, 2.0f / 3.0f, 1},  // 0.5 / 0.75
      {1.0f, 0.5f, 0.7f, 2.0f / 3.0f, 0},  {0.5f, 0.5f, 0.0f, 0.0f, 0},         // the limit is strict
      {0.0f, 0.5f, 0.6f, -2.0f / 3.0f, 1},
  };
  for (const Case& c : cases) {
    auto s = hand_network({1, 1});
    s->p.BACKPROP_LIMIT = c.limit;
    // DELTA(*s, 7) reads target 1 of window 7. DELVEC starts at 99 to show that it is overwritten.
    s->target(1, 7) = c.target;
    s->ACTIV[2] = c.activity;
    s->DELVEC[2] = 99.0f;
    EXPECT_EQ(DELTA(*s, 7), c.flag) << c.target << " " << c.activity << " " << c.limit;
    EXPECT_EQ(s->DELVEC[2], c.delta) << c.target << " " << c.activity;
  }
}

// 2-2-1 with activities and deltas of exact binary fractions.
std::unique_ptr<RunState> back_propagation_case() {
  auto s = hand_network({2, 2, 1});
  s->p.ETA = 0.5f;
  s->ACTIV[1] = 1.0f;
  s->ACTIV[2] = 0.5f;
  s->ACTIV[3] = 0.5f;
  s->ACTIV[4] = 0.5f;
  s->ACTIV[5] = 0.75f;
  // BPAS turns this raw output delta into 0.5 x 0.75 x (1 - 0.75) = 0.09375.
  s->DELVEC[5] = 0.5f;
  // Hidden 1: 0.125, -0.25, threshold 0; hidden 2: 0.5, 0.5, 0; output: 0.5, -0.25, 1.
  const float w[] = {0, 0.125f, -0.25f, 0, 0.5f, 0.5f, 0, 0.5f, -0.25f, 1.0f};
  for (int n = 1; n <= 9; ++n) s->SYNAPS[n] = w[n];
  return s;
}

TEST(Bpas, EveryDeltaFromTheOldWeightsThenTheChanges) {
  auto s = back_propagation_case();
  ASSERT_FALSE(BPAS(*s, s->SYNAPS.data()));
  // Output: 0.5 x 0.75 x 0.25; hidden: that through the old output weights
  // (0.5 and -0.25, not the changed ones) times 0.5 x 0.5.
  EXPECT_EQ(s->DELVEC[5], 0.09375f);
  // 0.09375 x 0.5 for hidden 1 and 0.09375 x -0.25 for hidden 2. Each is then scaled by 0.5 x 0.5,
  // giving 0.01171875 and -0.005859375.
  EXPECT_EQ(s->ERRSUM[3], 0.046875f);
  EXPECT_EQ(s->ERRSUM[4], -0.0234375f);
  EXPECT_EQ(s->DELVEC[3], 0.01171875f);
  EXPECT_EQ(s->DELVEC[4], -0.005859375f);
  // Changes: g = 0.5 x delta; weight += g x activity below; threshold += g.
  const float expected[] = {0,
                            0.125f + 0.005859375f,
                            -0.25f + 0.0029296875f,
                            0.005859375f,
                            0.5f - 0.0029296875f,
                            0.5f - 0.00146484375f,
                            -0.0029296875f,
                            0.5f + 0.0234375f,
                            -0.25f + 0.0234375f,
                            1.0f + 0.046875f};
  // For example, weight 7: g = 0.5 x 0.09375 = 0.046875, times ACTIV[3] of 0.5, adds 0.0234375.
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(s->SYNAPS[n], expected[n]) << n;
}

// Passing DSYNAP as the target adds the changes there and leaves SYNAPS alone. Two passes give
// twice one change, and UPDATE adds the sum to SYNAPS and clears DSYNAP.
TEST(Bpas, ChangesIntoTheAccumulatorAddUpAndTheErrorsUseTheWeights) {
  auto s = back_propagation_case();
  const std::vector<float> before(s->SYNAPS.begin(), s->SYNAPS.begin() + 10);
  // Two presentations into DSYNAP: the deltas come through SYNAPS, not DSYNAP.
  for (int rep = 0; rep < 2; ++rep) {
    s->DELVEC[5] = 0.5f;
    ASSERT_FALSE(BPAS(*s, s->DSYNAP.data()));
    EXPECT_EQ(s->DELVEC[3], 0.01171875f) << rep;
    EXPECT_EQ(s->DELVEC[4], -0.005859375f) << rep;
  }
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(s->SYNAPS[n], before[n]) << n;
  EXPECT_EQ(s->DSYNAP[9], 2 * 0.046875f);
  EXPECT_EQ(s->DSYNAP[1], 2 * 0.005859375f);
  UPDATE(*s);
  EXPECT_EQ(s->SYNAPS[9], 1.0f + 2 * 0.046875f);
  EXPECT_EQ(s->SYNAPS[4], 0.5f - 2 * 0.0029296875f);
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(s->DSYNAP[n], 0.0f) << n;
}

TEST(Bpas, MomentumIsRefusedBeforeAnyChange) {
  auto s = back_propagation_case();
  s->MOMENTUM_TERM = 1;
  const std::vector<float> before(s->SYNAPS.begin(), s->SYNAPS.begin() + 10);
  // The fault comes before any change: DELVEC[5] keeps its raw 0.5 and no weight moves.
  EXPECT_EQ(BPAS(*s, s->SYNAPS.data()).kind, Fault::Kind::momentum);
  EXPECT_EQ(s->DELVEC[5], 0.5f);
  for (int n = 1; n <= 9; ++n) EXPECT_EQ(s->SYNAPS[n], before[n]) << n;
}

// A learning state with letter-coded sequences, ready for epochs.
std::unique_ptr<RunState> learning_state(const std::vector<std::pair<std::string, std::string>>& seqs,
                                         int32_t learning) {
  // A window of 3 and two output categories, each presented once per epoch.
  auto s = make_state("ACDE", "HL", 3);
  s->p.MODE = 1;
  s->p.OFFNUM = 0.0f;
  s->p.ONNUM = 1.0f;
  s->p.SYNFAC = 0.1f;
  s->p.SYNAPS_SEED = 3;
  s->p.ETA = 0.05f;
  s->p.IRPEAT[1] = s->p.IRPEAT[2] = 1;
  s->p.IEUP = -1;
  s->NSYN = 0;
  store(*s, seqs, learning);
  EXPECT_FALSE(NETSET(*s));
  // NSYN is set again once NETSET has laid out the layers, with room for NFEED more.
  s->NSYN = s->ISYN[s->NL][s->NCELL[s->NL]] + s->NCELL[s->NL - 1] + 1;
  s->NFEED = s->NCELL[s->NL - 1];
  RANSYN(*s);
  fill_sigmoid(*s);
  CATCNT(*s, s->p.LEARNC, s->p.TESTC);
  CATSUM(*s, s->p.LEARNC, s->p.TESTC);
  return s;
}

// The window positions in presentation order, from WINPOS[1..NWIN].
std::vector<int32_t> order(const RunState& s) {
  std::vector<int32_t> o;
  for (int32_t w = 1; w <= s.NWIN; ++w) o.push_back(s.WINPOS[w]);
  return o;
}

TEST(Shuffle, ExchangesFromTheEndWithTheSamplingSeed) {
  auto s = learning_state({{"ACDEA", "HHLLH"}}, 1);
  build_window_list(*s, 1, 1);
  EXPECT_EQ(order(*s), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  // The seed after building the list. shuffle_windows takes five draws from it, one per window,
  // and leaves the seed where the fifth draw put it.
  EXPECT_EQ(s->sampling_seed, 1977733);
  int32_t seed = 1977733;
  const float draws[] = {RAN(seed), RAN(seed), RAN(seed), RAN(seed), RAN(seed)};
  EXPECT_FLOAT_EQ(draws[0], 0.37281179f);
  EXPECT_FLOAT_EQ(draws[4], 0.88405466f);
  shuffle_windows(*s);
  EXPECT_EQ(order(*s), (std::vector<int32_t>{5, 1, 3, 4, 2}));
  EXPECT_EQ(s->sampling_seed, seed);
  EXPECT_EQ(s->sampling_seed, 1898493156);
}

// Epochs 0 and 1 rebuild the list in order and reset the seed, so both give the same order. Epoch
// 2 shuffles the order left by epoch 1.
TEST(Train, RebuildsAndResetsTheSeedInTheFirstTwoEpochsOnly) {
  auto s = learning_state({{"ACDEACDEAC", "HHLLHHLLHL"}}, 1);
  s->p.IEUP = 0;
  int32_t iseq = 0;
  s->ILEARN = 0;
  ASSERT_FALSE(train_epoch(*s, iseq, 1));
  const std::vector<int32_t> first = order(*s);
  s->ILEARN = 1;
  ASSERT_FALSE(train_epoch(*s, iseq, 1));
  EXPECT_EQ(order(*s), first);
  s->ILEARN = 2;
  ASSERT_FALSE(train_epoch(*s, iseq, 1));
  EXPECT_NE(order(*s), first);  // the previous order shuffled again
  // A stored epoch count of 5 moves the rule: epoch 6 rebuilds.
  s->stored_epochs = 5;
  s->ILEARN = 6;
  ASSERT_FALSE(train_epoch(*s, iseq, 1));
  EXPECT_EQ(order(*s), first);
  // RANDOMIZE 0: list order and no draw.
  s->ILEARN = 7;
  const int32_t seed = s->sampling_seed;
  ASSERT_FALSE(train_epoch(*s, iseq, 0));
  EXPECT_EQ(order(*s), first);
  EXPECT_EQ(s->sampling_seed, seed);
}

// The cases bear out shares of total / nwin. When every share is above 10, each category accepts
// 10 / share. Otherwise a category accepts the smallest share / its share, as in 0.25 / 0.5 = 0.5.
// An empty category or no window at all makes every acceptance 0.
TEST(Train, AcceptanceOfTheCategories) {
  struct Case {
    const char* what;
    std::vector<int32_t> totals;
    int32_t nwin;
    std::vector<float> accept;
  };
  const Case cases[] = {
      {"half, quarter, quarter", {2, 1, 1}, 4, {0.5f, 1.0f, 1.0f}},
      {"all equal", {3, 3, 3}, 9, {1.0f, 1.0f, 1.0f}},
      {"one empty", {3, 0, 3}, 6, {0.0f, 0.0f, 0.0f}},
      {"every share above 10 (homology)", {40, 40, 80}, 2, {0.5f, 0.5f, 0.25f}},
      {"shares 20, 20, 20", {40, 40, 40}, 2, {0.5f, 0.5f, 0.5f}},
      {"no window", {1, 1, 1}, 0, {0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    auto s = make_state("ACDE", "HLE", 1);
    s->p.IFULL = -1;
    std::string letters(c.nwin, 'A');
    // With no window, a single A with output '-' stands in, and it gives no list entry.
    store(*s, {{letters.empty() ? "A" : letters, letters.empty() ? "-" : std::string(c.nwin, 'H')}}, 1);
    ASSERT_FALSE(NETSET(*s));
    // Overwrites the category totals of column 1 before the list is built.
    for (int32_t k = 1; k <= 3; ++k) s->cattot(k, 1) = c.totals[k - 1];
    build_window_list(*s, 1, 1);
    EXPECT_EQ(s->NWIN, c.nwin) << c.what;
    for (int32_t k = 1; k <= 3; ++k) EXPECT_EQ(s->ACCEPT[k], c.accept[k - 1]) << c.what << " " << k;
  }
}

// Counts the draws an epoch takes by replaying the seed.
int32_t draws_taken(int32_t from, int32_t to) {
  int32_t n = 0;
  while (from != to && n < 1000) {
    RAN(from);
    ++n;
  }
  return n;
}

TEST(Train, OneDrawPerStepWindowBeforeTheCategoryTest) {
  // Positions 1..9 with 'X' (no category) at 4 and '-' at 6.
  auto s = learning_state({{"ACDEACDEA", "HHLXH-LLH"}}, 1);
  s->p.ICETA = 1;
  s->p.IEUP = 0;
  int32_t iseq = -5;
  // With ICETA 1, an epoch in list order takes one draw for each window it tries.
  ASSERT_FALSE(train_epoch(*s, iseq, 0));
  EXPECT_EQ(s->NWIN, 8);                                 // only '-' leaves the list
  EXPECT_EQ(draws_taken(1977733, s->sampling_seed), 8);  // the 'X' window draws too
  EXPECT_EQ(iseq, 1);
  // IFULL 3 with NBASE 1: windows 1, 4 and 7 pass the step; only they draw.
  auto t = learning_state({{"ACDEACDEA", "HHLXH-LLH"}}, 1);
  t->p.ICETA = 1;
  t->p.IEUP = 0;
  t->p.IFULL = 3;
  // IFULL 3 with NBASE 1 keeps only every third position as a window that passes the step.
  t->NBASE = 1;
  ASSERT_FALSE(train_epoch(*t, iseq, 0));
  EXPECT_EQ(draws_taken(1977733, t->sampling_seed), 3);
}

TEST(Train, EpochUpdateZeroChangesNothingAndIgnoresMomentum) {
  auto s = learning_state({{"ACDEACDEAC", "HHLLHHLLHL"}}, 1);
  s->p.IEUP = 0;
  s->MOMENTUM_TERM = 1;
  // A limit of 0 makes the flag fire on nearly every window, so an epoch that still leaves the
  // weights unchanged shows that IEUP 0 makes no change.
  s->p.BACKPROP_LIMIT = 0.0f;
  const std::vector<float> before(s->SYNAPS.begin(), s->SYNAPS.begin() + s->NSYN + 1);
  int32_t iseq = 0;
  ASSERT_FALSE(train_epoch(*s, iseq, 1));
  EXPECT_EQ(std::vector<float>(s->SYNAPS.begin(), s->SYNAPS.begin() + s->NSYN + 1), before);
  s->p.IEUP = -1;
  EXPECT_EQ(train_epoch(*s, iseq, 1).kind, Fault::Kind::momentum);
}

TEST(Train, BatchPresentationsSeeTheSameWeights) {
  // One window presented three times: with IEUP 1 the three changes are equal
  // and reach the weights after the window, so the accumulator holds three
  // times one presentation's change.
  auto once = learning_state({{"ACD", "HLH"}}, 1);
  auto thrice = learning_state({{"ACD", "HLH"}}, 1);
  for (RunState* s : {once.get(), thrice.get()}) {
    s->p.IEUP = 1;
    s->ISKIP = 1;  // only position 2
    s->plain_arithmetic = true;
  }
  // Position 2 has output L, category 2, so only that window is presented three times.
  thrice->p.IRPEAT[2] = 3;
  // Stop before the update by reading the accumulator through a copy of the run.
  int32_t iseq = 0;
  ASSERT_FALSE(train_epoch(*once, iseq, 0));
  ASSERT_FALSE(train_epoch(*thrice, iseq, 0));
  // The same seed gives the same starting weights, so each change is measured from them.
  auto fresh = learning_state({{"ACD", "HLH"}}, 1);
  for (int32_t n = 1; n <= once->NSYN; ++n) {
    const double change = static_cast<double>(once->SYNAPS[n]) - fresh->SYNAPS[n];
    const double change3 = static_cast<double>(thrice->SYNAPS[n]) - fresh->SYNAPS[n];
    // The three changes are summed in float, so the check allows a small tolerance.
    EXPECT_NEAR(change3, 3 * change, 1e-6) << n;
    // The accumulator must be empty after the update at the end of the epoch.
    EXPECT_EQ(thrice->DSYNAP[n], 0.0f) << n;
  }
}

}  // namespace
}  // namespace veldra
