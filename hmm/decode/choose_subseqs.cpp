// The choice of the best-scoring stretches of a sequence: the Viterbi column
// step with log-odds costs, paths that may start anywhere, and a walk over the
// end positions best first.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "viterbi.h"
#include "viterbi_common.h"

using namespace viterbi_detail;

namespace {
const double *g_score_array = nullptr;

// Ascending cost; a NaN cost sorts after every number so the order stays total.
inline int CompareCosts(double x, double y) {
  const bool xn = std::isnan(x), yn = std::isnan(y);
  if (xn || yn) return xn == yn ? 0 : (xn ? 1 : -1);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Walks the sorted positions and returns the chosen ends in walk order.
// Positions without a traced path (cost 1e300 or more) are never chosen.
std::vector<int> WalkChosen(const std::vector<int> &order, const std::vector<double> &d, int len, int width,
                            double threshold) {
  std::vector<char> blocked(len, 0);
  std::vector<int> chosen;
  for (int e : order) {
    if (!(d[e] <= threshold)) break;
    if (blocked[e] || !(d[e] < kImp)) continue;
    chosen.push_back(e);
    const long lo = std::max(0L, static_cast<long>(e) - width + 1);
    const long hi = std::min(static_cast<long>(len), static_cast<long>(e) + width) - 1;
    for (long p = lo; p <= hi; ++p)
      if (p != e) blocked[p] = 1;
  }
  return chosen;
}
}  // namespace

int CompareScores(const void *a, const void *b) {
  return CompareCosts(g_score_array[*static_cast<const int *>(a)], g_score_array[*static_cast<const int *>(b)]);
}

SequenceSet *ChooseSubseqs(Model *m, Sequence *seq, int set_labels, int width, const double *background,
                           double threshold) {
  const int n = m->nstates;
  const int len = seq->length;
  // Rebuilt every time: the mark says log-odds, not against which background.
  MakeLogOdds(m, background);
  if (len < 1 || n < 1) return NewSequenceSet(0);

  TraceMatrix<int> trace(len, n);
  std::vector<double> col_a(n, 0.0), col_b(n, 0.0), d(len);
  double *a = col_a.data();
  double *b = col_b.data();
  // Every state may start a stretch: the start column relaxes from a column of
  // zeros without consuming a letter.
  a[0] = 0.0;
  ViterbiStep(m, nullptr, a, b, trace.Row(0), 0);
  for (int t = 0; t < len; ++t) {
    std::fill(trace.Row(t), trace.Row(t) + n + 1, -1);
    b[0] = 0.0;
    d[t] = ViterbiStep(m, ContextsAt(m, seq, t), b, a, trace.Row(t), 0);
    std::swap(a, b);
  }

  std::vector<int> order(len);
  for (int t = 0; t < len; ++t) order[t] = t;
  g_score_array = d.data();
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return CompareCosts(d[x], d[y]) < 0; });

  const int count = static_cast<int>(WalkChosen(order, d, len, width, threshold).size());
  SequenceSet *set = NewSequenceSet(count);
  set->starts = CallocArray<int>(count > 0 ? count : 1);
  set->ends = CallocArray<int>(count > 0 ? count : 1);
  set->costs = CallocArray<double>(count > 0 ? count : 1);
  std::vector<int> chosen = WalkChosen(order, d, len, width, threshold);
  int j = 0;
  for (int e : chosen) {
    if (j >= count) FatalError("j>=n in ChooseSubseqs");
    set->ends[j] = e;
    set->costs[j] = d[e];
    ++j;
  }
  if (j != count) FatalError("j!=n in ChooseSubseqs");

  if (!seq->path) seq->path = CallocArray<int>(static_cast<size_t>(len));
  for (int k = 0; k < count; ++k) {
    const int e = set->ends[k];
    // A stretch whose best path consumed no letter starts after its end.
    const int start = TraceBack(
        m, [&](int t) { return trace.Row(t); }, e, trace.Row(e)[n], seq->path);
    const int slen = e - start + 1;
    Sequence *member = NewSequence(slen);
    free(member->codes);
    member->borrowed = 1;
    member->id = seq->id;
    member->description = seq->description;
    member->codes = seq->codes + start;
    member->labels = seq->labels ? seq->labels + start : nullptr;
    member->weight = seq->weight;
    member->path = CallocArray<int>(slen > 0 ? static_cast<size_t>(slen) : 1);
    if (slen > 0) std::memcpy(member->path, seq->path + start, static_cast<size_t>(slen) * sizeof(int));
    if (set_labels) {
      member->predicted = AllocArray<char>(static_cast<size_t>(slen) + 1);
      for (int p = 0; p < slen; ++p) member->predicted[p] = m->state[member->path[p]]->label;
      member->predicted[slen] = 0;
    }
    set->starts[k] = start;
    set->seqs[k] = member;
  }

  free(seq->path);
  seq->path = nullptr;
  free(seq->predicted);
  seq->predicted = nullptr;
  g_score_array = nullptr;
  return set;
}
