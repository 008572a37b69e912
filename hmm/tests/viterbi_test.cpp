#include "viterbi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "test_models.h"
#include "model.h"
#include "model_read.h"
#include "sequence.h"
#include "viterbi_common.h"

using namespace decode_test;

namespace {

std::string Fixed(double x) {
  char buf[512];
  snprintf(buf, sizeof buf, "%f", x);
  return buf;
}

std::vector<int> PathOf(const Sequence *s) { return std::vector<int>(s->path, s->path + s->length); }

// The cheapest path by enumeration, under the decoder's rules: the start
// column holds the begin state and its own null targets; a column is entered
// through emitting-group transitions, an emitting state pays its letter, and
// within a column emitting and null states move on through their null
// targets; the path ends in an end state after the last letter.
double BruteBestCost(Model *m, Sequence *seq, char restrict_to_labels = 0) {
  const int len = seq->length;
  constexpr double inf = std::numeric_limits<double>::infinity();
  std::vector<std::vector<int>> ctx(len);
  for (int t = 0; t < len; ++t) {
    const int *c = ContextIndex(reinterpret_cast<const char *>(seq->codes) + t, t, m->alphabet->K, m->max_order);
    ctx[t].assign(c, c + m->max_order + 1);
  }
  auto cost = [](double p) { return p > 9.86e-305 ? -std::log(p) : inf; };
  double best = inf;
  std::function<void(int, int, double)> in_column, arrive;
  in_column = [&](int t, int s, double c) {
    const State *st = m->state[s];
    if (t == len - 1 && st->end) best = std::min(best, c);
    if (st->type >= 0)
      for (int k = st->nemit; k < st->ntrans; ++k) in_column(t, st->target[k], c + cost(st->trans_prob[k]));
    if (t + 1 < len)
      for (int k = 0; k < st->nemit; ++k) arrive(t + 1, st->target[k], c + cost(st->trans_prob[k]));
  };
  arrive = [&](int t, int s, double c) {
    const State *st = m->state[s];
    const char lab = restrict_to_labels && seq->labels ? seq->labels[t] : 0;
    if (lab && st->label && st->label != lab) return;
    if (st->type > 0) c += cost(st->letter_prob[m->max_order == 0 ? ctx[t][0] : ctx[t][st->order]]);
    in_column(t, s, c);
  };
  const State *b = m->state[0];
  for (int k = 0; k < b->nemit; ++k) arrive(0, b->target[k], cost(b->trans_prob[k]));
  for (int k = b->nemit; k < b->ntrans; ++k) {
    const State *v = m->state[b->target[k]];
    const double c = cost(b->trans_prob[k]);
    for (int q = 0; q < v->nemit; ++q) arrive(0, v->target[q], c + cost(v->trans_prob[q]));
  }
  return best;
}

// Cost of a path of emitting states in a model without null states.
double PathCost(Model *m, Sequence *seq, const std::vector<int> &path) {
  double c = 0;
  int prev = 0;
  for (int t = 0; t < seq->length; ++t) {
    const State *p = m->state[prev];
    int k = 0;
    while (p->target[k] != path[t]) ++k;
    const int *ctx = ContextIndex(reinterpret_cast<const char *>(seq->codes) + t, t, m->alphabet->K, m->max_order);
    const State *s = m->state[path[t]];
    c += -std::log(p->trans_prob[k]) - std::log(s->letter_prob[m->max_order == 0 ? ctx[0] : ctx[s->order]]);
    prev = path[t];
  }
  return c;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// Hand-checked decodings of the small fixtures.
TEST(ViterbiDecode, FixtureCostsAndPaths) {
  {
    TestModel m("AB", M1Specs());
    TestSeq s("ABBA", "AB");
    const double c = ViterbiDecode(m, s, 0, 0);
    // 0.6*0.9 * 0.3*0.7 * 0.8*0.7 * 0.8*0.3 = 0.01524096; 6.035902 bits.
    EXPECT_EQ(Fixed(c), "4.183769");
    EXPECT_EQ(Fixed(c / std::log(2.0)), "6.035902");
    EXPECT_EQ(PathOf(s), (std::vector<int>{1, 2, 2, 2}));
  }
  {
    TestModel m("AB", M1Specs());
    TestSeq s("AB", "AB");
    EXPECT_EQ(Fixed(ViterbiDecode(m, s, 0, 0) * (1.0 / std::log(2.0))), "3.140507");
    EXPECT_EQ(PathOf(s), (std::vector<int>{1, 2}));
  }
}

TEST(ViterbiDecode, EqualCostsGoToTheLowestState) {
  TestModel m("AB", M5Specs());
  TestSeq s("AB", "AB");
  EXPECT_EQ(Fixed(ViterbiDecode(m, s, 0, 0)), "2.079442");  // -ln 0.125
  EXPECT_EQ(PathOf(s), (std::vector<int>{1, 1}));           // s1 (label Y), not s2
}

TEST(ViterbiDecode, NullStateInsideAColumnKeepsThePosition) {
  TestModel m("AB", M7Specs());
  TestSeq s("AB", "AB");
  const double c = ViterbiDecode(m, s, 0, 0);
  EXPECT_EQ(c, 0.0);
  EXPECT_FALSE(std::signbit(c));  // prints 0.000000, not -0.000000
  EXPECT_EQ(PathOf(s), (std::vector<int>{1, 3}));
}

TEST(ViterbiDecode, NoEndStateGivesImpossibleCostAndEmptyPath) {
  TestModel m("AB", M1Specs(0, 0));
  TestSeq s("AB", "AB");
  s.get()->path = static_cast<int *>(malloc(2 * sizeof(int)));
  s.get()->path[0] = 2;  // left over from another decoder
  s.get()->path[1] = 1;
  EXPECT_EQ(ViterbiDecode(m, s, 0, 0), 1e300);
  EXPECT_EQ(PathOf(s), (std::vector<int>{0, 0}));
  EXPECT_EQ(ViterbiDecodePlain(m, s, 0, 0), 1e300);
  EXPECT_EQ(PathOf(s), (std::vector<int>{0, 0}));
}

TEST(ViterbiDecode, RestrictAndStartAnywhere) {
  TestModel m("AB", M1Specs());
  {
    TestSeq s("AB", "AB", "YY");
    EXPECT_EQ(Fixed(ViterbiDecode(m, s, 0, 1)), Fixed(-std::log(0.4 * 0.3 * 0.8 * 0.7)));
    EXPECT_EQ(PathOf(s), (std::vector<int>{2, 2}));
  }
  {
    // Starting at position 1 in s2 (0.4 * 0.7) beats every full path.
    TestSeq s("AB", "AB");
    EXPECT_EQ(Fixed(ViterbiDecode(m, s, 1, 0)), Fixed(-std::log(0.4 * 0.7)));
    EXPECT_EQ(PathOf(s), (std::vector<int>{0, 2}));
  }
}

TEST(ViterbiDecode, RebuildsCostTablesWhenTheyAreNotLogProbabilities) {
  TestModel m("AB", M1Specs());
  TestSeq s("ABBA", "AB");
  const double before = ViterbiDecode(m, s, 0, 0);
  SequenceSet *set = ChooseSubseqs(m, s, 0, 1, nullptr, 1e6);
  EXPECT_EQ(m.get()->log_mark, -1);
  FreeSequenceSet(set);
  EXPECT_EQ(ViterbiDecode(m, s, 0, 0), before);
  EXPECT_EQ(Fixed(before), "4.183769");
  // New probabilities with the mark cleared: the next decoding rebuilds.
  m.get()->state[1]->letter_prob[0] = 0.5;
  m.get()->state[1]->letter_prob[1] = 0.5;
  m.get()->log_mark = 0;
  EXPECT_NE(ViterbiDecode(m, s, 0, 0), before);
}

TEST(ViterbiDecode, EmptySequenceIsImpossible) {
  TestModel m("AB", M1Specs());
  Sequence *s = NewSequence(0);
  EXPECT_EQ(ViterbiDecode(m, s, 0, 0), 1e300);
  FreeSequence(s);
}

// The fast pass against the column step on the model records, bit for bit:
// the vector step, the step without vector instructions and the kept-column
// traceback at several intervals. Random models with null states, order-1
// letters, unlabelled states, states that neither emit nor are null,
// restriction and start-anywhere; the second set has larger models (several
// groups of four, padding slots, uneven numbers of incoming transitions),
// longer records and equal probabilities in most states, so that costs tie
// between sources, between end states and between whole paths.
TEST(ViterbiDecode, FastAndCheckpointedAgreeWithTheColumnStep) {
  struct Set {
    unsigned seed;
    int rounds, min_states, state_range, min_len, len_range;
    bool ties;
  };
  for (const Set &set : {Set{7, 400, 2, 6, 1, 9, false}, Set{23, 60, 5, 23, 20, 300, true}}) {
    std::mt19937 rng(set.seed);
    for (int round = 0; round < set.rounds; ++round) {
      RandomSpec r;
      r.states = set.min_states + round % set.state_range;
      r.nulls = round % 2 == 1;
      r.order1 = round % 3 == 2;
      r.unlabelled = round % 5 == 0;
      std::vector<StateSpec> specs = RandomSpecs(rng, r);
      if (round % 7 == 3 && specs.size() > 2) {
        specs[1].type = -1;  // receives from the previous column only
        specs[1].letters.clear();
        specs[1].order = 0;
      }
      if (set.ties)
        for (size_t i = 0; i < specs.size(); ++i) {
          if (rng() % 4 == 0) continue;
          for (auto &t : specs[i].trans) t.second = 1.0 / static_cast<double>(specs[i].trans.size());
          for (double &p : specs[i].letters) p = 0.5;
        }
      // "N" is a wildcard: its positions use the none entries.
      TestModel m("ABN", specs, 2);
      const int len = set.min_len + static_cast<int>(rng() % set.len_range);
      std::string letters = RandomLetters(rng, len);
      if (round % 6 == 5) letters[rng() % len] = 'N';
      std::string labels;
      for (int t = 0; t < len; ++t) labels += "XY0"[rng() % 3];
      for (char &c : labels)
        if (c == '0') c = 0;
      const int anywhere = round % 4 == 1, restrict_labels = round % 3 == 0;
      auto decode = [&](auto how, std::vector<int> &path) {
        TestSeq s(letters.c_str(), "ABN");
        s.get()->labels = static_cast<char *>(calloc(len + 1, 1));
        std::memcpy(s.get()->labels, labels.data(), len);
        const double c = how(s.get());
        path = PathOf(s);
        return c;
      };
      std::vector<int> want, got;
      const double plain =
          decode([&](Sequence *s) { return ViterbiDecodePlain(m, s, anywhere, restrict_labels); }, want);
      for (bool scalar : {false, true}) {
        viterbi_detail::UseScalarStep(scalar);
        const std::string where =
            "seed " + std::to_string(set.seed) + " round " + std::to_string(round) + (scalar ? " scalar" : " vector");
        const double fast = decode([&](Sequence *s) { return ViterbiDecode(m, s, anywhere, restrict_labels); }, got);
        EXPECT_TRUE(SameBits(fast, plain)) << where << ": " << fast << " vs " << plain;
        EXPECT_EQ(got, want) << where;
        for (int interval : {1, 2, 3, 7, 64, len - 1, len, len + 5}) {
          const double kept = decode(
              [&](Sequence *s) { return ViterbiDecodeCheckpointed(m, s, anywhere, restrict_labels, interval); }, got);
          EXPECT_TRUE(SameBits(kept, plain)) << where << " interval " << interval;
          EXPECT_EQ(got, want) << where << " interval " << interval;
        }
      }
      viterbi_detail::UseScalarStep(false);
      if (HasFailure()) return;
    }
  }
}

// A model the fast layout refuses (an emitting state with a null transition
// back to begin) goes through the column step, with kept columns too.
TEST(ViterbiDecode, ModelOutsideTheFastLayoutKeepsColumnsThroughTheColumnStep) {
  std::mt19937 rng(5);
  for (int round = 0; round < 20; ++round) {
    RandomSpec r;
    r.states = 3 + round % 5;
    r.nulls = true;
    std::vector<StateSpec> specs = RandomSpecs(rng, r);
    specs[1].type = 1;
    specs[1].letters = {0.3, 0.7};
    specs[1].trans.push_back({0, 0.2});
    specs.back().type = 0;  // a null state, so begin's transitions sort after the emitting ones
    specs.back().letters.clear();
    specs.back().order = 0;
    TestModel m("AB", specs);
    const int len = 10 + round * 7;
    const std::string letters = RandomLetters(rng, len);
    TestSeq a(letters.c_str(), "AB"), b(letters.c_str(), "AB");
    const double plain = ViterbiDecodePlain(m, a, round % 2, 0);
    for (int interval : {1, 4, len}) {
      const double kept = ViterbiDecodeCheckpointed(m, b, round % 2, 0, interval);
      EXPECT_TRUE(SameBits(kept, plain)) << "round " << round << " interval " << interval;
      EXPECT_EQ(PathOf(b), PathOf(a)) << "round " << round << " interval " << interval;
    }
  }
}

// The decoded cost is the cheapest path found by enumeration.
TEST(ViterbiDecode, MatchesTheBestSinglePathByEnumeration) {
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    RandomSpec r;
    r.states = 2 + round % 3;
    r.nulls = round % 2 == 1;
    r.order1 = round % 4 == 3;
    TestModel m("AB", RandomSpecs(rng, r));
    const int len = 1 + round % 6;
    TestSeq s(RandomLetters(rng, len).c_str(), "AB");
    const double brute = BruteBestCost(m, s);
    const double c = ViterbiDecode(m, s, 0, 0);
    if (std::isinf(brute)) {
      EXPECT_EQ(c, 1e300) << "round " << round;
      continue;
    }
    ASSERT_NEAR(c, brute, 1e-9) << "round " << round;
    if (!r.nulls) {
      EXPECT_NEAR(PathCost(m, s, PathOf(s)), c, 1e-9) << "round " << round;
    }
  }
}

TEST(ViterbiStep, TraceRowAndBestEndState) {
  TestModel m("AB", M1Specs());
  ViterbiDecode(m, TestSeq("A", "AB"), 0, 0);  // builds the cost tables
  double prev[3] = {0.0, 1e300, 1e300};
  double next[3] = {1e300, -1, -1};
  int trace[4] = {-1, -1, -1, 7};
  const int ctx[1] = {0};  // letter A
  const double best = ViterbiStep(m, ctx, next, prev, trace, 0);
  EXPECT_EQ(next[1], -std::log(0.6) + -std::log(0.9));
  EXPECT_EQ(next[2], -std::log(0.4) + -std::log(0.3));
  EXPECT_EQ(trace[1], 0);
  EXPECT_EQ(trace[2], 0);
  EXPECT_EQ(trace[3], 1);
  EXPECT_EQ(best, next[1]);
  // A label restriction keeps the other label's emitting targets out.
  const double restricted = ViterbiStep(m, ctx, next, prev, trace, 'Y');
  EXPECT_EQ(next[1], 1e300 + -std::log(0.9));
  EXPECT_EQ(trace[3], 2);
  EXPECT_EQ(restricted, next[2]);
}

// Models read from their files: the reader's state numbers and target order.
TEST(ViterbiDecode, ModelsReadFromFiles) {
  struct Case {
    const char *file, *letters, *cost, *labels;
  } cases[] = {
      {"m1.hmm", "ABBA", "4.183769", "XYYY"},
      {"m1.hmm", "AB", "2.176834", "XY"},
      {"m7.hmm", "AB", "0.000000", "XY"},
  };
  for (const Case &c : cases) {
    Model *m = ReadModel((std::string(HMM_TEST_DATA) + "/decode/" + c.file).c_str(), 1);
    ASSERT_NE(m, nullptr);
    Sequence *s = StringToSequence(c.letters, m->alphabet->letters);
    const double cost = ViterbiDecode(m, s, 0, 0);
    EXPECT_EQ(Fixed(cost), c.cost) << c.file << " " << c.letters;
    std::string labels;
    for (int t = 0; t < s->length; ++t) labels += m->state[s->path[t]]->label;
    EXPECT_EQ(labels, c.labels) << c.file << " " << c.letters;
    EXPECT_EQ(ViterbiDecodePlain(m, s, 0, 0), cost);
    FreeSequence(s);
    Alphabet *a = m->alphabet;
    FreeModel(m);
    FreeAlphabet(a);
  }
}

// Stretches.
TEST(ChooseSubseqs, ThresholdBelowEveryCostGivesAnEmptySet) {
  TestModel m("AB", M1Specs());
  TestSeq s("ABBAAB", "AB");
  SequenceSet *set = ChooseSubseqs(m, s, 0, 1, nullptr, -1e300);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->count, 0);
  FreeSequenceSet(set);
}

