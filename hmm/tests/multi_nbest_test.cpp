// Multi-sequence N-best decoding, against brute force over state paths.
#include "multi_nbest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "forward.h"
#include "test_models.h"
#include "model.h"
#include "nbest.h"
#include "sequence.h"

namespace {

using handmade::OwnedModel;

constexpr int kGap = 200;  // a code beyond letters and wildcards

// Aligned sequences as codes; owned here, handed to the decoder as a set.
struct Aligned {
  std::vector<std::vector<unsigned char>> codes;
  std::vector<Sequence> seqs;
  std::vector<Sequence *> ptrs;
  SequenceSet set;
  // Letters of the model's alphabet; '-' is a gap.
  Aligned(const Model *m, std::vector<std::string> rows) : seqs(rows.size()) {
    for (const std::string &r : rows) {
      std::vector<unsigned char> c;
      for (char ch : r)
        c.push_back(ch == '-'
                        ? kGap
                        : static_cast<unsigned char>(std::strchr(m->alphabet->letters, ch) - m->alphabet->letters));
      c.push_back(0);
      codes.push_back(c);
    }
    for (size_t j = 0; j < rows.size(); ++j) {
      seqs[j].length = static_cast<int>(rows[j].size());
      seqs[j].codes = codes[j].data();
      ptrs.push_back(&seqs[j]);
    }
    set.count = static_cast<int>(ptrs.size());
    set.seqs = ptrs.data();
  }
};

// Labels of a hypothesis per position; 0 in the initial segment.
std::string LabelsOf(const Hypothesis *h, int len) {
  std::string out(static_cast<size_t>(len), '\0');
  std::vector<const HypSegment *> segs(static_cast<size_t>(h->nseg));
  SegmentsInOrder(h, segs.data());
  for (int s = 1; s < h->nseg; ++s)
    for (int p = segs[s]->start; p < len; ++p) out[static_cast<size_t>(p)] = segs[s]->label;
  return out;
}

std::string Show(const std::string &labels) {
  std::string s;
  for (char c : labels) s += c ? c : '0';
  return s;
}

double Trans(const Model *m, int from, int to) {
  double p = 0;
  const State *s = m->state[from];
  for (int k = 0; k < s->ntrans; ++k)
    if (s->target[k] == to) p += s->trans_prob[k];
  return p;
}

// P(sequence, labelling) summed over state paths through the present
// positions, each state's label equal to the position's, ending in an end
// state when the last position is present.
double PathSum(const Model *m, const std::vector<unsigned char> &codes, int len, const std::string &labels) {
  std::vector<int> pos;
  for (int t = 0; t < len; ++t)
    if (codes[static_cast<size_t>(t)] < m->alphabet->nletters) pos.push_back(t);
  const bool last_present = !pos.empty() && pos.back() == len - 1;
  const int n = m->nstates, K = m->alphabet->K;
  double total = 0;
  std::vector<int> path(pos.size(), 1);
  while (true) {
    double p = 1;
    int prev = 0;
    for (size_t k = 0; k < pos.size() && p > 0; ++k) {
      const State *s = m->state[path[k]];
      const int t = pos[k];
      if (s->label != labels[static_cast<size_t>(t)]) p = 0;
      const int c = codes[static_cast<size_t>(t)] < K ? codes[static_cast<size_t>(t)] : K;
      p *= Trans(m, prev, path[k]) * s->letter_prob[c];
      prev = path[k];
    }
    if (last_present && !m->state[path.back()]->end) p = 0;
    total += p;
    size_t k = 0;
    while (k < path.size() && ++path[k] == n) path[k++] = 1;
    if (k == path.size()) break;
  }
  return total;
}

// Every labelling a hypothesis can carry: label 0 up to some position, then
// label letters.
std::vector<std::string> Labellings(const Model *m, int len) {
  std::vector<std::string> out{std::string()};
  const std::string letters = m->labels;
  for (int t = 0; t < len; ++t) {
    std::vector<std::string> next;
    for (const std::string &l : out) {
      if (t == 0 || l.back() == 0) next.push_back(l + '\0');
      for (char c : letters) next.push_back(l + c);
    }
    out = next;
  }
  return out;
}

// Brute-force score (sum of -ln over sequences) of every possible labelling.
std::map<std::string, double> BruteScores(const Model *m, const Aligned &a) {
  std::map<std::string, double> out;
  const int len = a.seqs[0].length;
  for (const std::string &l : Labellings(m, len)) {
    double score = 0;
    bool possible = true;
    for (const auto &codes : a.codes) {
      double p = PathSum(m, codes, len, l);
      if (p <= 0) possible = false;
      score += -std::log(p);
    }
    if (possible) out[l] = score;
  }
  return out;
}

struct Result {
  Hypothesis *list;
  explicit Result(Hypothesis *l) : list(l) {}
  ~Result() { FreeNbest(list); }
  std::vector<const Hypothesis *> All() const {
    std::vector<const Hypothesis *> v;
    for (const Hypothesis *h = list; h; h = h->next) v.push_back(h);
    return v;
  }
};

TEST(MultiNbest, TwoCopiesOfOneSequenceDoubleTheCosts) {
  OwnedModel m;
  handmade::M1(m);
  Aligned a(m, {"AB", "AB"});
  {
    Result r(MultiNbest(m, &a.set, 1, 0));
    auto v = r.All();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(Show(LabelsOf(v[0], 2)), "XY");
    EXPECT_NEAR(v[0]->score, 4.353668, 1e-6);
    EXPECT_EQ(Show(LabelsOf(v[1], 2)), "XX");
    EXPECT_NEAR(v[1]->score, 6.550892, 1e-6);
    // Segments as the printer reads them: X from 0, then Y from 1.
    ASSERT_EQ(v[0]->nseg, 3);
    EXPECT_EQ(v[0]->seg->start, 1);
    EXPECT_EQ(v[0]->seg->prev->start, 0);
    EXPECT_EQ(v[0]->seg->prev->prev->prev, nullptr);
  }
  {
    Result r(MultiNbest(m, &a.set, 2, 0));
    auto v = r.All();
    ASSERT_EQ(v.size(), 4u);
    const char *want[] = {"XY", "YY", "XX", "YX"};
    const double score[] = {4.353668, 5.400164, 6.550892, 12.064573};
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(Show(LabelsOf(v[k], 2)), want[k]);
      EXPECT_NEAR(v[k]->score, score[k], 1e-6);
    }
  }
}

