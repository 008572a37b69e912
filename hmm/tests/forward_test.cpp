// Forward pass: hand-worked scores, workspace reuse, the step variants, and a
// brute-force check against the sum over all state paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "backward.h"
#include "fbwork.h"
#include "forward.h"
#include "test_models.h"
#include "model_read.h"

using namespace fixture;

namespace {

// Dividing a cost by this, or multiplying by its inverse, turns nats into bits: 1.510498 /
// 0.693147 = 2.179188.
constexpr double kLn2 = 0.69314718055994530942;

// Owns a model and one workspace that every Score call reuses, so tests can check that a workspace
// grown for one record still gives the same result for another; both are freed together.
struct Pass {
  Model *m;
  FBWork *ws = NewFBWork();
  explicit Pass(Model *model) : m(model) {}
  ~Pass() {
    FreeFBWork(ws);
    FreeBuiltModel(m);
  }
  // Builds a fresh record in the model's alphabet for each call and returns Forward's cost, −ln P;
  // restrict_labels is passed through so read labels can limit the paths.
  double Score(const char *letters, const char *labels = nullptr, int restrict_labels = 0) {
    Sequence *s = MakeSeq(letters, m->alphabet->letters, labels);
    double r = Forward(m, s, ws, restrict_labels, 0, nullptr);
    FreeSequence(s);
    return r;
  }
};

TEST(Forward, HandWorkedScores) {
  // M1 on AB: columns (0.54, 0.12), then (0.0402, 0.1806); P = 0.2208.
  Pass p(ModelM1());
  double ab = p.Score("AB");
  EXPECT_NEAR(ab, -std::log(0.2208), 1e-12);
  EXPECT_EQ(std::string(Format("%f", ab)), "1.510498");
  EXPECT_EQ(std::string(Format("%f", ab * (1 / kLn2))), "2.179188");
  // One letter: only the last step runs.
  EXPECT_EQ(std::string(Format("%f", p.Score("A") * (1 / kLn2))), "0.599462");
  // A longer record, then the short one again: the grown workspace is reused.
  p.Score("ABBAABBBAAB");
  // Exact equality: nothing left in the longer record's columns may leak into the short record's
  // score.
  EXPECT_EQ(p.Score("AB"), ab);
  // Restricted to the read labels XY only the path s1 s2 remains.
  EXPECT_NEAR(p.Score("AB", "XY", 1), -std::log(0.54 * 0.3 * 0.7), 1e-12);
  EXPECT_EQ(std::string(Format("%f", p.Score("AB", "XY", 1))), "2.176834");
  // Restriction without read labels restricts nothing.
  EXPECT_EQ(p.Score("AB", nullptr, 1), ab);
}

TEST(Forward, NullStateOffTheBeginState) {
  // M2 on A: start column sum 1.5, end mass 1/3 after scaling: P = 0.5.
  Pass p(ModelM2());
  EXPECT_EQ(std::string(Format("%f", p.Score("A") / kLn2)), "1.000000");
  // Index −1 is the start column before the first letter; its scale undoes the start sum of 1.5.
  EXPECT_NEAR(p.ws->scale[-1], 1 / 1.5, 1e-15);
}

// Costs of 1e300 or more stand for an impossible record, at lengths 2 and 4 alike.
TEST(Forward, NoEndStateGivesImpossible) {
  Pass p(ModelM1(0, 0));
  double r = p.Score("AB");
  EXPECT_GE(r, 1e300);
  Pass q(ModelM1(0, 0));
  EXPECT_GE(q.Score("ABBA"), 1e300);
}

TEST(Forward, EmptySequenceTouchesNothing) {
  Pass p(ModelM1());
  Sequence *s = NewSequence(0);
  // A record of length zero gets the impossible cost 1e300.
  EXPECT_EQ(Forward(p.m, s, p.ws, 0, 0, nullptr), 1e300);
  FreeSequence(s);
}

TEST(Forward, PostStatesForwardRows) {
  Pass p(ModelM1());
  // The list is created once and then resized for the record by passing it back in; the wanted
  // state is set again after the resize.
  PostStates *post = NewPostStates(1, 1, nullptr);
  post->states[0] = 1;
  Sequence *s = MakeSeq("AB", "AB");
  post = NewPostStates(s->length, 1, post);
  post->states[0] = 1;
  Forward(p.m, s, p.ws, 0, 0, post);
  // Entry [0][0] is the forward mass of s1 at the first letter as a cost: the hand trace's 0.54
  // gives −ln 0.54 = 0.616186.
  EXPECT_NEAR(post->forward[0][0], -std::log(0.54), 1e-12);
  EXPECT_EQ(std::string(Format("%f", post->forward[0][0])), "0.616186");
  EXPECT_EQ(post->forward[0][1], 0.0);  // the last position gets none
  FreeSequence(s);
  FreePostStates(post);
}

TEST(Forward, StepListDropsNullToNullInsideAColumn) {
  // s1 -> n1 -> n2 -> s2, with n1 and n2 null.
  Model *m = BuildModel("AB", 2,
                        {{"begin", 0, 0, 1, {{1, 1.0}}, {}},
                         {"s1", 'X', 1, 1, {{1, 0.5}, {2, 0.5}}, {0.5, 0.5}},
                         {"n1", 0, 0, 1, {{3, 0.5}, {4, 0.5}}, {}},
                         {"n2", 0, 0, 1, {{4, 1.0}}, {}},
                         {"s2", 'Y', 1, 1, {{4, 1.0}}, {0.25, 0.75}}});
  // All mass of the previous column sits on s1.
  double prev[5] = {0, 1.0, 0, 0, 0};
  double a[5], b[5];
  // The list of active states ends at a negative entry; after the call it is rewritten to hold
  // only 1 and 2, with the terminator moved up.
  int active[6] = {0, 1, 2, 3, 4, -10};
  double s1, e1, s2, e2;
  int ctx[1] = {0};
  ForwardStep(m, ctx, 0, a, prev, &s1, &e1);
  ForwardStepList(m, ctx, 0, b, prev, active, &s2, &e2);
  // s1 emits A (0.5 * 0.5), passes 0.125 to n1; n1 passes 0.0625 on to n2.
  EXPECT_EQ(a[1], 0.25);
  EXPECT_EQ(a[2], 0.125);
  EXPECT_EQ(a[3], 0.0625);
  EXPECT_EQ(b[1], a[1]);
  EXPECT_EQ(b[2], a[2]);
  // The list step skips n1 → n2 inside the column, so n2 gets no mass here while the full step
  // gives it 0.0625.
  EXPECT_EQ(b[3], 0.0);
  EXPECT_EQ(b[4], a[4]);
  EXPECT_EQ(active[0], 1);
  EXPECT_EQ(active[1], 2);
  EXPECT_EQ(active[2], -10);
  FreeBuiltModel(m);
}

TEST(Forward, WorkspaceOfLengthZeroStillHasAStartColumn) {
  Model *m = ModelM2();
  FBWork *ws = NewFBWork();
  SizeFBWork(ws, m->nstates, 0, 0);
  ForwardStart(m, ws);
  EXPECT_EQ(ws->position, 0);
  // ForwardStart fills the start column even at length zero; 0.5 / 1.5 is state 1's share of M2's
  // start sum.
  EXPECT_NEAR(ws->previous[1], 0.5 / 1.5, 1e-15);
  FreeFBWork(ws);
  FreeBuiltModel(m);
}

TEST(Forward, WithoutKeptColumnsSameScore) {
  Pass kept(ModelM2());
  Pass two(ModelM2());
  // Not keeping every column must not change the score.
  two.ws->keep_columns = 0;
  EXPECT_EQ(kept.Score("ABBA"), two.Score("ABBA"));
}

// ---- Brute force over all state paths on tiny random models ----

struct Random {
  std::mt19937_64 g;
  explicit Random(unsigned seed) : g(seed) {}
  // Draws stay at or above 0.05, so no random probability is near zero; I(n) takes the raw value
  // modulo n.
  double U() { return std::uniform_real_distribution<double>(0.05, 1.0)(g); }
  int I(int n) { return static_cast<int>(g() % n); }
};

std::vector<StateSpec> RandomSpecs(Random &r, bool with_order1) {
  const int n = 2 + r.I(4);
  const int K = 2;
  (void)K;
  std::vector<StateSpec> sp(n);
  sp[0] = {"begin", 0, 0, 1, {}, {}};
  for (int i = 1; i < n; ++i) {
    int k = r.I(20);
    sp[i].name = Format("s%d", i);
    // Out of 20 equally likely values, 12 give type 1, 5 give type 0 (null) and 3 give type −1.
    sp[i].type = k < 12 ? 1 : k < 17 ? 0 : -1;
    sp[i].end = r.I(10) < 7;
    sp[i].label = "XY"[r.I(2)];
    if (sp[i].type > 0) {
      sp[i].order = with_order1 ? r.I(2) : 0;
      // Order 1 needs a (K + 1) × (K + 1) = 9 table, the extra row and column for an unknown
      // letter or context; order 0 uses K = 2 entries.
      int size = sp[i].order == 0 ? K : (K + 1) * (K + 1);
      for (int a = 0; a < size; ++a) sp[i].letters.push_back(r.U());
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int t = 1; t < n; ++t) {
      // A null state leads only to null states of higher number.
      if ((sp[i].type == 0) && sp[t].type == 0 && t <= i) continue;
      // Each allowed transition is kept with chance 2/3.
      if (r.I(3) == 0) continue;
      sp[i].trans.push_back({t, r.U()});
    }
  }
  return sp;
}

// N is the third letter with only K = 2 real letters, so its code is at least K and it counts as
// unknown.
Model *RandomModel(Random &r, bool with_order1) { return BuildModel("ABN", 2, RandomSpecs(r, with_order1)); }

// Enumerates every state path recursively and adds the mass of each one that is at an end state on
// the last letter; node adds the same mass to every (position, state) on the path, so node / total
// is the posterior of that pair.
struct Brute {
  const Model *m;
  const Sequence *s;
  int L;
  double total = 0;
  std::vector<double> node;  // posterior mass of (t, j), t = 0..L-1
  std::vector<int> stack;

