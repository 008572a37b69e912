#include "nbest.h"
#include "nbest_plain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "test_models.h"
#include "forward.h"
#include "model.h"
#include "model_read.h"
#include "sequence.h"

using namespace decode_test;

namespace {

const double kBits = 1.0 / std::log(2.0);

std::string Fixed(double x) {
  char buf[512];
  snprintf(buf, sizeof buf, "%f", x);
  return buf;
}

std::string Segments(const Hypothesis *h, const Sequence *s) {
  char *buf = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&buf, &size);
  PrintNbestSegments(h, s, ", ", f);
  fclose(f);
  std::string out(buf, size);
  free(buf);
  return out;
}

std::vector<const Hypothesis *> ListOf(const Hypothesis *list) {
  std::vector<const Hypothesis *> v;
  for (const Hypothesis *h = list; h; h = h->next) v.push_back(h);
  return v;
}

// One row per hypothesis: score in bits, its segments, its position labels.
struct Row {
  std::string bits, segments, labels;
};

std::vector<Row> Decode(Model *m, Sequence *s, int N, int keep, int restrict_labels = 0) {
  Hypothesis *list = NbestDecode(m, s, keep, restrict_labels);
  NbestLabels(list, s, N);
  std::vector<Row> rows;
  int j = 0;
  for (Hypothesis *h = list; h && j < N; h = h->next, ++j)
    rows.push_back({Fixed(h->score * kBits), Segments(h, s), std::string(h->pos_labels)});
  FreeNbest(list);
  return rows;
}

// A model read from a file, with the alphabet it owns.
void FreeReadModel(Model *m) {
  Alphabet *a = m->alphabet;
  FreeModel(m);
  FreeAlphabet(a);
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// -ln P of every labelling with P > 0, by summing over all state paths of a
// model whose states all emit and carry labels.
std::map<std::string, double> BruteLabellings(Model *m, Sequence *seq) {
  const int len = seq->length;
  std::map<std::string, double> prob;
  std::string lab(len, ' ');
  std::function<void(int, int, double)> walk = [&](int t, int from, double p) {
    const State *st = m->state[from];
    for (int k = 0; k < st->nemit; ++k) {
      const State *to = m->state[st->target[k]];
      const int *ctx = ContextIndex(reinterpret_cast<const char *>(seq->codes) + t, t, m->alphabet->K, m->max_order);
      const double q = p * st->trans_prob[k] * to->letter_prob[m->max_order == 0 ? ctx[0] : ctx[to->order]];
      if (!(q > 0)) continue;
      lab[t] = to->label;
      if (t == len - 1) {
        if (to->end) prob[lab] += q;
      } else {
        walk(t + 1, st->target[k], q);
      }
    }
  };
  walk(0, 0, 1.0);
  std::map<std::string, double> cost;
  for (auto &[l, p] : prob) cost[l] = -std::log(p);
  return cost;
}

void ExpectSameLists(const Hypothesis *a, const Hypothesis *b, int round) {
  std::vector<const Hypothesis *> x = ListOf(a), y = ListOf(b);
  ASSERT_EQ(x.size(), y.size()) << "round " << round;
  for (size_t k = 0; k < x.size(); ++k) {
    ASSERT_TRUE(SameBits(x[k]->score, y[k]->score)) << "round " << round << " hyp " << k;
    ASSERT_TRUE(SameBits(x[k]->last_scale, y[k]->last_scale)) << "round " << round << " hyp " << k;
    ASSERT_EQ(x[k]->nseg, y[k]->nseg) << "round " << round;
    int count = 0;
    for (const HypSegment *p = x[k]->seg, *q = y[k]->seg; p || q; p = p->prev, q = q->prev, ++count) {
      ASSERT_TRUE(p && q) << "round " << round;
      ASSERT_EQ(p->label, q->label);
      ASSERT_EQ(p->start, q->start);
      ASSERT_TRUE(SameBits(p->score, q->score));
    }
    ASSERT_EQ(count, x[k]->nseg);
  }
}

}  // namespace

