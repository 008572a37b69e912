#include "core/random_orders.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace veldra {
namespace {

using testing::make_state;

std::vector<int32_t> order(const RunState& s) { return {s.SEQORD.begin() + 1, s.SEQORD.begin() + 1 + s.p.LEARNC}; }

TEST(SequenceOrder, RandomOrdersFromTheFirstEpochsSeed) {
  struct Case {
    int32_t learnc;
    std::vector<int32_t> order;
    int32_t seed_after;  // the order seed after the last accepted draw
  };
  // Draws from 19999833: 1 draw for one sequence, 4 for three, 11 for five.
  const Case cases[] = {
      {1, {1}, 1971009088},
      {3, {3, 2, 1}, 995042729},
      {5, {5, 4, 2, 1, 3}, 1079242488},
      {0, {}, kOrderSeed},
  };
  for (const Case& c : cases)
    for (int32_t ilearn : {0, 1}) {  // the seed restarts while the epoch counter is at most 1
      auto s = make_state("ACDE", "HL", 1);
      s->p.LEARNC = c.learnc;
      s->ILEARN = ilearn;
      s->order_seed = 77;
      ASSERT_TRUE(order_sequences(*s, 1));
      EXPECT_EQ(order(*s), c.order) << c.learnc;
      EXPECT_EQ(s->order_seed, c.seed_after) << c.learnc;
    }
}

TEST(SequenceOrder, LaterEpochsContinueFromTheSeed) {
  auto s = make_state("ACDE", "HL", 1);
  s->p.LEARNC = 3;
  ASSERT_TRUE(order_sequences(*s, 1));
  s->ILEARN = 2;
  ASSERT_TRUE(order_sequences(*s, 1));
  EXPECT_EQ(order(*s), (std::vector<int32_t>{1, 2, 3}));  // from 995042729, after 4 draws
  EXPECT_EQ(s->order_seed, 1976109305);
}

TEST(SequenceOrder, FileOrderAndRefusal) {
  auto s = make_state("ACDE", "HL", 1);
  s->p.LEARNC = 4;
  s->ILEARN = 5;
  s->order_seed = 123;
  ASSERT_TRUE(order_sequences(*s, -3));
  EXPECT_EQ(order(*s), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(s->order_seed, 123);  // no draws

  s->SEQORD[1] = 9;
  EXPECT_FALSE(order_sequences(*s, 0));
  EXPECT_EQ(s->SEQORD[1], 9);
  EXPECT_EQ(s->order_seed, 123);
}

TEST(SequenceOrder, EveryLearningSequenceOnceAtTheLimit) {
  auto s = make_state("ACDE", "HL", 1);
  s->p.LEARNC = s->L.NCODES;
  ASSERT_TRUE(order_sequences(*s, 1));
  std::vector<int32_t> got = order(*s);
  std::vector<int32_t> want(got.size());
  std::iota(want.begin(), want.end(), 1);
  EXPECT_NE(got, want);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
}

TEST(RandomWindow, QuartersPickTheFirstFourLetters) {
  struct Case {
    int32_t seed;
    std::string letin;
    int32_t nwsize;
    std::string window;  // SEQIN(1..NWSIZE) afterwards, from "--------"
  };
  const Case cases[] = {
      {0, "ACGT", 1, "A"},                  // r = 0
      {-536870912, "ACGT", 1, "C"},         // r = 0.25 lies in quarters 1 and 2: the last wins
      {-1073741824, "ACGT", 1, "G"},        // r = 0.5
      {-1610612736, "ACGT", 1, "T"},        // r = 0.75
      {-1610612736, "AC", 1, "-"},          // no third letter: the position stays
      {12345, "ACGT", 8, "TAGTCCAT"},       // 0.83 0.06 0.71 0.77 0.28 0.47 0.13 0.99
      {12345, "ACGTVWXYZ", 8, "TAGTCCAT"},  // letters past the fourth are never drawn
  };
  for (const Case& c : cases) {
    auto s = make_state(c.letin, "HL", c.nwsize);
    std::fill_n(&s->SEQIN[1], 8, '-');
    int32_t seed = c.seed;
    RANWIN(*s, seed);
    EXPECT_EQ(std::string(&s->SEQIN[1], &s->SEQIN[1] + 8), c.window + std::string(8 - c.window.size(), '-'))
        << c.seed << " " << c.letin;
  }
}

}  // namespace
}  // namespace veldra