  double Emission(int k, int t) const {
    const State *st = m->state[k];
    const int K = m->alphabet->K;
    const int c = s->codes[t];
    // For example, with K = 2, context B (code 1) and letter A (code 0) give index 1 × 3 + 0 = 3;
    // an unknown letter, or an order-1 state at the first letter or after an unknown letter, uses
    // index K.
    int idx;
    if (c >= K) {
      idx = K;
    } else if (st->order == 0) {
      idx = c;
    } else if (t < 1 || s->codes[t - 1] >= K) {
      idx = K;
    } else {
      idx = s->codes[t - 1] * (K + 1) + c;
    }
    return st->letter_prob[idx];
  }
  void Walk(int t, int j, double mass) {
    // Position −1 is the begin state before the first letter and is not recorded on the path.
    if (t >= 0) stack.push_back(t * m->nstates + j);
    const State *st = m->state[j];
    // A path is counted here and may still go on through null transitions; a later end state at
    // the same position counts again as its own path.
    if (t == L - 1 && st->end) {
      total += mass;
      for (int v : stack) node[v] += mass;
    }
    // Targets from nemit up are null states at the same position; below nemit a transition moves
    // one letter on and multiplies by the target's emission if it emits. Before the first letter
    // only begin follows null transitions, and states of type −1 never do.
    const bool pushes_null = t < 0 ? j == 0 : st->type >= 0;
    if (pushes_null)
      for (int k = st->nemit; k < st->ntrans; ++k) Walk(t, st->target[k], mass * st->trans_prob[k]);
    if (t < L - 1)
      for (int k = 0; k < st->nemit; ++k) {
        const int to = st->target[k];
        double v = mass * st->trans_prob[k];
        if (m->state[to]->type > 0) v *= Emission(to, t + 1);
        Walk(t + 1, to, v);
      }
    // Popping keeps the stack equal to the current path.
    if (t >= 0) stack.pop_back();
  }
  void Run() {
    node.assign(static_cast<size_t>(L) * m->nstates, 0.0);
    Walk(-1, 0, 1.0);
  }
};

std::string Dump(const Model *m) {
  std::string o;
  for (int i = 0; i < m->nstates; ++i) {
    const State *s = m->state[i];
    o += Format("%d type %d end %d nemit %d:", i, s->type, s->end, s->nemit);
    for (int k = 0; k < s->ntrans; ++k) o += Format(" %d:%.3f", s->target[k], s->trans_prob[k]);
    o += "\n";
  }
  return o;
}

// The same pass through the public step functions, for a bit-for-bit check.
double PlainForward(Model *m, Sequence *s, FBWork *ws) {
  // Every letter but the last is stepped with 0 as the fourth argument and the last with 1,
  // swapping the column pointers here; an impossible step stops early with 1e300.
  SizeFBWork(ws, m->nstates, s->length, 0);
  ForwardStart(m, ws);
  for (int t = 0; t < s->length - 1; ++t) {
    double r = ForwardScaledStep(m, SequenceContexts(m, s, t), 0, 0, ws);
    // The column just filled becomes the previous one and the next stored column is filled next.
    ws->previous = ws->current;
    ws->current = ws->columns[t + 1];
    if (r >= 1e300) return 1e300;
  }
  return ForwardScaledStep(m, SequenceContexts(m, s, s->length - 1), 0, 1, ws);
}

TEST(Forward, MatchesSumOverAllPathsOnRandomModels) {
  Random r(12345);
  int compared = 0, posteriors = 0;
  for (int trial = 0; trial < 400; ++trial) {
    Model *m = RandomModel(r, trial % 2 == 1);
    const int L = 1 + r.I(5);
    std::string text;
    // Each letter is N with chance 1/7, and otherwise A or B evenly.
    for (int t = 0; t < L; ++t) text += "ABN"[r.I(7) < 6 ? r.I(2) : 2];
    Sequence *s = MakeSeq(text.c_str(), "ABN");
    FBWork *ws = NewFBWork();
    FBWork *plain = NewFBWork();
    const double fw = Forward(m, s, ws, 0, 0, nullptr);
    const double pf = PlainForward(m, s, plain);
    // memcmp requires the same bits, not just a close value.
    ASSERT_EQ(std::memcmp(&fw, &pf, sizeof fw), 0) << "trial " << trial;
    if (fw < 1e300) {
      for (int t = 0; t < L; ++t)
        ASSERT_EQ(std::memcmp(ws->columns[t], plain->columns[t], m->nstates * sizeof(double)), 0);
    }

    Brute b{m, s, L, 0.0, {}, {}};
    b.Run();
    // A zero brute-force total means no path exists, and then Forward must report the impossible
    // cost.
    if (b.total > 0) {
      ASSERT_NEAR(fw, -std::log(b.total), 1e-9) << "trial " << trial << " " << text;
      ++compared;
      // Posteriors are checked only for totals above 1e-30 and only when RealBackward returns
      // nonzero, after which the workspace columns are expected to hold, for each position before
      // the last, the posterior of each non-begin state.
      if (b.total > 1e-30 && RealBackward(m, s, ws, 0, 1, nullptr)) {
        for (int t = 0; t + 1 < L; ++t)
          for (int j = 1; j < m->nstates; ++j)
            ASSERT_NEAR(ws->columns[t][j], b.node[t * m->nstates + j] / b.total, 1e-9)
                << Dump(m) << text << "trial " << trial << " t " << t << " j " << j;
        ++posteriors;
      }
    } else {
      ASSERT_GE(fw, 1e300) << "trial " << trial;
    }
    FreeFBWork(ws);
    FreeFBWork(plain);
    FreeSequence(s);
    FreeBuiltModel(m);
  }
  // The lower bounds make sure enough trials actually reached each comparison.
  EXPECT_GT(compared, 200);
  EXPECT_GT(posteriors, 150);
}

// The backward pass takes a shorter route when no transition leads to a null
// state. A twin model with an unreachable pair of null states appended takes
// the general route; both must give the same bits for the shared states.
TEST(Backward, ShortRouteMatchesTheGeneralOne) {
  Random r(777);
  int short_routes = 0;
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<StateSpec> sp = RandomSpecs(r, trial % 3 == 0);
    bool has_null_target = false;
    for (const StateSpec &st : sp)
      for (const auto &t : st.trans) has_null_target |= sp[t.first].type == 0;
    // Counts the trials with no transition into a null state, the ones that take the shorter
    // route.
    short_routes += !has_null_target;
    const int n = static_cast<int>(sp.size());
    std::vector<StateSpec> twin = sp;
    // The appended null pair sits at n and n + 1; nothing leads to x1, so the twin's paths and
    // scores stay the same.
    twin.push_back({"x1", 0, 0, 1, {{n + 1, 1.0}}, {}});
    twin.push_back({"x2", 0, 0, 1, {}, {}});
    Model *a = BuildModel("ABN", 2, sp), *b = BuildModel("ABN", 2, twin);
    GiveCounts(a);
    GiveCounts(b);
    const int L = 1 + r.I(6);
    std::string text;
    for (int t = 0; t < L; ++t) text += "ABN"[r.I(3)];
    Sequence *s = MakeSeq(text.c_str(), "ABN");
    s->weight = 0.75;
    FBWork *wa = NewFBWork(), *wb = NewFBWork();
    const double fa = Forward(a, s, wa, 0, 0, nullptr), fb = Forward(b, s, wb, 0, 0, nullptr);
    ASSERT_EQ(std::memcmp(&fa, &fb, sizeof fa), 0);
    if (fa < 1e300) {
      // Anything the backward passes write to standard error is captured and dropped.
      testing::internal::CaptureStderr();
      const int ra = RealBackward(a, s, wa, 0, 1, nullptr), rb = RealBackward(b, s, wb, 0, 1, nullptr);
      testing::internal::GetCapturedStderr();
      ASSERT_EQ(ra, rb);
      // Starts at −1 to include the start column, and compares only the first n states, since the
      // twin has two more.
      for (int t = -1; t < L; ++t)
        ASSERT_EQ(std::memcmp(wa->columns[t], wb->columns[t], n * sizeof(double)), 0) << trial << " t " << t;
      for (int i = 0; i < n; ++i) {
        const State *x = a->state[i], *y = b->state[i];
        if (x->ntrans > 0) {
          ASSERT_EQ(std::memcmp(x->trans_count, y->trans_count, x->ntrans * sizeof(double)), 0) << trial;
        }
        if (x->letter_count) {
          ASSERT_EQ(std::memcmp(x->letter_count, y->letter_count, LetterTableSize(2, x->order) * sizeof(double)), 0)
              << trial;
        }
      }
    }
    FreeFBWork(wa);
    FreeFBWork(wb);
    FreeSequence(s);
    FreeBuiltModel(a);
    FreeBuiltModel(b);
  }
  EXPECT_GT(short_routes, 30);
}