// With room for every labelling, the list is exactly the possible labellings,
// each scored as brute force scores it, in ascending order.
void ExpectBruteForce(const Model *m, const Aligned &a) {
  const int len = a.seqs[0].length;
  auto want = BruteScores(m, a);
  EXPECT_GE(want.size(), 4u);  // the case must give the decoder something to rank
  Result r(MultiNbest(const_cast<Model *>(m), const_cast<SequenceSet *>(&a.set), 1000, 0));
  auto v = r.All();
  EXPECT_EQ(v.size(), want.size());
  std::map<std::string, int> seen;
  for (size_t k = 0; k < v.size(); ++k) {
    const std::string l = LabelsOf(v[k], len);
    SCOPED_TRACE(Show(l));
    ASSERT_TRUE(want.count(l));
    EXPECT_NEAR(v[k]->score, want[l], 1e-9 * want[l]);
    EXPECT_EQ(++seen[l], 1);
    if (k > 0) {
      EXPECT_LE(v[k - 1]->score, v[k]->score);
    }
    EXPECT_EQ(v[k]->label_index, l.back() ? static_cast<int>(std::strchr(m->labels, l.back()) - m->labels) : -1);
  }
}

TEST(MultiNbest, MatchesBruteForce) {
  OwnedModel m;
  handmade::M1u(m);
  ExpectBruteForce(m, Aligned(m, {"AAB"}));
  ExpectBruteForce(m, Aligned(m, {"AAB", "ABB"}));
  ExpectBruteForce(m, Aligned(m, {"AxB", "BAB", "AAA"}));  // a wildcard is a letter, not a gap
  OwnedModel m0;
  handmade::M1u(m0, 0);  // u cannot end: label 0 cannot reach the end
  ExpectBruteForce(m0, Aligned(m0, {"ABA", "BBA"}));
}

TEST(MultiNbest, GapSitsThePositionOut) {
  OwnedModel m;
  handmade::M1u(m);
  // Every score is the cost on AAB plus the cost on AB under the labels of
  // positions 0 and 2.
  ExpectBruteForce(m, Aligned(m, {"AAB", "A-B"}));
  ExpectBruteForce(m, Aligned(m, {"A-BA", "-BAB", "BA-A"}));
}

