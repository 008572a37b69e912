// Label-clamped counts: the per-position subtraction, and the clamped
// backward pass against brute force over state paths.
#include "label_counts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fbwork.h"
#include "forward.h"
#include "test_models.h"
#include "model.h"
#include "sequence.h"

namespace {

using handmade::OwnedModel;

// A keep-columns workspace filled by hand: kept columns -1..length-1.
struct HandWorkspace {
  // One row per kept column. rows[0] is column -1 and rows[t+1] is column t, because columns is
  // set one past the start of ptrs.
  std::vector<std::vector<double>> rows;
  std::vector<double *> ptrs;
  std::vector<double> cur, prev;
  // ws holds raw pointers into rows, cur and prev, so a HandWorkspace must stay where it was
  // built; a copy's ws would still point at the original's buffers.
  FBWork ws;
  HandWorkspace(int n, int length)
      : rows(static_cast<size_t>(length) + 1, std::vector<double>(static_cast<size_t>(n))) {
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

// Model M1 (state 0 begin, 1 s1 labelled X, 2 s2 labelled Y) with zeroed counts, and a workspace
// at position 1 whose kept column, current and previous values the tests below vary.
struct Fixture {
  OwnedModel m;
  HandWorkspace h{3, 3};
  Fixture() {
    handmade::M1(m);
    handmade::ZeroAllCounts(m);
    h.ws.position = 1;
    // With these values, column times current is 0.5*2 = 1 for s1 and 0.5*1 = 0.5 for s2, a total
    // of 1.5 that the expectations below divide by.
    h.rows[2] = {0, 0.5, 0.5};  // kept column of position 1
    h.cur = {0, 2, 1};
    h.prev = {0, 1, 1};
  }
  // T reads the count arrays that ZeroAllCounts allocated by state and transition index, and L
  // reads them by state and letter-table entry.
  double T(int s, int j) const { return m->state[s]->trans_count[j]; }
  double L(int s, int c) const { return m->state[s]->letter_count[c]; }
};

const int kContextA[] = {0};  // the letter A at order 0

// Label 0 lets both states pass. Each loses its share of the 1.5 on letter A: 1/1.5 = 2/3 for s1
// and 0.5/1.5 = 1/3 for s2. The result is -log 1.5, and letter B keeps its zero.
TEST(AccumulateCounts, SubtractsLetterCountsOfPassingStates) {
  Fixture f;
  EXPECT_NEAR(AccumulateCounts(f.m, &f.h.ws, kContextA, 0, 0), -std::log(1.5), 1e-15);
  EXPECT_NEAR(f.L(1, 0), -2.0 / 3.0, 1e-15);
  EXPECT_NEAR(f.L(2, 0), -1.0 / 3.0, 1e-15);
  EXPECT_EQ(f.L(1, 1), 0.0);
  for (int s = 0; s < 3; ++s)
    for (int j = 0; j < 2; ++j) EXPECT_EQ(f.T(s, j), 0.0) << s << " " << j;  // next label 0: no transitions
}

// Only transitions into the Y state lose counts. Each loses its source's column value over the
// total, times a previous value of 1: 0.5/1.5 = 1/3 for both s1->s2 and s2->s2. The transition
// probabilities play no part.
TEST(AccumulateCounts, NextLabelSelectsTransitions) {
  Fixture f;
  AccumulateCounts(f.m, &f.h.ws, kContextA, 0, 'Y');
  EXPECT_EQ(f.T(1, 0), 0.0);  // s1 -> s1: X is not the next label
  EXPECT_NEAR(f.T(1, 1), -1.0 / 3.0, 1e-15);
  EXPECT_EQ(f.T(2, 0), 0.0);
  EXPECT_NEAR(f.T(2, 1), -1.0 / 3.0, 1e-15);
}

// With the total reduced to 1, the result is -log 1, exactly 0, and s2's counts stay untouched.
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

// s1 now has column 0 and s2 has current 0, so every product is zero. The result is -log 0,
// infinity, and the counts keep their zeros.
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

// At position -1, with no context, the begin transitions into states that pass the next label each
// lose that state's previous value. With next label X, begin->s1 loses 0.25. With next label 0,
// both lose again, giving -0.5 and -0.75. Both calls return 0.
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
  // The pointer is cleared after freeing, so state 1 is seen as having no count array.
  free(f.m->state[1]->letter_count);
  f.m->state[1]->letter_count = nullptr;
  EXPECT_EXIT(AccumulateCounts(f.m, &f.h.ws, kContextA, 0, 0), testing::ExitedWithCode(1),
              "^Error: AccumulateCounts: state 1 has no count arrays \\(ZeroCounts first\\)\n$");
  // A fresh fixture is needed, since f's model has lost a count array.
  Fixture g;
  g.h.ws.keep_columns = 0;
  EXPECT_EXIT(AccumulateCounts(g.m, &g.h.ws, kContextA, 0, 0), testing::ExitedWithCode(1),
              "^Error: AccumulateCounts: the workspace must keep the columns of a forward pass\n$");
}

}  // namespace

// ---------------------------------------------------------------- Backward

namespace {

// A labelled record over the model's letters; '0' in the labels is no label.
struct Record {
  // Letter codes are indices into the alphabet's letters, followed by a 0. seq points into codes,
  // labels and id, so a Record must not be copied.
  std::vector<unsigned char> codes;
  std::string labels, id = "s1";
  Sequence seq;
  Record(const Model *m, const std::string &letters, const std::string &labs, double weight = 1.0) {
    for (char c : letters)
      codes.push_back(static_cast<unsigned char>(std::strchr(m->alphabet->letters, c) - m->alphabet->letters));
    codes.push_back(0);
    // '0' becomes the character 0, the no-label value on which PassesLabel lets every state
    // through.
    for (char c : labs) labels += c == '0' ? '\0' : c;
    seq.id = id.data();
    seq.length = static_cast<int>(letters.size());
    seq.codes = codes.data();
    seq.labels = labels.data();
    seq.weight = weight;
  }
};

// A state agrees with a position when the position has no read label, the state has none, or the
// two are equal. M1u's unlabelled u therefore passes everywhere.
bool PassesLabel(const State *s, char label) { return label == 0 || s->label == 0 || s->label == label; }

// Expected counts over the state paths that agree with the read labels, and
// what AccumulateCounts takes away along them, by enumerating every path.
struct Brute {
  // trans holds posterior transition counts. trans_taken holds the posterior divided by the
  // transition probability, for taken transitions only. Four slots per state cover M1u's three
  // transitions.
  std::vector<std::vector<double>> trans, trans_taken;  // per state and transition
  std::vector<std::vector<double>> letters;             // per state and letter
};

int TransIndex(const State *s, int to) {
  for (int k = 0; k < s->ntrans; ++k)
    if (s->target[k] == to) return k;
  return -1;
}

// Scores every path over the emitting states 1..n-1 as its begin transition times its transitions
// and letter probabilities. Only paths that agree with the labels and end in an end state are
// kept. Each kept path's posterior is its score over their total Z.
Brute Enumerate(const Model *m, const Record &r) {
  const int n = m->nstates, L = r.seq.length;
  Brute b;
  b.trans.assign(static_cast<size_t>(n), std::vector<double>(4, 0.0));
  b.trans_taken = b.trans;
  b.letters.assign(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(m->alphabet->K) + 1, 0.0));
  std::vector<std::pair<std::vector<int>, double>> paths;
  double Z = 0;
  std::vector<int> path(static_cast<size_t>(L), 1);
  while (true) {
    double p = 1;
    int prev = 0;
    // Scoring stops once the score is 0. A transition the source state lacks (index -1) also gives
    // 0.
    for (int t = 0; t < L && p > 0; ++t) {
      const State *s = m->state[path[static_cast<size_t>(t)]];
      if (!PassesLabel(s, r.labels[static_cast<size_t>(t)])) p = 0;
      const int k = TransIndex(m->state[prev], path[static_cast<size_t>(t)]);
      p *= (k < 0 ? 0 : m->state[prev]->trans_prob[k]) * s->letter_prob[r.codes[static_cast<size_t>(t)]];
      prev = path[static_cast<size_t>(t)];
    }
    // A path counts only if its last state may end the sequence.
    if (!m->state[path.back()]->end) p = 0;
    if (p > 0) {
      paths.push_back({path, p});
      Z += p;
    }
    // Odometer step: path[0] is raised, and a digit reaching n wraps to 1 and carries. For M1u (n
    // = 4) and length 3 this visits all 27 paths; after 3,3,3 every digit wraps, k reaches the
    // size and the loop ends.
    size_t k = 0;
    while (k < path.size() && ++path[k] == n) path[k++] = 1;
    if (k == path.size()) break;
  }
  for (auto &[pth, p] : paths) {
    const double post = p / Z;
    int prev = 0;
    for (int t = 0; t < L; ++t) {
      const int s = pth[static_cast<size_t>(t)];
      const State *from = m->state[prev];
      const int k = TransIndex(from, s);
      b.trans[static_cast<size_t>(prev)][static_cast<size_t>(k)] += post;
      // The start always takes the begin transitions; later ones only when
      // the position they lead to has a read label.
      if (t == 0 || r.labels[static_cast<size_t>(t)] != 0)
        b.trans_taken[static_cast<size_t>(prev)][static_cast<size_t>(k)] += post / from->trans_prob[k];
      b.letters[static_cast<size_t>(s)][r.codes[static_cast<size_t>(t)]] += post;
      prev = s;
    }
  }
  return b;
}

struct BackwardRun {
  // Owns a fresh workspace for one test and frees it when the test ends.
  FBWork *ws = NewFBWork();
  ~BackwardRun() { FreeFBWork(ws); }
};

// After Forward and Backward, each transition count must equal weight times its brute posterior
// count minus its trans_taken. Letter counts must be (weight - 1) times the letter posteriors, so
// weight 1 leaves them at 0.
TEST(Backward, CountsAreThoseOfTheLabelledPaths) {
  struct Case {
    const char *letters, *labels;
    double weight;
  } cases[] = {
      {"ABA", "XYX", 1.0},
      {"ABBA", "X0YY", 2.5},  // an unlabelled position lets every state through
      {"AAB", "000", 1.0},
      {"BABAB", "YXXY0", 0.5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.letters) + " " + c.labels);
    OwnedModel m;
    handmade::M1u(m);
    handmade::ZeroAllCounts(m);
    Record r(m, c.letters, c.labels, c.weight);
    BackwardRun run;
    // The forward result must be finite before Backward is run.
    ASSERT_LT(Forward(m, &r.seq, run.ws, 1, 0, nullptr), 1e300);
    const double total = Backward(m, &r.seq, run.ws);
    // Every normaliser is the labelled paths' total posterior, 1.
    EXPECT_NEAR(total, 0.0, 1e-12);
    const Brute b = Enumerate(m, r);
    for (int i = 0; i < m->nstates; ++i) {
      const State *s = m->state[i];
      for (int k = 0; k < s->ntrans; ++k) {
        const double want = c.weight * b.trans[i][k] - b.trans_taken[i][k];
        EXPECT_NEAR(s->trans_count[k], want, 1e-12) << "transition " << i << "->" << s->target[k];
      }
      // Begin has no letter table, so ZeroAllCounts gave it no letter counts.
      if (!s->letter_count) continue;
      for (int a = 0; a < m->alphabet->K; ++a)
        EXPECT_NEAR(s->letter_count[a], (c.weight - 1.0) * b.letters[i][a], 1e-12) << "letter " << a << " of " << i;
    }
  }
}

