// Backward pass and posterior decoding on hand-worked models.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "backward.h"
#include "fbwork.h"
#include "forward.h"
#include "test_models.h"

using namespace fixture;

namespace {

std::string ReadAll(FILE *f) {
  std::string out;
  rewind(f);
  int c;
  while ((c = fgetc(f)) != EOF) out.push_back(static_cast<char>(c));
  return out;
}

struct Decode {
  Model *m;
  FBWork *ws = NewFBWork();
  explicit Decode(Model *model) : m(model) {}
  ~Decode() {
    FreeFBWork(ws);
    FreeBuiltModel(m);
  }
  Sequence *Seq(const char *letters, const char *labels = nullptr) {
    return MakeSeq(letters, m->alphabet->letters, labels);
  }
  std::string Posterior(const char *letters) {
    Sequence *s = Seq(letters);
    ForwardScore(m, s, ws, 0, 0);
    PosteriorDecode(m, s, ws);
    std::string out(s->predicted);
    FreeSequence(s);
    return out;
  }
  std::string OneState(const char *letters) {
    Sequence *s = Seq(letters);
    ForwardScore(m, s, ws, 0, 0);
    OneStateDecode(m, s, ws);
    PathToLabels(m, s);
    std::string out(s->predicted);
    FreeSequence(s);
    return out;
  }
  std::string Table(const char *letters, const char *labels = nullptr) {
    Sequence *s = Seq(letters, labels);
    FILE *f = tmpfile();
    ForwardScore(m, s, ws, 0, 0);
    PrintPostLabProb(m, s, ws, f);
    std::string out = ReadAll(f);
    fclose(f);
    FreeSequence(s);
    return out;
  }
};

TEST(Posterior, LabelTableOfM1) {
  // Position 0: 0.54 * 0.28 / 0.2208 and 0.12 * 0.58 / 0.2208.
  Decode d(ModelM1());
  EXPECT_EQ(d.Table("AB"),
            "#         X         Y   \n"
            "A      0.68478   0.31522\n"
            "B      0.18207   0.81793\n");
  EXPECT_EQ(d.Table("AB", "XX"),
            "#         X         Y   \n"
            "A X    0.68478   0.31522\n"
            "B X    0.18207   0.81793\n");
  // A position whose read label is none shows '0'.
  Sequence *s = d.Seq("AB", "X");
  s->labels[0] = 0;
  s->length = 1;
  FILE *f = tmpfile();
  ForwardScore(d.m, s, d.ws, 0, 0);
  PrintPostLabProb(d.m, s, d.ws, f);
  EXPECT_EQ(ReadAll(f).substr(25, 4), "A 0 ");
  fclose(f);
  FreeSequence(s);
}

TEST(Posterior, DecodersAndTies) {
  struct Case {
    Model *(*model)();
    const char *letters, *posterior, *onestate;
  };
  const Case cases[] = {
      {[] { return ModelM1(); }, "ABBA", "XYYY", "XYYY"},
      // X has 0.4, Y 0.3 + 0.3: the labels and the single best state disagree.
      {ModelM4, "AB", "YY", "XX"},
      // An exact tie: the first label letter and the lowest state win.
      {ModelM5, "AB", "YY", "YY"},
  };
  for (const Case &c : cases) {
    Decode d(c.model());
    EXPECT_EQ(d.Posterior(c.letters), c.posterior) << c.letters;
    EXPECT_EQ(d.OneState(c.letters), c.onestate) << c.letters;
  }
}

TEST(Posterior, ColumnsArePosteriors) {
  Decode d(ModelM1());
  Sequence *s = d.Seq("ABBA");
  ForwardScore(d.m, s, d.ws, 0, 0);
  ASSERT_EQ(RealBackward(d.m, s, d.ws, 0, 1, nullptr), 1);
  EXPECT_EQ(d.ws->current, nullptr);  // backward columns released
  std::vector<double> first(d.ws->columns[0], d.ws->columns[0] + 3);
  for (int t = 0; t < 4; ++t) EXPECT_NEAR(d.ws->columns[t][1] + d.ws->columns[t][2], 1.0, 1e-12) << t;
  // A second backward pass without a new forward pass starts from the
  // multiplied columns.
  RealBackward(d.m, s, d.ws, 0, 1, nullptr);
  EXPECT_NE(d.ws->columns[0][1], first[1]);
  FreeSequence(s);
}

TEST(Posterior, UnderflowGivesUpAndTheRunGoesOn) {
  Decode d(ModelM1(0, 0));  // no state can end a sequence
  Sequence *s = d.Seq("ABBA");
  testing::internal::CaptureStderr();
  ForwardScore(d.m, s, d.ws, 0, 0);
  PosteriorDecode(d.m, s, d.ws);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "RealBackward: Backward calc gives 0, time=2\n"
            "RealBackward: Giving up on sequence s1 (length 4)\n");
  // Positions 0-2 from the forward columns, the empty last column gives the
  // first label.
  EXPECT_EQ(std::string(s->predicted), "XYYX");
  FreeSequence(s);
  // The workspace serves the next record.
  Sequence *t = d.Seq("AB");
  testing::internal::CaptureStderr();
  ForwardScore(d.m, t, d.ws, 0, 0);
  PosteriorDecode(d.m, t, d.ws);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "RealBackward: Backward calc gives 0, time=0\n"
            "RealBackward: Giving up on sequence s1 (length 2)\n");
  FreeSequence(t);
}