// The same numbers through the model-file reader (its state numbering and
// target order).
TEST(Forward, ModelFiles) {
  struct Case {
    const char *file, *letters, *bits;
  };
  const Case cases[] = {{"fb_m1.hmm", "AB", "2.179188"},
                        {"fb_m1.hmm", "A", "0.599462"},
                        {"fb_m2.hmm", "A", "1.000000"},
                        {"fb_m7.hmm", "AB", "0.000000"}};
  for (const Case &c : cases) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The reader's standard output and error are captured and dropped so only the score is
    // checked.
    Model *m = ReadModel((std::string(HMM_TEST_DATA) + "/" + c.file).c_str(), 1);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    FBWork *ws = NewFBWork();
    Sequence *s = MakeSeq(c.letters, m->alphabet->letters);
    // fb_m7 on AB costs 0.000000 bits, a probability of 1 at that precision.
    EXPECT_EQ(Format("%f", Forward(m, s, ws, 0, 0, nullptr) * (1 / kLn2)), c.bits) << c.file << " " << c.letters;
    FreeSequence(s);
    FreeFBWork(ws);
    // The alphabet is freed separately after the model, so its pointer is taken first.
    Alphabet *a = m->alphabet;
    FreeModel(m);
    FreeAlphabet(a);
  }
}

}  // namespace