TEST(ChooseSubseqs, OneLetterLogOddsCost) {
  TestModel m("AB", M1Specs());
  TestSeq s("A", "AB");
  SequenceSet *set = ChooseSubseqs(m, s, 1, 1, nullptr, 1e6);
  ASSERT_EQ(set->count, 1);
  // From begin into s1 (0.6), letter A at 0.9 against a uniform 0.5.
  EXPECT_EQ(Fixed(set->costs[0]), Fixed(-std::log(0.6) - std::log(0.9 / 0.5)));
  EXPECT_EQ(set->starts[0], 0);
  EXPECT_EQ(set->ends[0], 0);
  EXPECT_STREQ(set->seqs[0]->predicted, "X");
  FreeSequenceSet(set);
}

TEST(ChooseSubseqs, EachCallUsesItsOwnBackground) {
  TestModel m("AB", M1Specs());
  TestSeq s("A", "AB");
  const double skewed[2] = {0.9, 0.1};
  SequenceSet *first = ChooseSubseqs(m, s, 0, 1, skewed, 1e6);
  SequenceSet *second = ChooseSubseqs(m, s, 0, 1, nullptr, 1e6);
  ASSERT_EQ(first->count, 1);
  ASSERT_EQ(second->count, 1);
  EXPECT_EQ(Fixed(first->costs[0]), Fixed(-std::log(0.6) - std::log(0.9 / 0.9)));
  EXPECT_EQ(Fixed(second->costs[0]), Fixed(-std::log(0.6) - std::log(0.9 / 0.5)));
  FreeSequenceSet(first);
  FreeSequenceSet(second);
}

