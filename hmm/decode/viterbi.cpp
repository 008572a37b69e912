#include "viterbi.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "model.h"
#include "model_logprobs.h"
#include "sequence.h"
#include "utils.h"

namespace {

constexpr double kImp = kCostImpossible;

inline bool IsNull(const State *s) { return s->type == 0; }
inline bool IsEmitting(const State *s) { return s->type > 0; }

// Letter cost of an emitting state at the position whose contexts are given.
inline double LetterCost(const Model *m, const State *s, const int *contexts) {
  if (!s->letter_log) return -0.0;  // adding -0.0 leaves every value as it is
  return s->letter_log[m->max_order == 0 ? contexts[0] : contexts[s->order]];
}

inline void Relax(double *next, int *trace, int target, double c, int from) {
  if (next[target] > c) {
    next[target] = c;
    trace[target] = from;
  }
}

// Rows -1 .. length-1 of n+1 entries in one block; every entry starts at -1.
template <typename T>
class TraceMatrix {
 public:
  TraceMatrix(int length, int n) : width_(static_cast<size_t>(n) + 1) {
    cells_.assign((static_cast<size_t>(length) + 1) * width_, T(-1));
  }
  T *Row(int t) { return cells_.data() + static_cast<size_t>(t + 1) * width_; }

 private:
  size_t width_;
  std::vector<T> cells_;
};

// Follows the trace back from the best end state of column t into path[]:
// null states keep the position, other states fill path[t] and step back.
// The hop count guards against a cycle of null states in a model whose costs
// can go negative.
template <typename Row>
int TraceBack(const Model *m, Row row, int t, int s, int *path) {
  const int n = m->nstates;
  int first = t + 1;
  int hops = 0;
  while (t >= 0 && s > 0 && s < n) {
    if (IsNull(m->state[s])) {
      if (++hops > n) break;
      s = row(t)[s];
    } else {
      path[t] = s;
      first = t;
      hops = 0;
      s = row(t)[s];
      --t;
    }
  }
  return first;
}

void PrepareCosts(Model *m) {
  if (m->log_mark != 1) MakeLogProbs(m);
}

void ClearPath(Sequence *seq) {
  const size_t len = static_cast<size_t>(seq->length);
  if (!seq->path) seq->path = CallocArray<int>(len);
  else std::memset(seq->path, 0, len * sizeof(int));
}

inline char LabelAt(const Sequence *seq, int restrict_labels, int t) {
  return restrict_labels && seq->labels ? seq->labels[t] : 0;
}

inline const int *ContextsAt(const Model *m, const Sequence *seq, int t) {
  return ContextIndex(reinterpret_cast<const char *>(seq->codes) + t, t, m->alphabet->K, m->max_order);
}

// The start column: the begin state at 0 and its own null targets.
template <typename T>
void StartColumn(const Model *m, double *a, T *trace) {
  const int n = m->nstates;
  a[0] = 0.0;
  for (int j = 1; j < n; ++j) a[j] = kImp;
  const State *b = m->state[0];
  for (int k = b->nemit; k < b->ntrans; ++k) {
    int tg = b->target[k];
    double c = b->trans_log[k];
    if (c < a[tg]) {
      a[tg] = c;
      trace[tg] = 0;
    }
  }
}

// ---------------------------------------------------------------------------
// Flat layout for the decoding loop. The step relaxes every target from its
// incoming transitions in the order the column step visits them: emitting
// targets from sources in ascending order, then null targets from emitting
// sources ascending and then from null sources ascending. Taking the first
// strictly lower candidate in that order gives the same values and the same
// predecessors as relaxing target by target from each source.
struct ViterbiLayout {
  int n = 0;
  int K = 0;
  bool has_null = false;
  std::vector<int> in_start, in_src;  // emitting targets: incoming per target
  std::vector<double> in_cost;
  std::vector<int> nin_start, nin_src;  // null targets: incoming per target
  std::vector<double> nin_cost;
  std::vector<int> null_targets;  // targets with incoming null transitions, ascending
  std::vector<char> label;
  std::vector<uint8_t> end, emitting;
  // Letter costs: with highest order 0 one row of n per letter index
  // (-0.0 for states that emit nothing); otherwise per-state tables.
  std::vector<double> letter_rows;
  std::vector<const double *> letter_table;
  std::vector<int> order;
  bool order0 = true;
};

// The layout, or false when the model's transitions are not in the order the
// flat loop relies on (null targets after emitting ones, null states leading
// only to higher-numbered states that emit nothing).
bool BuildLayout(const Model *m, ViterbiLayout &v) {
  const int n = m->nstates;
  v.n = n;
  v.K = m->alphabet->K;
  v.label.resize(n);
  v.end.resize(n);
  v.emitting.resize(n);
  v.order.resize(n);
  v.letter_table.resize(n);
  for (int j = 0; j < n; ++j) {
    const State *s = m->state[j];
    v.label[j] = s->label;
    v.end[j] = s->end != 0;
    v.emitting[j] = j > 0 && IsEmitting(s);
    v.order[j] = s->order;
    v.letter_table[j] = v.emitting[j] ? s->letter_log : nullptr;
    if (s->ntrans > 0 && !s->trans_log) return false;
    if (s->nemit < 0 || s->nemit > s->ntrans) return false;
    if (v.emitting[j] && !s->letter_log) return false;
    for (int k = 0; k < s->ntrans; ++k)
      if (s->target[k] < 0 || s->target[k] >= n) return false;
    if (IsNull(s) || v.emitting[j]) {
      for (int k = s->nemit; k < s->ntrans; ++k) {
        int tg = s->target[k];
        const State *ts = m->state[tg];
        if (tg > 0 && IsEmitting(ts)) return false;
        if (IsNull(s) && tg <= j) return false;
        if (tg == 0 && v.emitting[j]) return false;  // a later null pass could not see it
      }
    }
  }

  // Incoming emitting transitions, sources ascending, each source's
  // transitions in their own order.
  std::vector<int> count(n + 1, 0);
  for (int i = 0; i < n; ++i) {
    const State *s = m->state[i];
    for (int k = 0; k < s->nemit; ++k) ++count[s->target[k] + 1];
  }
  v.in_start.assign(n + 1, 0);
  for (int j = 0; j < n; ++j) v.in_start[j + 1] = v.in_start[j] + count[j + 1];
  v.in_src.resize(v.in_start[n]);
  v.in_cost.resize(v.in_start[n]);
  std::vector<int> fill(v.in_start.begin(), v.in_start.end() - 1);
  for (int i = 0; i < n; ++i) {
    const State *s = m->state[i];
    for (int k = 0; k < s->nemit; ++k) {
      int p = fill[s->target[k]]++;
      v.in_src[p] = i;
      v.in_cost[p] = s->trans_log[k];
    }
  }

  // Incoming null transitions: from emitting sources first, then from null ones.
  std::vector<int> ncount(n + 1, 0);
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < n; ++i) {
      const State *s = m->state[i];
      bool use = pass == 0 ? v.emitting[i] : IsNull(s);
      if (!use) continue;
      for (int k = s->nemit; k < s->ntrans; ++k) ++ncount[s->target[k] + 1];
    }
  v.nin_start.assign(n + 1, 0);
  for (int j = 0; j < n; ++j) v.nin_start[j + 1] = v.nin_start[j] + ncount[j + 1];
  v.nin_src.resize(v.nin_start[n]);
  v.nin_cost.resize(v.nin_start[n]);
  std::vector<int> nfill(v.nin_start.begin(), v.nin_start.end() - 1);
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < n; ++i) {
      const State *s = m->state[i];
      bool use = pass == 0 ? v.emitting[i] : IsNull(s);
      if (!use) continue;
      for (int k = s->nemit; k < s->ntrans; ++k) {
        int p = nfill[s->target[k]]++;
        v.nin_src[p] = i;
        v.nin_cost[p] = s->trans_log[k];
      }
    }
  for (int j = 0; j < n; ++j)
    if (v.nin_start[j + 1] > v.nin_start[j]) v.null_targets.push_back(j);
  v.has_null = !v.null_targets.empty();

  v.order0 = m->max_order == 0;
  if (v.order0) {
    const int rows = v.K + 1;
    v.letter_rows.assign(static_cast<size_t>(rows) * n, -0.0);
    for (int j = 0; j < n; ++j)
      if (v.emitting[j])
        for (int c = 0; c < rows; ++c) v.letter_rows[static_cast<size_t>(c) * n + j] = v.letter_table[j][c];
  }
  return true;
}