TEST(Posterior, ModelWithoutLabelsStops) {
  Model *m = BuildModel("AB", 2, {{"begin", 0, 0, 1, {{1, 1.0}}, {}}, {"s1", 0, 1, 1, {{1, 1.0}}, {0.5, 0.5}}});
  FBWork *ws = NewFBWork();
  Sequence *s = MakeSeq("AB", "AB");
  ForwardScore(m, s, ws, 0, 0);
  EXPECT_EXIT(PosteriorDecode(m, s, ws), testing::ExitedWithCode(1), "^Error: Model has no labels\n$");
  EXPECT_EXIT(PrintPostLabProb(m, s, ws, stdout), testing::ExitedWithCode(1), "^Error: Model has no labels\n$");
  FreeSequence(s);
  FreeFBWork(ws);
  FreeBuiltModel(m);
}

TEST(Posterior, UnlabelledStatesWinAsNoLabel) {
  // An unlabelled state carries most of the mass: no predicted label; the
  // table ignores it.
  Decode d(BuildModel("AB", 2,
                      {{"begin", 0, 0, 1, {{1, 0.2}, {2, 0.8}}, {}},
                       {"s1", 'X', 1, 1, {{1, 1.0}}, {0.5, 0.5}},
                       {"s2", 0, 1, 1, {{2, 1.0}}, {0.5, 0.5}}}));
  EXPECT_EQ(d.Posterior("A"), "");
  Sequence *s = d.Seq("A");
  ForwardScore(d.m, s, d.ws, 0, 0);
  PosteriorDecode(d.m, s, d.ws);
  EXPECT_EQ(s->predicted[0], 0);
  EXPECT_EQ(s->path[0], 2);
  FreeSequence(s);
  EXPECT_EQ(d.Table("A"), "#         X   \nA      0.20000\n");
}

TEST(Counts, ExpectedCountsScaleWithTheWeight) {
  Decode one(ModelM1()), two(ModelM1());
  GiveCounts(one.m);
  GiveCounts(two.m);
  Sequence *a = one.Seq("ABBA"), *b = two.Seq("ABBA");
  b->weight = 2.0;
  ForwardScore(one.m, a, one.ws, 0, 0);
  ForwardScore(two.m, b, two.ws, 0, 0);
  RealBackward(one.m, a, one.ws, 0, 0, nullptr);
  RealBackward(two.m, b, two.ws, 0, 0, nullptr);
  for (int i = 1; i < 3; ++i)
    for (int c = 0; c < 2; ++c) EXPECT_EQ(two.m->state[i]->letter_count[c], 2 * one.m->state[i]->letter_count[c]);
  // Every position's letter is counted once over the states: A twice, B twice.
  double a_total = one.m->state[1]->letter_count[0] + one.m->state[2]->letter_count[0];
  double b_total = one.m->state[1]->letter_count[1] + one.m->state[2]->letter_count[1];
  EXPECT_NEAR(a_total, 2.0, 1e-12);
  EXPECT_NEAR(b_total, 2.0, 1e-12);
  // Transitions between the states: three steps; from begin: one.
  double steps = 0;
  for (int i = 1; i < 3; ++i)
    for (int k = 0; k < 2; ++k) steps += one.m->state[i]->trans_count[k];
  EXPECT_NEAR(steps, 3.0, 1e-12);
  EXPECT_NEAR(one.m->state[0]->trans_count[0] + one.m->state[0]->trans_count[1], 1.0, 1e-12);
  FreeSequence(a);
  FreeSequence(b);
}