TEST(ChooseSubseqs, WidthOneChoosesEveryPositionBestFirst) {
  TestModel m("AB", M1Specs());
  TestSeq s("ABBAAB", "AB", "XYYXXY");
  SequenceSet *set = ChooseSubseqs(m, s, 1, 1, nullptr, 1e6);
  ASSERT_EQ(set->count, 6);
  std::set<int> ends;
  for (int k = 0; k < set->count; ++k) {
    const Sequence *mem = set->seqs[k];
    ends.insert(set->ends[k]);
    if (k > 0) {
      EXPECT_LE(set->costs[k - 1], set->costs[k]);
    }
    EXPECT_EQ(set->ends[k] - set->starts[k] + 1, mem->length);
    EXPECT_EQ(mem->codes, s.get()->codes + set->starts[k]);
    EXPECT_EQ(mem->labels, s.get()->labels + set->starts[k]);
    EXPECT_EQ(mem->id, s.get()->id);
    ASSERT_NE(mem->predicted, nullptr);
    EXPECT_EQ(static_cast<int>(strlen(mem->predicted)), mem->length);
  }
  EXPECT_EQ(ends.size(), 6u);
  EXPECT_EQ(s.get()->path, nullptr);
  EXPECT_EQ(s.get()->predicted, nullptr);
  FreeSequenceSet(set);
  // The parent still owns intact identity, letters and labels.
  EXPECT_STREQ(s.get()->id, "s1");
  EXPECT_EQ(s.get()->codes[5], 1);
  EXPECT_STREQ(s.get()->labels, "XYYXXY");
}

TEST(ChooseSubseqs, ChosenEndsAreAtLeastTheWidthApart) {
  TestModel m("AB", M1Specs());
  TestSeq s("ABBAABABBBAAAB", "AB");
  SequenceSet *set = ChooseSubseqs(m, s, 0, 3, nullptr, 1e6);
  ASSERT_GT(set->count, 1);
  for (int a = 0; a < set->count; ++a)
    for (int b = a + 1; b < set->count; ++b) EXPECT_GE(std::abs(set->ends[a] - set->ends[b]), 3);
  FreeSequenceSet(set);
}

TEST(ChooseSubseqs, NoPathMeansNoStretch) {
  TestModel m("AB", M1Specs(0, 0));
  TestSeq s("ABBA", "AB");
  SequenceSet *set = ChooseSubseqs(m, s, 1, 1, nullptr, 2e300);
  EXPECT_EQ(set->count, 0);
  FreeSequenceSet(set);
}