// One column of the flat loop; returns the best end cost and sets trace[n].
template <typename T>
double LayoutStep(const ViterbiLayout &v, const double *letter, const double *a, double *b, T *trace,
                  char lab) {
  const int n = v.n;
  const int *in_start = v.in_start.data();
  const int *in_src = v.in_src.data();
  const double *in_cost = v.in_cost.data();
  const char *label = v.label.data();
  double best_end = kImp;
  int best_state = -1;
  const bool fuse_end = !v.has_null;
  for (int j = 0; j < n; ++j) {
    double best = j == 0 ? b[0] : kImp;
    int from = j == 0 ? static_cast<int>(trace[0]) : -1;
    if (!(lab && label[j] && label[j] != lab)) {
      for (int k = in_start[j], e = in_start[j + 1]; k < e; ++k) {
        const int i = in_src[k];
        const double c = a[i] + in_cost[k];
        const bool lower = c < best;
        best = lower ? c : best;
        from = lower ? i : from;
      }
    }
    best += letter[j];
    b[j] = best;
    trace[j] = static_cast<T>(from);
    if (fuse_end) {
      const bool lower = v.end[j] && best < best_end;
      best_end = lower ? best : best_end;
      best_state = lower ? j : best_state;
    }
  }
  if (!fuse_end) {
    for (int t : v.null_targets) {
      double best = b[t];
      int from = trace[t];
      for (int k = v.nin_start[t], e = v.nin_start[t + 1]; k < e; ++k) {
        const int i = v.nin_src[k];
        const double c = b[i] + v.nin_cost[k];
        if (c < best) {
          best = c;
          from = i;
        }
      }
      b[t] = best;
      trace[t] = static_cast<T>(from);
    }
    for (int j = 0; j < n; ++j)
      if (v.end[j] && b[j] < best_end) {
        best_end = b[j];
        best_state = j;
      }
  }
  trace[n] = static_cast<T>(best_state);
  return best_end;
}