TEST(NbestDecode, KeepingTwoPerStateFindsAllFourLabellings) {
  TestModel m("AB", M1Specs());
  TestSeq s("AB", "AB");
  std::vector<Row> rows = Decode(m, s, 4, 2);
  ASSERT_EQ(rows.size(), 4u);
  const char *bits[] = {"3.140507", "3.895395", "4.725470", "8.702750"};
  const char *segs[] = {"X 1 1, Y 2 2\n", "Y 1 2\n", "X 1 2\n", "Y 1 1, X 2 2\n"};
  const char *labs[] = {"XY", "YY", "XX", "YX"};
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(rows[j].bits, bits[j]) << j;
    EXPECT_EQ(rows[j].segments, segs[j]) << j;
    EXPECT_EQ(rows[j].labels, labs[j]) << j;
  }
}

TEST(NbestDecode, KeepingOnePerStateDropsTheLosers) {
  TestModel m("AB", M1Specs());
  {
    TestSeq s("AB", "AB");
    std::vector<Row> rows = Decode(m, s, 4, 1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].bits, "3.140507");
    EXPECT_EQ(rows[0].segments, "X 1 1, Y 2 2\n");
    EXPECT_EQ(rows[1].bits, "4.725470");
    EXPECT_EQ(rows[1].segments, "X 1 2\n");
  }
  {
    TestSeq s("ABBA", "AB");
    std::vector<Row> rows = Decode(m, s, 2, 1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].bits, "6.035902");
    EXPECT_EQ(rows[0].segments, "X 1 1, Y 2 4\n");
    EXPECT_EQ(rows[1].bits, "6.450940");
    EXPECT_EQ(rows[1].segments, "X 1 1, Y 2 3, X 4 4\n");
  }
}

TEST(NbestDecode, ScoreLeavesOutTheStartColumnSum) {
  // Begin reaches s1 directly and through a null state: the start column
  // sums to 1.5, which the forward score counts and N-best does not.
  TestModel m("AB", M2Specs());
  TestSeq s("A", "AB");
  std::vector<Row> rows = Decode(m, s, 1, 1);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].bits, "1.584963");  // log2 3, not the 1.000000 of the forward pass
}

TEST(NbestDecode, ReadLabelsRestrictTheHypotheses) {
  TestModel m("AB", M1Specs());
  TestSeq s("AB", "AB", "XX");
  std::vector<Row> rows = Decode(m, s, 3, 3, 1);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].bits, "4.725470");
  EXPECT_EQ(rows[0].segments, "X 1 2\n");
  EXPECT_EQ(rows[0].labels, "XX");
}

TEST(NbestDecode, OnlyEndStatesCountAtTheLastPosition) {
  TestModel m("AB", M1Specs(1, 0));
  TestSeq s("AB", "AB");
  std::vector<Row> rows = Decode(m, s, 4, 2);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].segments, "X 1 2\n");
  EXPECT_EQ(rows[1].segments, "Y 1 1, X 2 2\n");
}

TEST(NbestDecode, EqualScoresKeepListOrder) {
  TestModel m("AB", M5Specs());
  TestSeq s("AB", "AB");
  for (int run = 0; run < 2; ++run) {
    Hypothesis *list = NbestDecode(m, s, 2, 0);
    std::vector<const Hypothesis *> v = ListOf(list);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0]->score, v[1]->score);
    EXPECT_EQ(Segments(v[0], s), "Y 1 2\n");  // branched first, at the lower state
    EXPECT_EQ(Segments(v[1], s), "X 1 2\n");
    FreeNbest(list);
  }
}