TEST(Posterior, PostStatesBackwardRows) {
  // M1 on AB: the backward value of s1 at position 0 is 0.28.
  Decode d(ModelM1());
  Sequence *s = d.Seq("AB");
  PostStates *post = NewPostStates(s->length, 2, nullptr);
  post->states[0] = 1;
  post->states[1] = 2;
  Forward(d.m, s, d.ws, 0, 0, post);
  RealBackward(d.m, s, d.ws, 0, 0, post);
  EXPECT_NEAR(post->backward[0][0], -std::log(0.28), 1e-12);
  EXPECT_NEAR(post->backward[1][0], -std::log(0.58), 1e-12);
  // Forward plus backward gives -ln of the joint probability.
  EXPECT_NEAR(post->forward[0][0] + post->backward[0][0], -std::log(0.54 * 0.28), 1e-12);
  FreePostStates(post);
  FreeSequence(s);
}

TEST(Posterior, TraceFollowsAnEarlierPath) {
  Decode d(ModelM1());
  Sequence *s = d.Seq("AB");
  ForwardScore(d.m, s, d.ws, 0, 0);
  PosteriorDecode(d.m, s, d.ws);  // path s1 s2
  ForwardScore(d.m, s, d.ws, 0, 0);
  testing::internal::CaptureStdout();
  PrintTrace(d.m, s, d.ws, 0, 1, nullptr);
  // Increments: begin->s1 0.6 x 0.9, s1->s2 0.3 x 0.7.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n#     Viterbi    |   Label Forward\n# Obs state incr |   State 1 to 2\n"
            "#------------------------------------------\n"
            "A X s1      0.5400 | 0.6848 0.3152\n"
            "B Y s2      0.2100 | 0.1821 0.8179\n");
  // A path step that is no transition prints an increment of 0.
  s->path[1] = 0;
  ForwardScore(d.m, s, d.ws, 0, 0);
  testing::internal::CaptureStdout();
  PrintTrace(d.m, s, d.ws, 0, 1, nullptr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("B   begin   0.0000 |"), std::string::npos);
  FreeSequence(s);
}

TEST(Posterior, PathToLabelsEndsTheText) {
  Model *m = ModelM1();
  Sequence *s = MakeSeq("ABA", "AB");
  s->path = CallocArray<int>(3);
  s->path[0] = 2;
  s->path[1] = 1;
  s->path[2] = 0;
  PathToLabels(m, s);
  EXPECT_EQ(s->predicted[0], 'Y');
  EXPECT_EQ(s->predicted[1], 'X');
  EXPECT_EQ(s->predicted[2], 0);
  EXPECT_EQ(s->predicted[3], 0);
  FreeSequence(s);
  FreeBuiltModel(m);
}

}  // namespace

// The table's numbers bypass printf; every digit must be printf's.
TEST(Posterior, TableValuesAsPrintfWritesThem) {
  std::mt19937_64 g(31);
  std::vector<double> xs = {
      0.0,         -0.0,     1.0,    0.5,         0.015625,           0.000005,
      0.000015,    0.000025, 1e-320, 9999.999995, 9999.99999,         10000.0,
      -3.25,       1e300,    -1e-9,  0.999995,    0.9999950000000001, std::numeric_limits<double>::infinity(),
      std::nan("")};
  // Exact ties at the fifth decimal: odd multiples of 1/200000 that are dyadic.
  for (int k = 1; k < 200; k += 2) xs.push_back(3125.0 * k / 200000.0);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < 200000; ++i) {
    const double x = u(g);
    xs.push_back(i % 3 == 0 ? x : i % 3 == 1 ? x * 20000.0 - 10000.0 : std::ldexp(x, -static_cast<int>(g() % 60)));
  }
  for (int i = 0; i < 20000; ++i) xs.push_back(static_cast<double>(g() % 100000000) / 100000.0 + 0.000005);
  char mine[330], want[330];
  for (double x : xs) {
    snprintf(want, sizeof want, "%10.5f", x);
    const int n = FormatTableValue(x, mine);
    ASSERT_STREQ(mine, want) << x;
    ASSERT_EQ(n, static_cast<int>(strlen(want)));
  }
}