TEST(MultiNbestStep, SkippedSequenceKeepsItsRow) {
  OwnedModel m;
  handmade::M1(m);
  Hypothesis *h = NewHyp(3, 2);
  h->nseg = 1;
  h->seg = PushSegment(nullptr, 0, 0);
  const double fw0[] = {0, 0.25, 0.5}, fw1[] = {0, 9, 9}, prev1[] = {0, 0.3, 0.7};
  std::memcpy(h->fw_rows[0], fw0, sizeof fw0);
  std::memcpy(h->fw_rows[1], fw1, sizeof fw1);
  std::memcpy(h->prev_rows[1], prev1, sizeof prev1);
  const int skip[] = {0, 1};
  Result r(MultiNbestStep(h, 5, m, 0, 0, skip, 0));
  auto v = r.All();
  ASSERT_EQ(v.size(), 2u);  // h itself has no unlabelled state to stay in
  EXPECT_EQ(Show(LabelsOf(v[0], 1)), "Y");
  EXPECT_EQ(v[0]->score, -std::log(0.5));
  EXPECT_EQ(Show(LabelsOf(v[1], 1)), "X");
  EXPECT_EQ(v[1]->score, -std::log(0.25));
  for (const Hypothesis *x : v) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(x->prev_rows[1][i], prev1[i]);
    EXPECT_EQ(x->branch, nullptr);
  }
  EXPECT_EQ(v[0]->prev_rows[0][2], 1.0);
  EXPECT_EQ(v[1]->prev_rows[0][1], 1.0);
}

TEST(MultiNbest, AllLabelledModelDropsTheInitialHypothesis) {
  OwnedModel m;
  handmade::M1(m);
  Aligned a(m, {"A", "B"});
  Result r(MultiNbest(m, &a.set, 3, 0));
  for (const Hypothesis *h : r.All()) EXPECT_GE(h->label_index, 0);
  EXPECT_EQ(r.All().size(), 2u);
}

TEST(MultiNbest, OneUnlabelledHypothesisWithItsOwnLimit) {
  OwnedModel m;
  handmade::M1u(m);
  Aligned a(m, {"ABAB", "BBAA"});
  for (int N : {1, 2}) {
    Result r(MultiNbest(m, &a.set, N, 0));
    std::map<int, int> per_label;
    for (const Hypothesis *h : r.All()) ++per_label[h->label_index];
    EXPECT_EQ(per_label[-1], 1);
    EXPECT_EQ(per_label[0], N);
    EXPECT_EQ(per_label[1], N);
  }
}

TEST(MultiNbest, ThresholdCutsBelowTheBest) {
  OwnedModel m;
  handmade::M1u(m);
  Aligned a(m, {"AAB", "ABB"});
  auto all = BruteScores(m, a);
  double best = 1e300;
  for (auto &kv : all) best = std::min(best, kv.second);
  const double cut = 2.0;
  Result r(MultiNbest(m, &a.set, 1000, cut));
  size_t within = 0;
  for (auto &kv : all) within += kv.second - best <= cut;
  // Pruning on the way uses the best of each position, so a labelling within
  // the final cut may have been dropped earlier; none beyond it survives.
  auto v = r.All();
  EXPECT_GT(v.size(), 0u);
  EXPECT_LE(v.size(), within);
  for (const Hypothesis *h : v) EXPECT_LE(h->score - v[0]->score, cut);
  EXPECT_NEAR(v[0]->score, best, 1e-9 * best);
}

TEST(MultiNbest, RefusesSetsItCannotAlign) {
  OwnedModel m;
  handmade::M1(m);
  Aligned a(m, {"AB", "ABA"});
  EXPECT_EXIT(MultiNbest(m, &a.set, 1, 0), testing::ExitedWithCode(1),
              "^Error: MultiNbest: sequences have different lengths\n$");
  SequenceSet empty;
  EXPECT_EXIT(MultiNbest(m, &empty, 1, 0), testing::ExitedWithCode(1), "^Error: MultiNbest: no sequences\n$");
  Aligned one(m, {"AB"});
  EXPECT_EQ(MultiNbest(m, &one.set, 0, 0), nullptr);
}

}  // namespace