TEST(Backward, StepCountsEqualTheRestrictedBackwardPass) {
  // Without the subtractions (weight 1 cancels the letters), the transition
  // counts that the steps add are those of the restricted backward pass.
  OwnedModel m;
  handmade::M1u(m);
  handmade::ZeroAllCounts(m);
  Record r(m, "ABBA", "XY0Y", 1.0);
  BackwardRun run;
  Forward(m, &r.seq, run.ws, 1, 0, nullptr);
  Backward(m, &r.seq, run.ws);
  const Brute b = Enumerate(m, r);
  double added = 0, want = 0;
  for (int i = 0; i < m->nstates; ++i)
    for (int k = 0; k < m->state[i]->ntrans; ++k) {
      // Adding trans_taken back undoes the subtractions, leaving only what the steps added.
      added += m->state[i]->trans_count[k] + b.trans_taken[i][k];
      want += b.trans[i][k];
    }
  EXPECT_NEAR(added, want, 1e-12);
  EXPECT_NEAR(want, 4.0, 1e-12);  // one transition into each of the four positions
}

// With both end flags 0 no path can end. Backward reports this on standard error, returns 0 and
// leaves current null. The same workspace then runs a normal model to a total of 0.
TEST(Backward, GivesUpWhenNoPathCanEnd) {
  OwnedModel m;
  handmade::M1(m, 0, 0);  // no end states
  handmade::ZeroAllCounts(m);
  Record r(m, "AB", "XY");
  BackwardRun run;
  Forward(m, &r.seq, run.ws, 1, 0, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Backward(m, &r.seq, run.ws), 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Backward calc gives 0, time=0\nGiving up on sequence s1 (length 2)\n");
  EXPECT_EQ(run.ws->current, nullptr);
  // The workspace serves the next sequence.
  OwnedModel ok;
  handmade::M1(ok);
  handmade::ZeroAllCounts(ok);
  Record r2(ok, "AB", "XY");
  Forward(ok, &r2.seq, run.ws, 1, 0, nullptr);
  EXPECT_NEAR(Backward(ok, &r2.seq, run.ws), 0.0, 1e-12);
}

TEST(Backward, RefusesWhatItCannotClamp) {
  OwnedModel m;
  handmade::M1(m);
  handmade::ZeroAllCounts(m);
  Record r(m, "AB", "XY");
  // kept is left as NewFBWork makes it. plain is set to keep no columns, which Backward refuses.
  BackwardRun kept, plain;
  plain.ws->keep_columns = 0;
  Forward(m, &r.seq, plain.ws, 1, 0, nullptr);
  EXPECT_EXIT(Backward(m, &r.seq, plain.ws), testing::ExitedWithCode(1),
              "^Error: Backward: the workspace must keep the columns of a forward pass over the sequence\n$");
  Forward(m, &r.seq, kept.ws, 1, 0, nullptr);
  // Removing the read labels after a valid forward pass isolates the second refusal.
  r.seq.labels = nullptr;
  EXPECT_EXIT(Backward(m, &r.seq, kept.ws), testing::ExitedWithCode(1),
              "^Error: Backward: sequence s1 has no read labels\n$");
}

}  // namespace