template <typename T>
double DecodeWithLayout(const Model *m, const ViterbiLayout &v, Sequence *seq, int start_anywhere,
                        int restrict_labels) {
  const int n = v.n;
  const int len = seq->length;
  TraceMatrix<T> trace(len, n);
  if (start_anywhere)
    for (int t = -1; t < len; ++t) trace.Row(t)[0] = 0;
  std::vector<double> col_a(n), col_b(n), letter(v.order0 ? 0 : n, -0.0);
  double *a = col_a.data();
  double *b = col_b.data();
  StartColumn(m, a, trace.Row(-1));

  double best = kImp;
  for (int t = 0; t < len; ++t) {
    b[0] = start_anywhere ? 0.0 : kImp;
    const double *lc;
    if (v.order0) {
      int c = seq->codes[t];
      if (c > v.K) c = v.K;
      lc = v.letter_rows.data() + static_cast<size_t>(c) * n;
    } else {
      const int *ctx = ContextsAt(m, seq, t);
      for (int j = 1; j < n; ++j)
        if (v.emitting[j]) letter[j] = v.letter_table[j][ctx[v.order[j]]];
      lc = letter.data();
    }
    best = LayoutStep<T>(v, lc, a, b, trace.Row(t), LabelAt(seq, restrict_labels, t));
    std::swap(a, b);
  }

  ClearPath(seq);
  TraceBack(m, [&](int t) { return trace.Row(t); }, len - 1, trace.Row(len - 1)[n], seq->path);
  return best;
}

}  // namespace

