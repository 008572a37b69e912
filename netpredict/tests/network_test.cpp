/*
 * Checks the network set-up, the random weights and the sigmoid table against fixed numbers. Each
 * test builds a RunState through make_state, changes a few parameters, runs NETSET, RANSYN or
 * fill_sigmoid, and reads the 1-based arrays these fill. NETSET returns a Fault that converts to
 * false when set-up succeeds. The RANSYN tests skip NETSET, so set_sizes must run first to supply
 * the weight counts.
 */
#include "core/network.h"

#include "core/params.h"
#include "fixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

namespace veldra {
namespace {

using testing::make_state;
using testing::store;

// Copies the weight, cell and feed counts of derived_sizes into the state, narrowing them to 32
// bits, so RANSYN can run without NETSET.
void set_sizes(RunState& s) {
  const Sizes z = derived_sizes(s.p);
  s.NSYN = static_cast<int32_t>(z.nsyn);
  s.NTCELL = static_cast<int32_t>(z.ntcell);
  s.NFEED = static_cast<int32_t>(z.nfeed);
}

// 21 letters over a window of 13 give 273 letter cells; position and composition cells add 22
// more, for 295 input cells.
TEST(Netset, LayoutOfPositionAndCompositionCells) {
  auto s = make_state("ACDEFGHIKLMNPQRSTVWYX", "HEL", 13);
  Params& p = s->p;
  p.N2HID = 10;
  p.LENPOS = 1;
  p.LCOMPO = 1;
  store(*s, {{std::string(13, 'A'), std::string(13, 'H')}}, 1);
  ASSERT_FALSE(NETSET(*s));
  EXPECT_EQ(s->NL, 3);
  EXPECT_EQ(s->NCELL[1], 295);
  EXPECT_EQ(s->NCELL[2], 10);
  EXPECT_EQ(s->NCELL[3], 3);
  EXPECT_EQ(s->ICELL[1], 0);
  EXPECT_EQ(s->ICELL[2], 295);
  EXPECT_EQ(s->ICELL[3], 305);
  // Each hidden cell reads 295 inputs plus one threshold, so its weights start 296 after those of
  // the cell before it.
  for (int32_t j = 1; j <= 10; ++j) EXPECT_EQ(s->ISYN[2][j], 296 * (j - 1)) << j;
  // The output cells follow the 10 × 296 = 2960 hidden weights and lie 11 apart: 10 hidden inputs
  // plus a threshold.
  EXPECT_EQ(s->ISYN[3][1], 2960);
  EXPECT_EQ(s->ISYN[3][2], 2971);
  EXPECT_EQ(s->ISYN[3][3], 2982);
  // The last threshold is weight NSYN.
  EXPECT_EQ(s->ISYN[3][3] + s->NCELL[2] + 1, 2993);
}

// Four letters over a window of 5 give 20 input cells in every case; with 3 hidden cells the
// output weights start at 3 × (20 + 1) = 63, and with 5 then 4 hidden cells the third layer starts
// at 105 + 4 × (5 + 1) = 129.
TEST(Netset, LayoutsOfOtherLayerCounts) {
  struct Case {
    int32_t nlayer, n2hid, n3hid, n4hid;
    std::vector<int32_t> ncell, icell, first_isyn;
  };
  const Case cases[] = {
      {2, 0, 0, 0, {20, 2}, {0, 20}, {0}},
      {3, 3, 0, 0, {20, 3, 2}, {0, 20, 23}, {0, 63}},
      {4, 5, 4, 0, {20, 5, 4, 2}, {0, 20, 25, 29}, {0, 105, 129}},
      {5, 5, 4, 3, {20, 5, 4, 3, 2}, {0, 20, 25, 29, 32}, {0, 105, 129, 144}},
  };
  for (const Case& c : cases) {
    auto s = make_state("ACDE", "HL", 5);
    s->p.NLAYER = c.nlayer;
    s->p.N2HID = c.n2hid;
    s->p.N3HID = c.n3hid;
    s->p.N4HID = c.n4hid;
    ASSERT_FALSE(NETSET(*s));
    for (int32_t l = 1; l <= c.nlayer; ++l) {
      EXPECT_EQ(s->NCELL[l], c.ncell[l - 1]) << c.nlayer << " layer " << l;
      EXPECT_EQ(s->ICELL[l], c.icell[l - 1]) << c.nlayer << " layer " << l;
    }
    for (int32_t l = 2; l <= c.nlayer; ++l) {
      EXPECT_EQ(s->ISYN[l][1], c.first_isyn[l - 2]) << c.nlayer << " layer " << l;
      // Cells of a layer lie one fan-in plus threshold apart.
      EXPECT_EQ(s->ISYN[l][2] - s->ISYN[l][1], s->NCELL[l - 1] + 1) << c.nlayer << " layer " << l;
    }
  }
}

// The read IFULL is stored clamped to -3..3, the lowest int32 included; NBASE is nonzero only for
// the readings -4, 3 and 4, and ISKIP is 6 exactly for the positive readings.
TEST(Netset, WindowStep) {
  struct Case {
    int32_t ifull_read, nwsize, ifull, nbase, iskip;
  };
  const Case cases[] = {
      {-4, 13, -3, 2, 0}, {3, 13, 3, 1, 6},   {4, 13, 3, 2, 6}, {5, 13, 3, 0, 6},
      {7, 13, 3, 0, 6},   {-1, 13, -1, 0, 0}, {1, 12, 1, 0, 6}, {1, 13, 1, 0, 6},
      {2, 13, 2, 0, 6},   {-2, 13, -2, 0, 0}, {0, 13, 0, 0, 0}, {-2147483647 - 1, 13, -3, 0, 0},
  };
  for (const Case& c : cases) {
    auto s = make_state("ACDE", "HL", c.nwsize);
    s->p.IFULL = c.ifull_read;
    ASSERT_FALSE(NETSET(*s));
    EXPECT_EQ(s->p.IFULL, c.ifull) << c.ifull_read;
    EXPECT_EQ(s->NBASE, c.nbase) << c.ifull_read;
    EXPECT_EQ(s->ISKIP, c.iskip) << c.ifull_read;
  }
}

TEST(Netset, LetterAndCategoryTables) {
  // A repeated letter keeps its last index; bytes 0 and above 127 get none.
  auto s = make_state(std::string("ACAD") + '\xC3', "HLH", 5);
  ASSERT_FALSE(NETSET(*s));
  EXPECT_EQ(s->LETIDX['A'], 3);
  EXPECT_EQ(s->LETIDX['C'], 2);
  EXPECT_EQ(s->LETIDX['D'], 4);
  EXPECT_EQ(s->LETIDX[0xC3], 0);
  EXPECT_EQ(s->LETIDX['E'], 0);
  EXPECT_EQ(s->LETIDX[0], 0);
  EXPECT_EQ(s->CATIDX['H'], 3);
  EXPECT_EQ(s->CATIDX['L'], 2);
  // MOMENTUM_TERM is -1 with ALPHA as make_state leaves it; the primary-mode case, with ALPHA 0.5,
  // expects 1.
  EXPECT_EQ(s->MOMENTUM_TERM, -1);
}

TEST(Netset, PrimaryModeCopiesTheInputLettersOverTheOutputLetters) {
  auto s = make_state("ACDE", "HL", 5);
  s->p.IPRIM = 1;
  s->p.ALPHA = 0.5f;
  ASSERT_FALSE(NETSET(*s));
  // Only the first NOALPH letters become categories; NOALPH stays.
  EXPECT_EQ(std::string(&s->p.LETOUT[1], &s->p.LETOUT[1] + 4), "ACDE");
  EXPECT_EQ(s->p.NOALPH, 2);
  EXPECT_EQ(s->CATIDX['A'], 1);
  EXPECT_EQ(s->CATIDX['C'], 2);
  EXPECT_EQ(s->CATIDX['D'], 0);
  EXPECT_EQ(s->CATIDX['H'], 0);
  EXPECT_EQ(s->MOMENTUM_TERM, 1);
}

// The second learning sequence has only '-' outputs; NETSET stops with an empty-composition fault
// naming sequence 2 at position 0.
TEST(Netset, CompositionFaultStopsTheSetUp) {
  auto s = make_state("ACDE", "HL", 5);
  s->p.LCOMPO = 1;
  store(*s, {{"ACDEA", "HLHLH"}, {"ACDEA", "-----"}}, 2);
  const Fault f = NETSET(*s);
  EXPECT_EQ(f.kind, Fault::Kind::empty_composition);
  EXPECT_EQ(f.seq, 2);
  EXPECT_EQ(f.pos, 0);
}

// Signs of the first 71 weights drawn from SYNAPS SEED 1.
const char* kSeedOneSigns = "+--++-+++-+-++++++---+----++---+++-+------+++--+++++--++--+-+--+--+---+";

// Expects each weight in w[first..first+n-1] to have magnitude exactly size and returns their
// signs, one character each, so draws are compared as a sign string.
std::string signs(const std::vector<float>& w, int32_t first, int32_t n, float size) {
  std::string out;
  for (int32_t k = first; k < first + n; ++k) {
    EXPECT_EQ(std::abs(w[k]), size) << k;
    out += w[k] > 0 ? '+' : '-';
  }
  return out;
}

TEST(Ransyn, WeightsOfSeedOne) {
  auto s = make_state("ACDE", "HL", 5);
  s->p.SYNFAC = 0.1f;
  s->p.SYNAPS_SEED = 1;
  set_sizes(*s);
  // 4 × 5 = 20 input cells and 3 hidden cells give 3 × 21 + 2 × 4 = 71 weights.
  ASSERT_EQ(s->NSYN, 71);
  RANSYN(*s);
  EXPECT_EQ(signs(s->SYNAPS, 1, 71, 0.1f), kSeedOneSigns);
  EXPECT_EQ(s->SYNAPS[72], 0.0f);  // nothing past NSYN
  EXPECT_EQ(s->DMSYN[1], 0.0f);    // nor the distance-matrix weights without IDIST
}

TEST(Ransyn, EveryCallStartsFromTheSeedAndTheDistanceWeightsFollow) {
  auto s = make_state("ACDE", "HL", 5);
  s->p.SYNFAC = 2.5f;
  s->p.SYNAPS_SEED = 1;
  s->p.IDIST = 1;
  set_sizes(*s);
  s->NSYN = 20;  // the distance-matrix weights continue the draws after NSYN
  RANSYN(*s);
  // With NSYN cut to 20 the first 20 draws fill SYNAPS and the next 51 fill DMSYN, so together
  // they repeat the 71 signs of seed 1.
  const std::string first = signs(s->SYNAPS, 1, 20, 2.5f) + signs(s->DMSYN, 1, 51, 2.5f);
  EXPECT_EQ(first, kSeedOneSigns);
  s->SYNAPS[1] = 0.0f;
  // Drawing again after zeroing a weight restores the same signs, so each RANSYN call restarts
  // from SYNAPS_SEED.
  RANSYN(*s);
  EXPECT_EQ(signs(s->SYNAPS, 1, 20, 2.5f) + signs(s->DMSYN, 1, 51, 2.5f), first);
  // Another seed, other signs.
  s->p.SYNAPS_SEED = 2;
  RANSYN(*s);
  EXPECT_NE(signs(s->SYNAPS, 1, 20, 2.5f), first.substr(0, 20));
}

TEST(Sigmoid, TableOfCutoffTen) {
  auto s = make_state("ACDE", "HL", 5);
  fill_sigmoid(*s);
  // STEP is CUTOFF divided by the 10000 entries; comparing bit patterns makes each check exact to
  // the last float bit.
  EXPECT_EQ(std::bit_cast<uint32_t>(s->STEP), 0x3a83126fu);  // 0.001 as a float
  // The sigmoid at the upper end of each step: no entry for 0.
  EXPECT_EQ(std::bit_cast<uint32_t>(s->SIGFCT[1]), 0x3f001062u);  // .50025
  EXPECT_EQ(std::bit_cast<uint32_t>(s->SIGFCT[2]), 0x3f0020c5u);
  EXPECT_EQ(std::bit_cast<uint32_t>(s->SIGFCT[1000]), 0x3f3b26a8u);
  EXPECT_EQ(std::bit_cast<uint32_t>(s->SIGFCT[5000]), 0x3f7e4961u);
  EXPECT_EQ(std::bit_cast<uint32_t>(s->SIGFCT[9999]), 0x3f7ffd06u);
  // Near the top the curve flattens below float resolution, so entries 9999 and 10000 round to the
  // same value.
  EXPECT_EQ(std::bit_cast<uint32_t>(s->SIGFCT[10000]), 0x3f7ffd06u);
  // All 10000 entries: the sum of their bit patterns under the same numeric
  // model (exp rounded to float before the division, which is carried in double).
  uint64_t sum = 0;
  for (int32_t k = 1; k <= 10000; ++k) sum += std::bit_cast<uint32_t>(s->SIGFCT[k]);
  EXPECT_EQ(sum, 10641908035888u);
  EXPECT_EQ(s->SIGFCT[0], 0.0f);
}

TEST(Sigmoid, StepFollowsTheCutoff) {
  auto s = make_state("ACDE", "HL", 5);
  s->p.CUTOFF = 7.5f;
  fill_sigmoid(*s);
  EXPECT_EQ(s->STEP, 0.00075f);
  EXPECT_GT(s->SIGFCT[1], 0.5f);
  for (int32_t k = 2; k <= 10000; ++k) ASSERT_GE(s->SIGFCT[k], s->SIGFCT[k - 1]) << k;
  EXPECT_LT(s->SIGFCT[10000], 1.0f);
}

}  // namespace
}  // namespace veldra