// Models read from their files: the reader's state numbers and target order.
TEST(NbestDecode, ModelsReadFromFiles) {
  struct Case {
    const char *file, *letters;
    int keep;
    std::vector<std::string> bits, segments;
  } cases[] = {
      {"m1.hmm",
       "AB",
       2,
       {"3.140507", "3.895395", "4.725470", "8.702750"},
       {"X 1 1, Y 2 2\n", "Y 1 2\n", "X 1 2\n", "Y 1 1, X 2 2\n"}},
      {"m2.hmm", "A", 1, {"1.584963"}, {"X 1 1\n"}},
      // The unlabelled null state keeps the initial hypothesis alive through
      // the first letter; it and the X branch both reach s2 with score 0 (the
      // X branch's first sum counts s1 and n1 alike: 2, cost -ln 2).
      {"m7.hmm", "AB", 3, {"0.000000", "0.000000"}, {"Y 2 2\n", "X 1 1, Y 2 2\n"}},
  };
  for (const Case &c : cases) {
    Model *m = ReadModel((std::string(HMM_TEST_DATA) + "/decode/" + c.file).c_str(), 1);
    ASSERT_NE(m, nullptr);
    Sequence *s = StringToSequence(c.letters, m->alphabet->letters);
    std::vector<Row> rows = Decode(m, s, 10, c.keep);
    ASSERT_EQ(rows.size(), c.bits.size()) << c.file;
    for (size_t j = 0; j < rows.size(); ++j) {
      EXPECT_EQ(rows[j].bits, c.bits[j]) << c.file << " " << j;
      EXPECT_EQ(rows[j].segments, c.segments[j]) << c.file << " " << j;
    }
    Hypothesis *fast = NbestDecode(m, s, c.keep, 0);
    Hypothesis *plain = NbestDecodePlain(m, s, c.keep, 0);
    ExpectSameLists(fast, plain, 0);
    FreeNbest(fast);
    FreeNbest(plain);
    FreeSequence(s);
    FreeReadModel(m);
  }
}

TEST(NbestDecode, NothingToKeepGivesAnEmptyList) {
  TestModel m("AB", M1Specs());
  TestSeq s("AB", "AB");
  EXPECT_EQ(NbestDecode(m, s, 0, 0), nullptr);
  EXPECT_EQ(NbestDecode(m, s, -1, 0), nullptr);
  EXPECT_EQ(NbestDecodePruned(m, s, 0, 0, 0), nullptr);
  // No end state: no hypothesis survives the last position.
  TestModel none("AB", M1Specs(0, 0));
  EXPECT_EQ(NbestDecode(none, s, 3, 0), nullptr);
}

TEST(NbestStep, KeepingNoneEmptiesTheList) {
  TestModel m("AB", M1Specs());
  Hypothesis *h = NewHyp(3, 0);
  h->nseg = 1;
  h->seg = PushSegment(nullptr, 0, 0);
  h->forward[1] = 0.5;
  EXPECT_EQ(NbestStep(h, 0, m, 0, 0, 0), nullptr);
}

TEST(NbestDecodePruned, ThresholdDropsHypothesesFarBehindTheBest) {
  TestModel m("AB", M1Specs());
  TestSeq s("AB", "AB");
  Hypothesis *all = NbestDecodePruned(m, s, 2, 0, 0);
  EXPECT_EQ(ListOf(all).size(), 4u);
  Hypothesis *list = NbestDecode(m, s, 2, 0);
  ExpectSameLists(all, list, 0);
  FreeNbest(list);
  FreeNbest(all);
  // 0.5 nats: Y trails X by ln(0.54/0.12) = 1.50 after the first letter, and
  // XX trails XY by ln(0.21/0.07) = 1.10 after the last.
  Hypothesis *near = NbestDecodePruned(m, s, 2, 0, 0.5);
  std::vector<const Hypothesis *> v = ListOf(near);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(Segments(v[0], s), "X 1 1, Y 2 2\n");
  FreeNbest(near);
}