double ViterbiStep(Model *m, const int *contexts, double *next, const double *prev, int *trace, char label) {
  const int n = m->nstates;
  for (int j = 1; j < n; ++j) next[j] = kImp;
  trace[n] = -1;

  for (int i = 0; i < n; ++i) {
    if (!(prev[i] < kImp)) continue;
    const State *s = m->state[i];
    for (int k = 0; k < s->nemit; ++k) {
      const int tg = s->target[k];
      const char tl = m->state[tg]->label;
      if (label && tl && tl != label) continue;
      Relax(next, trace, tg, prev[i] + s->trans_log[k], i);
    }
  }

  for (int j = 1; j < n; ++j) {
    const State *s = m->state[j];
    if (!IsEmitting(s)) continue;
    if (contexts) next[j] += LetterCost(m, s, contexts);
    for (int k = s->nemit; k < s->ntrans; ++k) Relax(next, trace, s->target[k], next[j] + s->trans_log[k], j);
  }

  double best = kImp;
  for (int j = 0; j < n; ++j) {
    const State *s = m->state[j];
    if (IsNull(s))
      for (int k = s->nemit; k < s->ntrans; ++k) Relax(next, trace, s->target[k], next[j] + s->trans_log[k], j);
    if (s->end && next[j] < best) {
      best = next[j];
      trace[n] = j;
    }
  }
  return best;
}

double ViterbiDecodePlain(Model *m, Sequence *seq, int start_anywhere, int restrict_labels) {
  const int n = m->nstates;
  const int len = seq->length;
  if (len < 1 || n < 1) return kImp;
  PrepareCosts(m);
  TraceMatrix<int> trace(len, n);
  if (start_anywhere)
    for (int t = -1; t < len; ++t) trace.Row(t)[0] = 0;
  std::vector<double> col_a(n, 0.0), col_b(n, 0.0);
  double *a = col_a.data();
  double *b = col_b.data();
  StartColumn(m, a, trace.Row(-1));

  double best = kImp;
  for (int t = 0; t < len; ++t) {
    b[0] = start_anywhere ? 0.0 : kImp;
    best = ViterbiStep(m, ContextsAt(m, seq, t), b, a, trace.Row(t), LabelAt(seq, restrict_labels, t));
    std::swap(a, b);
  }

  ClearPath(seq);
  TraceBack(m, [&](int t) { return trace.Row(t); }, len - 1, trace.Row(len - 1)[n], seq->path);
  return best;
}

double ViterbiDecode(Model *m, Sequence *seq, int start_anywhere, int restrict_labels) {
  const int n = m->nstates;
  const int len = seq->length;
  if (len < 1 || n < 1) return kImp;
  PrepareCosts(m);
  ViterbiLayout v;
  if (!BuildLayout(m, v)) return ViterbiDecodePlain(m, seq, start_anywhere, restrict_labels);
  // Narrow trace cells halve the memory that grows with the sequence.
  if (n + 1 <= std::numeric_limits<int16_t>::max())
    return DecodeWithLayout<int16_t>(m, v, seq, start_anywhere, restrict_labels);
  return DecodeWithLayout<int>(m, v, seq, start_anywhere, restrict_labels);
}

// ---------------------------------------------------------------------------
// Stretches.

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
    const int start = TraceBack(m, [&](int t) { return trace.Row(t); }, e, trace.Row(e)[n], seq->path);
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
