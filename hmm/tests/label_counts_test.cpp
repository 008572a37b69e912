// Label-clamped counts: the per-position subtraction.
#include "label_counts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fbwork.h"
#include "handmade_models.h"
#include "model.h"

namespace {

using handmade::OwnedModel;

// A keep-columns workspace filled by hand: kept columns -1..length-1.
struct HandWorkspace {
  std::vector<std::vector<double>> rows;
  std::vector<double *> ptrs;
  std::vector<double> cur, prev;
  FBWork ws;
  HandWorkspace(int n, int length) : rows(static_cast<size_t>(length) + 1, std::vector<double>(static_cast<size_t>(n))) {
    for (auto &r : rows) ptrs.push_back(r.data());
    cur.assign(static_cast<size_t>(n), 0);
    prev.assign(static_cast<size_t>(n), 0);
    ws.alloc_states = n;
    ws.alloc_length = length;
    ws.columns = ptrs.data() + 1;
    ws.current = cur.data();
    ws.previous = prev.data();
  }
};

struct Fixture {
  OwnedModel m;
  HandWorkspace h{3, 3};
  Fixture() {
    handmade::M1(m);
    handmade::ZeroAllCounts(m);
    h.ws.position = 1;
    h.rows[2] = {0, 0.5, 0.5};  // kept column of position 1
    h.cur = {0, 2, 1};
    h.prev = {0, 1, 1};
  }
  double T(int s, int j) const { return m->state[s]->trans_count[j]; }
  double L(int s, int c) const { return m->state[s]->letter_count[c]; }
};

const int kContextA[] = {0};  // the letter A at order 0

TEST(AccumulateCounts, SubtractsLetterCountsOfPassingStates) {
  Fixture f;
  EXPECT_NEAR(AccumulateCounts(f.m, &f.h.ws, kContextA, 0, 0), -std::log(1.5), 1e-15);
  EXPECT_NEAR(f.L(1, 0), -2.0 / 3.0, 1e-15);
  EXPECT_NEAR(f.L(2, 0), -1.0 / 3.0, 1e-15);
  EXPECT_EQ(f.L(1, 1), 0.0);
  for (int s = 0; s < 3; ++s)
    for (int j = 0; j < 2; ++j) EXPECT_EQ(f.T(s, j), 0.0) << s << " " << j;  // next label 0: no transitions
}

TEST(AccumulateCounts, NextLabelSelectsTransitions) {
  Fixture f;
  AccumulateCounts(f.m, &f.h.ws, kContextA, 0, 'Y');
  EXPECT_EQ(f.T(1, 0), 0.0);  // s1 -> s1: X is not the next label
  EXPECT_NEAR(f.T(1, 1), -1.0 / 3.0, 1e-15);
  EXPECT_EQ(f.T(2, 0), 0.0);
  EXPECT_NEAR(f.T(2, 1), -1.0 / 3.0, 1e-15);
}

TEST(AccumulateCounts, LabelRestrictsTheStates) {
  Fixture f;
  // Only s1 passes X: e = 2 * 0.5 = 1, so y = 0.5.
  EXPECT_EQ(AccumulateCounts(f.m, &f.h.ws, kContextA, 'X', 'X'), 0.0);
  EXPECT_NEAR(f.L(1, 0), -1.0, 1e-15);
  EXPECT_EQ(f.L(2, 0), 0.0);
  EXPECT_NEAR(f.T(1, 0), -0.5, 1e-15);  // s1 -> s1 by y * previous[s1]
  EXPECT_EQ(f.T(1, 1), 0.0);
  EXPECT_EQ(f.T(2, 0), 0.0);  // s2 does not pass X
}

TEST(AccumulateCounts, NothingPassesGivesInfinityAndKeepsCounts) {
  Fixture f;
  f.h.rows[2] = {0, 0, 0.5};
  f.h.cur = {0, 2, 0};
  EXPECT_EQ(AccumulateCounts(f.m, &f.h.ws, kContextA, 0, 'Y'), INFINITY);
  for (int s = 1; s < 3; ++s) {
    EXPECT_EQ(f.L(s, 0), 0.0);
    EXPECT_EQ(f.T(s, 1), 0.0);
  }
}

TEST(AccumulateCounts, StartTakesBeginTransitionsOfTheNextLabel) {
  Fixture f;
  f.h.ws.position = -1;
  f.h.prev = {0, 0.25, 0.75};
  EXPECT_EQ(AccumulateCounts(f.m, &f.h.ws, nullptr, 0, 'X'), 0.0);
  EXPECT_EQ(f.T(0, 0), -0.25);
  EXPECT_EQ(f.T(0, 1), 0.0);
  EXPECT_EQ(AccumulateCounts(f.m, &f.h.ws, nullptr, 0, 0), 0.0);
  EXPECT_EQ(f.T(0, 0), -0.5);
  EXPECT_EQ(f.T(0, 1), -0.75);
}

TEST(AccumulateCounts, RefusesWhatItCannotCount) {
  Fixture f;
  free(f.m->state[1]->letter_count);
  f.m->state[1]->letter_count = nullptr;
  EXPECT_EXIT(AccumulateCounts(f.m, &f.h.ws, kContextA, 0, 0), testing::ExitedWithCode(1),
              "^Error: AccumulateCounts: state 1 has no count arrays \\(ZeroCounts first\\)\n$");
  Fixture g;
  g.h.ws.keep_columns = 0;
  EXPECT_EXIT(AccumulateCounts(g.m, &g.h.ws, kContextA, 0, 0), testing::ExitedWithCode(1),
              "^Error: AccumulateCounts: the workspace must keep the columns of a forward pass\n$");
}

}  // namespace