TEST(NbestLabels, PositionLabelsOfTheFirstHypotheses) {
  TestModel m("AB", M1Specs());
  TestSeq s("ABBA", "AB");
  Hypothesis *list = NbestDecode(m, s, 3, 0);
  NbestLabels(list, s, 2);
  std::vector<const Hypothesis *> v = ListOf(list);
  ASSERT_GE(v.size(), 3u);
  EXPECT_STREQ(v[0]->pos_labels, "XYYY");
  EXPECT_NE(v[1]->pos_labels, nullptr);
  EXPECT_EQ(v[2]->pos_labels, nullptr);
  FreeNbest(list);
}

TEST(NbestPrint, SegmentsAndScoreLines) {
  Sequence *s = NewSequence(10);
  Hypothesis h{};
  HypSegment *first = PushSegment(nullptr, 0, 0);
  HypSegment *a = PushSegment(first, 'A', 3);
  h.seg = PushSegment(a, 'B', 7);
  h.nseg = 3;
  EXPECT_EQ(Segments(&h, s), "A 4 7, B 8 10\n");
  Hypothesis initial{};
  initial.seg = first;
  initial.nseg = 1;
  EXPECT_EQ(Segments(&initial, s), "\n");
  ReleaseSegments(a);
  ReleaseSegments(h.seg);  // frees B, then A
  ReleaseSegments(initial.seg);
  FreeSequence(s);

  testing::internal::CaptureStdout();
  const double p = PrintNbestScoreLine(5, 5, 0);
  const double far = PrintNbestScoreLine(705, 5, 0);
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "      5.00 100.000  0.000\n    705.00  0.000  0.000\n");
  EXPECT_EQ(p, 100);
  EXPECT_EQ(far, 0);
}

TEST(NbestPrint, ProbabilityTableAndDebugLines) {
  Hypothesis a{}, b{};
  HypSegment *first = PushSegment(nullptr, 0, 0);
  a.seg = PushSegment(first, 'X', 0), a.nseg = 2, a.score = std::log(2.0);
  b.seg = PushSegment(PushSegment(first, 'Y', 0), 'X', 1), b.nseg = 3, b.score = std::log(4.0), b.hits = 2;
  ReleaseSegments(first);
  ReleaseSegments(b.seg->prev);  // both now held through a and b alone
  a.next = &b;
  testing::internal::CaptureStdout();
  PrintNbestProbs(&a, 0);
  a.branch = &b;
  a.next = nullptr;
  PrintHypBranches(&a);
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "FB         0.00 100.000 100.000\n"
            ";    1       0.69 50.000  0.000\n"
            ";    2       1.39 25.000 50.000\n"
            "Hyp 1 Score 0.693147 length 2 active: 0 Labels: 0># 0>X\n"
            "Hyp 1 Branch 1 Score 1.386294 length 3 active: 2 Labels: 0># 0>Y 1>X\n");
  ReleaseSegments(a.seg);
  ReleaseSegments(b.seg);
}

// The flat forward step gives the same list as ForwardStepList, bit for bit.
TEST(NbestDecode, AgreesBitForBitWithTheForwardStepList) {
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    RandomSpec r;
    r.states = 2 + round % 5;
    r.nulls = round % 2 == 1;
    r.order1 = round % 3 == 2;
    r.unlabelled = round % 4 == 0;
    TestModel m("ABN", RandomSpecs(rng, r), 2);  // "N" a wildcard
    const int len = 1 + round % 8;
    std::string letters = RandomLetters(rng, len);
    if (round % 6 == 5) letters[rng() % len] = 'N';
    TestSeq s(letters.c_str(), "ABN");
    std::string labels;
    for (int t = 0; t < len; ++t) labels += "XY"[rng() % 2];
    s.get()->labels = strdup(labels.c_str());
    // Room for every hypothesis, now and then: the fast decoding then sorts
    // each table once where the plain one inserts.
    const int keep = round % 7 == 6 ? 2147483647 : 1 + round % 3, restrict_labels = round % 5 == 1;
    Hypothesis *fast = NbestDecode(m, s, keep, restrict_labels);
    Hypothesis *plain = NbestDecodePlain(m, s, keep, restrict_labels);
    ExpectSameLists(fast, plain, round);
    FreeNbest(fast);
    FreeNbest(plain);
  }
}

// With room for every hypothesis, the list is every labelling of non-zero
// probability with its -ln probability summed over all paths.
TEST(NbestDecode, MatchesLabellingProbabilitiesByEnumeration) {
  std::mt19937 rng(3);
  for (int round = 0; round < 200; ++round) {
    RandomSpec r;
    r.states = 2 + round % 3;
    r.order1 = round % 3 == 1;
    TestModel m("AB", RandomSpecs(rng, r));
    const int len = 1 + round % 5;
    TestSeq s(RandomLetters(rng, len).c_str(), "AB");
    std::map<std::string, double> brute = BruteLabellings(m, s);
    Hypothesis *list = NbestDecode(m, s, 1000, 0);
    NbestLabels(list, s, 1 << 30);
    std::vector<const Hypothesis *> v = ListOf(list);
    ASSERT_EQ(v.size(), brute.size()) << "round " << round;
    for (size_t k = 0; k < v.size(); ++k) {
      auto it = brute.find(v[k]->pos_labels);
      ASSERT_NE(it, brute.end()) << "round " << round << " " << v[k]->pos_labels;
      EXPECT_NEAR(v[k]->score, it->second, 1e-9) << "round " << round;
      if (k > 0) {
        EXPECT_LE(v[k - 1]->score, v[k]->score);
      }
    }
    FreeNbest(list);
  }
}

namespace {

// A model like the workload's, small: states of three labels (a few
// unlabelled), each with a handful of random transitions. With ties, every
// probability is 1/2 or 1/4 and every letter 1/2, so that many hypotheses
// reach a state with exactly the same cost and the order of the list decides.
std::vector<StateSpec> WideSpecs(std::mt19937 &rng, int states, bool ties, bool nulls) {
  std::uniform_real_distribution<double> u(0.05, 1.0);
  const int n = states + 1;
  std::vector<StateSpec> specs(n);
  for (int i = 1; i < n; ++i) {
    StateSpec &s = specs[i];
    s.type = nulls && i > 1 && rng() % 5 == 0 ? 0 : 1;
    s.label = rng() % 8 == 0 ? 0 : "XYZ"[rng() % 3];
    s.end = rng() % 4 != 0;
    if (s.type == 1) {
      const double a = ties ? 0.5 : u(rng);
      s.letters = {a, 1.0 - a};
    }
  }
  for (int i = 0; i < n; ++i) {
    const int k = ties ? (rng() % 2 ? 2 : 4) : 2 + static_cast<int>(rng() % 4);
    std::vector<int> to;
    while (static_cast<int>(to.size()) < std::min(k, states)) {
      const int j = 1 + static_cast<int>(rng() % states);
      // Null targets only later in state order, as a completed model has them.
      if (specs[j].type == 0 && (j <= i || specs[i].type == 0)) continue;
      if (std::find(to.begin(), to.end(), j) == to.end()) to.push_back(j);
      if (to.size() > 40) break;
    }
    if (to.empty()) to.push_back(1);
    double sum = 0;
    std::vector<double> p;
    for (size_t a = 0; a < to.size(); ++a) p.push_back(ties ? 1.0 : u(rng)), sum += p.back();
    for (size_t a = 0; a < to.size(); ++a) specs[i].trans.push_back({to[a], p[a] / sum});
  }
  return specs;
}

}  // namespace

// Records of a few hundred letters fill the tables, so that the gate, the
// ranking best score first and the costs worked out only when needed all
// take part; the list must still be the plain decoding's, bit for bit,
// ties, read labels and a kept number above the printed one included.
TEST(NbestDecode, AgreesBitForBitOnLongerRecords) {
  std::mt19937 rng(11);
  for (int round = 0; round < 60; ++round) {
    // Room for every hypothesis only in small models on short records: the
    // plain decoding inserts each of them into every state's table.
    const bool ties = round % 3 == 0, nulls = round % 4 == 3, all = round % 10 == 9;
    TestModel m("AB", WideSpecs(rng, all ? 5 : 6 + round % 20, ties, nulls));
    const int len = all ? 14 : 50 + static_cast<int>(rng() % 250);
    TestSeq s(RandomLetters(rng, len).c_str(), "AB");
    std::string labels;
    for (int t = 0; t < len; ++t) labels += "XYZ"[rng() % 3];
    s.get()->labels = strdup(labels.c_str());
    const int keep = all ? 1000 : 1 + round % 6, restrict_labels = round % 5 == 2;
    Hypothesis *plain = NbestDecodePlain(m, s, keep, restrict_labels);
    // Without the machine's vector instructions too (where it has them).
    const bool vectors = DecodeVectors();
    SetDecodeVectors(false);
    Hypothesis *scalar = NbestDecode(m, s, keep, restrict_labels);
    SetDecodeVectors(vectors);
    ExpectSameLists(scalar, plain, round);
    FreeNbest(scalar);
    Hypothesis *fast = NbestDecode(m, s, keep, restrict_labels);
    ExpectSameLists(fast, plain, round);
    // The labels the driver prints for the first hypotheses.
    NbestLabels(fast, s, 3);
    NbestLabels(plain, s, 3);
    for (const Hypothesis *a = fast, *b = plain; a && b && a->pos_labels; a = a->next, b = b->next)
      EXPECT_STREQ(a->pos_labels, b->pos_labels) << "round " << round;
    FreeNbest(fast);
    FreeNbest(plain);
  }
}

// A hypothesis updates its last segment's score while its score is negative;
// a branch made from it before keeps the score it saw (m7.hmm: a sum of 2).
TEST(NbestSegments, SharedSegmentKeepsTheScoreItsBranchSaw) {
  Model *m = ReadModel((std::string(HMM_TEST_DATA) + "/decode/m7.hmm").c_str(), 1);
  ASSERT_NE(m, nullptr);
  Sequence *s = StringToSequence("AB", m->alphabet->letters);
  Hypothesis *fast = NbestDecode(m, s, 3, 0);
  Hypothesis *plain = NbestDecodePlain(m, s, 3, 0);
  ExpectSameLists(fast, plain, 0);
  int branched_first = 0;
  for (const Hypothesis *h = fast; h; h = h->next) {
    std::vector<const HypSegment *> seg(static_cast<size_t>(h->nseg));
    SegmentsInOrder(h, seg.data());
    // Branched from the initial hypothesis at the first letter, before that
    // one's first score: the initial segment's score as the branch copied it.
    if (h->nseg > 1 && seg[1]->start == 0) {
      EXPECT_EQ(seg[0]->score, -1.0);
      ++branched_first;
    } else {
      EXPECT_NE(seg[0]->score, -1.0);
    }
  }
  EXPECT_GT(branched_first, 0);
  FreeNbest(fast);
  FreeNbest(plain);
  FreeSequence(s);
  FreeReadModel(m);
}

TEST(NbestSegments, BranchesShareAndLongHistoriesFreeWithoutRecursion) {
  HypSegment *root = PushSegment(nullptr, 0, 0);
  HypSegment *a = PushSegment(root, 'A', 1), *b = PushSegment(root, 'B', 1);
  EXPECT_EQ(root->users, 3);
  ReleaseSegments(root);
  ReleaseSegments(a);
  EXPECT_EQ(root->users, 1);  // still held by b
  EXPECT_EQ(b->prev, root);
  // Two million segments, each the only user of the one before: freeing them
  // one call deep would overflow the stack.
  HypSegment *last = b;
  for (int k = 0; k < 2000000; ++k) {
    HypSegment *next = PushSegment(last, "XY"[k % 2], k + 2);
    ReleaseSegments(last);
    last = next;
  }
  ReleaseSegments(last);
}
