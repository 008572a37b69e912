// The fast Viterbi pass. Each column relaxes every target state from its
// incoming transitions, several targets side by side: the targets are grouped
// in fours of about the same number of incoming transitions, each group's
// sources laid out as one row of four per step, so that one vector of four
// doubles carries four targets' running minima. Within one target the
// candidates are met in the order the column step meets them (sources
// ascending, each source's transitions in their own order) and a candidate
// replaces the best only when strictly lower, so every value and every
// predecessor is the column step's own.
//
// A long record keeps every interval-th column instead of every trace row:
// the traceback recomputes one stretch of columns at a time from its kept
// column, with the same step, so the path and the cost are those of the
// all-rows pass.
#include "viterbi.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define VITERBI_AVX2 1
#endif

#include "viterbi_common.h"

using namespace viterbi_detail;

namespace {

// States per group: one AVX2 vector of doubles.
constexpr int kLanes = 4;

// The model as the fast step reads it. Column values live in slots: state j
// in slot slot_of[j]; slots of a group are consecutive; padding slots belong
// to no state and stay impossible; slot `slots` is a source that is always
// impossible, used to fill a group's shorter rows. Rebuilt for every record
// into storage that is kept, so a record costs no allocation.
struct Layout {
  int n = 0;
  int K = 0;
  int groups = 0;
  int slots = 0;
  std::vector<int> slot_of;      // state -> slot
  std::vector<int> state_of;     // slot -> state; n for padding
  std::vector<int> group_begin;  // groups + 1 row offsets; a row is kLanes entries
  std::vector<int> src;          // per row and lane: source slot
  std::vector<double> from;      // per row and lane: source state (exact in a double)
  std::vector<double> cost;      // per row and lane: transition cost (0 for filling)
  std::vector<int64_t> label;    // per slot
  std::vector<int64_t> end;      // per slot: -1 for an end state
  std::vector<double> id;        // per slot: the state, -1 for padding
  // Null transitions, relaxed after the emitting ones in state order.
  bool has_null = false;
  std::vector<int> null_targets;  // ascending
  std::vector<int> nin_start;     // per state
  std::vector<int> nin_slot, nin_src;
  std::vector<double> nin_cost;
  std::vector<int> end_states;  // ascending
  // Letter costs per slot (-0.0 where nothing is emitted): with highest order
  // 0 one row per letter index; otherwise gathered per position from the
  // emitting slots' tables.
  bool order0 = true;
  std::vector<double> letter_rows;
  std::vector<int> emit_slot, emit_order;
  std::vector<const double *> emit_table;
  // Building only.
  std::vector<uint8_t> emitting;
  std::vector<int> fill, by_degree, count;
  // Incoming emitting transitions per target in state order, for the
  // step without vector instructions.
  std::vector<int> in_start, in_src, in_slot;
  std::vector<double> in_cost;
};

// Incoming transitions per target as offsets into src/cost: in each of the
// rounds, for each source i ascending with use(round, i), its transitions
// first(i) <= k < last(i) in their own order.
template <typename Use, typename First, typename Last>
void Incoming(const Model *m, Layout &v, int rounds, Use use, First first, Last last, std::vector<int> &start,
              std::vector<int> &src, std::vector<double> &cost) {
  const int n = m->nstates;
  start.assign(n + 1, 0);
  for (int r = 0; r < rounds; ++r)
    for (int i = 0; i < n; ++i)
      if (use(r, i))
        for (int k = first(i); k < last(i); ++k) ++start[m->state[i]->target[k] + 1];
  for (int j = 0; j < n; ++j) start[j + 1] += start[j];
  src.resize(start[n]);
  cost.resize(start[n]);
  v.fill.assign(start.begin(), start.end() - 1);
  for (int r = 0; r < rounds; ++r)
    for (int i = 0; i < n; ++i)
      if (use(r, i)) {
        const State *s = m->state[i];
        for (int k = first(i); k < last(i); ++k) {
          const int p = v.fill[s->target[k]]++;
          src[p] = i;
          cost[p] = s->trans_log[k];
        }
      }
}

// The layout, or false when the model's transitions are not in the order the
// step relies on (null targets after emitting ones, null states leading only
// to higher-numbered states that emit nothing).
bool BuildLayout(const Model *m, Layout &v) {
  const int n = m->nstates;
  v.n = n;
  v.K = m->alphabet->K;
  v.emitting.assign(n, 0);
  for (int j = 0; j < n; ++j) {
    const State *s = m->state[j];
    v.emitting[j] = j > 0 && IsEmitting(s);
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

  // Incoming emitting transitions per target.
  Incoming(
      m, v, 1, [](int, int) { return true; }, [](int) { return 0; }, [&](int i) { return m->state[i]->nemit; },
      v.in_start, v.in_src, v.in_cost);

  // Slots: states by number of incoming transitions (a stable counting sort),
  // so that a group's rows are about equally full.
  int max_degree = 0;
  for (int j = 0; j < n; ++j) max_degree = std::max(max_degree, v.in_start[j + 1] - v.in_start[j]);
  v.count.assign(max_degree + 2, 0);
  for (int j = 0; j < n; ++j) ++v.count[v.in_start[j + 1] - v.in_start[j] + 1];
  for (int d = 0; d <= max_degree; ++d) v.count[d + 1] += v.count[d];
  v.by_degree.resize(n);
  for (int j = 0; j < n; ++j) v.by_degree[v.count[v.in_start[j + 1] - v.in_start[j]]++] = j;

  v.groups = (n + kLanes - 1) / kLanes;
  v.slots = v.groups * kLanes;
  v.slot_of.assign(n, 0);
  v.state_of.assign(v.slots, n);
  v.label.assign(v.slots, 0);
  v.end.assign(v.slots, 0);
  v.id.assign(v.slots, -1.0);
  for (int p = 0; p < n; ++p) {
    const int j = v.by_degree[p];
    const State *s = m->state[j];
    v.slot_of[j] = p;
    v.state_of[p] = j;
    v.label[p] = s->label;
    v.end[p] = s->end ? -1 : 0;
    v.id[p] = j;
  }
  v.group_begin.assign(v.groups + 1, 0);
  for (int g = 0; g < v.groups; ++g) {
    int rows = 0;
    for (int l = 0; l < kLanes; ++l) {
      const int p = g * kLanes + l;
      if (p < n) rows = std::max(rows, v.in_start[v.state_of[p] + 1] - v.in_start[v.state_of[p]]);
    }
    v.group_begin[g + 1] = v.group_begin[g] + rows;
  }
  const size_t entries = static_cast<size_t>(v.group_begin[v.groups]) * kLanes;
  v.src.assign(entries, v.slots);
  v.from.assign(entries, -1.0);
  v.cost.assign(entries, 0.0);
  for (int g = 0; g < v.groups; ++g)
    for (int l = 0; l < kLanes; ++l) {
      const int p = g * kLanes + l;
      if (p >= n) continue;
      const int j = v.state_of[p];
      for (int k = v.in_start[j], d = 0; k < v.in_start[j + 1]; ++k, ++d) {
        const size_t e = (static_cast<size_t>(v.group_begin[g]) + d) * kLanes + l;
        v.src[e] = v.slot_of[v.in_src[k]];
        v.from[e] = v.in_src[k];
        v.cost[e] = v.in_cost[k];
      }
    }

  // Incoming null transitions: from emitting sources first, then from null ones.
  Incoming(
      m, v, 2, [&](int r, int i) { return r == 0 ? v.emitting[i] != 0 : IsNull(m->state[i]); },
      [&](int i) { return m->state[i]->nemit; }, [&](int i) { return m->state[i]->ntrans; }, v.nin_start, v.nin_src,
      v.nin_cost);
  v.in_slot.resize(v.in_src.size());
  for (size_t k = 0; k < v.in_src.size(); ++k) v.in_slot[k] = v.slot_of[v.in_src[k]];
  v.nin_slot.resize(v.nin_src.size());
  for (size_t k = 0; k < v.nin_src.size(); ++k) v.nin_slot[k] = v.slot_of[v.nin_src[k]];
  v.null_targets.clear();
  v.end_states.clear();
  for (int j = 0; j < n; ++j) {
    if (v.nin_start[j + 1] > v.nin_start[j]) v.null_targets.push_back(j);
    if (m->state[j]->end) v.end_states.push_back(j);
  }
  v.has_null = !v.null_targets.empty();

  v.order0 = m->max_order == 0;
  v.emit_slot.clear();
  v.emit_order.clear();
  v.emit_table.clear();
  for (int j = 1; j < n; ++j)
    if (v.emitting[j]) {
      v.emit_slot.push_back(v.slot_of[j]);
      v.emit_order.push_back(m->state[j]->order);
      v.emit_table.push_back(m->state[j]->letter_log);
    }
  if (v.order0) {
    const int rows = v.K + 1;
    v.letter_rows.assign(static_cast<size_t>(rows) * v.slots, -0.0);
    for (size_t q = 0; q < v.emit_slot.size(); ++q)
      for (int c = 0; c < rows; ++c)
        v.letter_rows[static_cast<size_t>(c) * v.slots + v.emit_slot[q]] = v.emit_table[q][c];
  }
  return true;
}

// Per-decoding starting values of every slot in each column: impossible and
// no predecessor, but for the begin state, which may start anywhere.
struct StepInit {
  std::vector<double> best;
  std::vector<double> from;
};

// The null transitions of a column, after every emitting target is final,
// then the best end state. Returns the best end cost; trace[slots] = its state.
template <typename T>
inline double NullsAndEnd(const Layout &v, double *b, T *trace) {
  const int *slot_of = v.slot_of.data();
  for (int t : v.null_targets) {
    const int p = slot_of[t];
    double best = b[p];
    int from = trace[p];
    for (int k = v.nin_start[t], e = v.nin_start[t + 1]; k < e; ++k) {
      const double c = b[v.nin_slot[k]] + v.nin_cost[k];
      if (c < best) {
        best = c;
        from = v.nin_src[k];
      }
    }
    b[p] = best;
    trace[p] = static_cast<T>(from);
  }
  double best_end = kImp;
  int best_state = -1;
  for (int j : v.end_states)
    if (b[slot_of[j]] < best_end) {
      best_end = b[slot_of[j]];
      best_state = j;
    }
  trace[v.slots] = static_cast<T>(best_state);
  return best_end;
}

// One column: b from a and the letter costs; trace gets every state's
// predecessor in the state's slot and, in trace[slots], the best end state
// (-1 when none is below 1e300). Returns the best end cost. lab (0 = none)
// restricts the emitting targets to those of that label or none. One state at
// a time, for machines without the vector instructions below.
template <typename T>
double StepScalar(const Layout &v, const StepInit &init, const double *letter, const double *a, double *b, T *trace,
                  char lab) {
  const int *in_start = v.in_start.data();
  const int *in_slot = v.in_slot.data();
  const int *in_src = v.in_src.data();
  const double *in_cost = v.in_cost.data();
  for (int j = 0; j < v.n; ++j) {
    const int p = v.slot_of[j];
    double best = init.best[p];
    int from = static_cast<int>(init.from[p]);
    if (!(lab && v.label[p] && v.label[p] != lab)) {
      for (int k = in_start[j], e = in_start[j + 1]; k < e; ++k) {
        const double c = a[in_slot[k]] + in_cost[k];
        // Without branches: the outcome is as good as random.
        const int lower = -static_cast<int>(c < best);
        from = (in_src[k] & lower) | (from & ~lower);
        best = std::min(best, c);  // c exactly where c < best
      }
    }
    b[p] = best + letter[p];
    trace[p] = static_cast<T>(from);
  }
  return NullsAndEnd(v, b, trace);
}

#ifdef VITERBI_AVX2
// The same column four slots at a time. Without null transitions the best end
// state is found on the way: lowest cost first, then the lowest state, as a
// walk in state order finds it.
template <typename T, bool kNull>
__attribute__((target("avx2"))) double StepAvx2(const Layout &v, const StepInit &init, const double *letter,
                                                const double *a, double *b, T *trace, char lab) {
  static_assert(kLanes == 4, "one AVX2 vector of doubles per group");
  const int *src = v.src.data();
  const double *cost = v.cost.data();
  const double *from_state = v.from.data();
  const int *rows = v.group_begin.data();
  const __m256i labv = _mm256_set1_epi64x(lab);
  const __m256i zero = _mm256_setzero_si256();
  __m256d bend = _mm256_set1_pd(kImp);
  __m256d bstate = _mm256_set1_pd(-1.0);
  for (int g = 0; g < v.groups; ++g) {
    const int p = g * kLanes;
    const __m256d init_best = _mm256_loadu_pd(init.best.data() + p);
    const __m256d init_from = _mm256_loadu_pd(init.from.data() + p);
    __m256d best = init_best;
    __m256d from = init_from;
    for (int e = rows[g], stop = rows[g + 1]; e < stop; ++e) {
      const size_t q = static_cast<size_t>(e) * kLanes;
      const int *sq = src + q;
      const __m256d av = _mm256_set_pd(a[sq[3]], a[sq[2]], a[sq[1]], a[sq[0]]);
      const __m256d c = _mm256_add_pd(av, _mm256_loadu_pd(cost + q));
      // minpd takes c exactly where c < best: the strict test of the column
      // step, so the chain from row to row is one instruction long.
      const __m256d lower = _mm256_cmp_pd(c, best, _CMP_LT_OQ);
      from = _mm256_blendv_pd(from, _mm256_loadu_pd(from_state + q), lower);
      best = _mm256_min_pd(c, best);
    }
    if (lab) {
      const __m256i sl = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(v.label.data() + p));
      const __m256d keep =
          _mm256_castsi256_pd(_mm256_or_si256(_mm256_cmpeq_epi64(sl, zero), _mm256_cmpeq_epi64(sl, labv)));
      best = _mm256_blendv_pd(init_best, best, keep);
      from = _mm256_blendv_pd(init_from, from, keep);
    }
    best = _mm256_add_pd(best, _mm256_loadu_pd(letter + p));
    _mm256_storeu_pd(b + p, best);
    // Whole numbers: the conversion is exact.
    const __m128i whole = _mm256_cvttpd_epi32(from);
    if constexpr (sizeof(T) == sizeof(int16_t))
      _mm_storel_epi64(reinterpret_cast<__m128i *>(trace + p), _mm_packs_epi32(whole, whole));
    else
      _mm_storeu_si128(reinterpret_cast<__m128i *>(trace + p), whole);
    if (!kNull) {
      const __m256d idv = _mm256_loadu_pd(v.id.data() + p);
      const __m256d endm = _mm256_loadu_pd(reinterpret_cast<const double *>(v.end.data() + p));
      const __m256d lt = _mm256_cmp_pd(best, bend, _CMP_LT_OQ);
      const __m256d eq = _mm256_cmp_pd(best, bend, _CMP_EQ_OQ);
      const __m256d idlt = _mm256_cmp_pd(idv, bstate, _CMP_LT_OQ);
      const __m256d lower = _mm256_and_pd(endm, _mm256_or_pd(lt, _mm256_and_pd(eq, idlt)));
      bend = _mm256_blendv_pd(bend, best, lower);
      bstate = _mm256_blendv_pd(bstate, idv, lower);
    }
  }
  if (kNull) return NullsAndEnd(v, b, trace);

  alignas(32) double be[kLanes];
  alignas(32) double bs[kLanes];
  _mm256_store_pd(be, bend);
  _mm256_store_pd(bs, bstate);
  double best_end = kImp;
  int best_state = -1;
  for (int l = 0; l < kLanes; ++l) {
    if (bs[l] < 0) continue;
    if (be[l] < best_end || (be[l] == best_end && bs[l] < best_state)) {
      best_end = be[l];
      best_state = static_cast<int>(bs[l]);
    }
  }
  trace[v.slots] = static_cast<T>(best_state);
  return best_end;
}

#endif

template <typename T>
using StepFn = double (*)(const Layout &, const StepInit &, const double *, const double *, double *, T *, char);

bool g_scalar_only = false;

// The same arithmetic either way; the vector instructions only run faster.
template <typename T>
StepFn<T> ChooseStep(bool has_null) {
#ifdef VITERBI_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && !g_scalar_only) return has_null ? StepAvx2<T, true> : StepAvx2<T, false>;
#else
  (void)has_null;
#endif
  return StepScalar<T>;
}

// Storage of a pass, kept from one record to the next so that a record costs
// no allocation; buffers grown for a long record are given back after it.
struct Work {
  Layout v;
  StepInit init;
  std::vector<double> letter, col_a, col_b, kept, start;
  std::vector<int16_t> rows16;
  std::vector<int> rows32;

  template <typename T>
  T *Rows(size_t cells) {
    if constexpr (sizeof(T) == sizeof(int16_t)) {
      if (rows16.size() < cells) rows16.resize(cells);
      return rows16.data();
    } else {
      if (rows32.size() < cells) rows32.resize(cells);
      return rows32.data();
    }
  }
  // Drops what a long record grew beyond what short ones need.
  void Trim() {
    constexpr size_t kKeep = size_t{4} << 20;
    if (rows16.size() * sizeof(int16_t) > kKeep) std::vector<int16_t>().swap(rows16);
    if (rows32.size() * sizeof(int) > kKeep) std::vector<int>().swap(rows32);
    if (kept.size() * sizeof(double) > kKeep) std::vector<double>().swap(kept);
  }
};

// The fast pass over one record: columns in slot order, trace rows of T cells.
template <typename T>
class FastColumns {
 public:
  using Cell = T;

  FastColumns(const Model *m, Work &w, const Sequence *seq, int start_anywhere, int restrict_labels)
      : m_(m), w_(w), v_(w.v), seq_(seq), restrict_(restrict_labels), step_(ChooseStep<T>(w.v.has_null)) {
    w.init.best.assign(v_.slots, kImp);
    w.init.from.assign(v_.slots, -1.0);
    w.init.best[v_.slot_of[0]] = start_anywhere ? 0.0 : kImp;
    w.init.from[v_.slot_of[0]] = start_anywhere ? 0.0 : -1.0;
    if (!v_.order0) w.letter.assign(v_.slots, -0.0);
  }

  int States() const { return v_.n; }
  // Column length, with the always impossible source slot at the end.
  size_t Width() const { return static_cast<size_t>(v_.slots) + 1; }
  // Trace rows in slot order, the best end state last.
  size_t RowWidth() const { return static_cast<size_t>(v_.slots) + 1; }
  int Pred(const T *row, int s) const { return row[v_.slot_of[s]]; }
  int BestEnd(const T *row) const { return row[v_.slots]; }

  // The start column in a (Width entries).
  void Start(double *a) const {
    const int n = v_.n;
    w_.start.resize(n);
    T *scratch = w_.Rows<T>(static_cast<size_t>(n) + 1);
    StartColumn(m_, w_.start.data(), scratch);
    std::fill(a, a + Width(), kImp);
    for (int j = 0; j < n; ++j) a[v_.slot_of[j]] = w_.start[j];
  }

  // Column t from a into b, trace row into row (RowWidth cells, all written).
  double Column(int t, const double *a, double *b, T *row) {
    const double *lc;
    if (v_.order0) {
      int c = seq_->codes[t];
      if (c > v_.K) c = v_.K;
      lc = v_.letter_rows.data() + static_cast<size_t>(c) * v_.slots;
    } else {
      const int *ctx = ContextsAt(m_, seq_, t);
      double *letter = w_.letter.data();
      for (size_t q = 0; q < v_.emit_slot.size(); ++q)
        letter[v_.emit_slot[q]] = v_.emit_table[q][ctx[v_.emit_order[q]]];
      lc = letter;
    }
    return step_(v_, w_.init, lc, a, b, row, LabelAt(seq_, restrict_, t));
  }

 private:
  const Model *m_;
  Work &w_;
  const Layout &v_;
  const Sequence *seq_;
  int restrict_;
  StepFn<T> step_;
};

// The plain column step in the same frame, for models the fast layout cannot
// take: columns in state order, int trace rows.
class PlainColumns {
 public:
  using Cell = int;

  PlainColumns(Model *m, const Sequence *seq, int start_anywhere, int restrict_labels)
      : m_(m), seq_(seq), anywhere_(start_anywhere), restrict_(restrict_labels) {}

  int States() const { return m_->nstates; }
  size_t Width() const { return static_cast<size_t>(m_->nstates); }
  size_t RowWidth() const { return static_cast<size_t>(m_->nstates) + 1; }
  int Pred(const int *row, int s) const { return row[s]; }
  int BestEnd(const int *row) const { return row[m_->nstates]; }
  void Start(double *a) const {
    std::vector<int> scratch(static_cast<size_t>(m_->nstates) + 1, -1);
    StartColumn(m_, a, scratch.data());
  }
  double Column(int t, const double *a, double *b, int *row) {
    const int n = m_->nstates;
    // The step writes only the cells it relaxes; the rest read as a fresh row.
    std::fill(row, row + n + 1, -1);
    if (anywhere_) row[0] = 0;
    b[0] = anywhere_ ? 0.0 : kImp;
    return ViterbiStep(m_, ContextsAt(m_, seq_, t), b, a, row, LabelAt(seq_, restrict_, t));
  }

 private:
  Model *m_;
  const Sequence *seq_;
  int anywhere_;
  int restrict_;
};

// Every trace row kept, one traceback.
template <typename Columns>
double DecodeAllRows(const Model *m, Columns &cols, Work &w, Sequence *seq) {
  using T = typename Columns::Cell;
  const int len = seq->length;
  const size_t stride = cols.RowWidth();
  w.col_a.assign(cols.Width(), kImp);
  w.col_b.assign(cols.Width(), kImp);
  double *a = w.col_a.data();
  double *b = w.col_b.data();
  cols.Start(a);
  T *rows = w.Rows<T>(static_cast<size_t>(len) * stride);
  double best = kImp;
  for (int t = 0; t < len; ++t) {
    best = cols.Column(t, a, b, rows + t * stride);
    std::swap(a, b);
  }
  ClearPath(seq);
  auto row = [&](int t) { return rows + t * stride; };
  TraceCursor cur = StartTrace(len - 1, cols.BestEnd(row(len - 1)));
  TraceBackTo(
      m, [&](int t, int s) { return cols.Pred(row(t), s); }, 0, seq->path, cur);
  return best;
}

// Every interval-th column kept (the column before positions 0, interval,
// 2 interval, ...); the traceback recomputes the trace rows of one stretch at
// a time, last stretch first, from its kept column.
template <typename Columns>
double DecodeCheckpointed(const Model *m, Columns &cols, Work &w, Sequence *seq, int interval) {
  using T = typename Columns::Cell;
  const int len = seq->length;
  const size_t stride = cols.RowWidth();
  const size_t width = cols.Width();
  const int stretches = (len - 1) / interval + 1;
  w.kept.resize(static_cast<size_t>(stretches) * width);
  w.col_a.assign(width, kImp);
  w.col_b.assign(width, kImp);
  double *a = w.col_a.data();
  double *b = w.col_b.data();
  cols.Start(a);
  T *rows = w.Rows<T>(static_cast<size_t>(interval) * stride);
  double *kept = w.kept.data();

  // Forward: the rows of each stretch overwrite the last, so the final
  // stretch's rows are at hand when the traceback starts.
  double best = kImp;
  for (int t = 0; t < len; ++t) {
    const int off = t % interval;
    if (off == 0) std::copy(a, a + width, kept + static_cast<size_t>(t / interval) * width);
    best = cols.Column(t, a, b, rows + off * stride);
    std::swap(a, b);
  }

  ClearPath(seq);
  const int last = stretches - 1;
  int t0 = last * interval;
  auto row = [&](int t) { return rows + static_cast<size_t>(t - t0) * stride; };
  TraceCursor cur = StartTrace(len - 1, cols.BestEnd(row(len - 1)));
  for (int s = last; s >= 0 && !cur.done; --s) {
    t0 = s * interval;
    if (s != last) {
      std::copy(kept + static_cast<size_t>(s) * width, kept + static_cast<size_t>(s + 1) * width, a);
      for (int t = t0; t < t0 + interval; ++t) {
        cols.Column(t, a, b, row(t));
        std::swap(a, b);
      }
    }
    TraceBackTo(
        m, [&](int t, int j) { return cols.Pred(row(t), j); }, t0, seq->path, cur);
  }
  return best;
}

// Trace rows up to this size are all kept; longer records keep columns.
constexpr size_t kAllRowsBytes = size_t{64} << 20;

// The interval that keeps about as many bytes of columns as of trace rows.
int AutoInterval(int len, size_t width, size_t row_bytes) {
  const double k = std::ceil(std::sqrt(static_cast<double>(len) * static_cast<double>(width * sizeof(double)) /
                                       static_cast<double>(row_bytes)));
  return static_cast<int>(std::clamp(k, 1.0, static_cast<double>(len)));
}

// interval > 0 forces keeping columns at that interval; 0 chooses.
template <typename Columns>
double Decode(const Model *m, Columns &cols, Work &w, Sequence *seq, int interval) {
  using T = typename Columns::Cell;
  const size_t row_bytes = cols.RowWidth() * sizeof(T);
  double cost;
  if (interval <= 0 && static_cast<size_t>(seq->length) * row_bytes <= kAllRowsBytes) {
    cost = DecodeAllRows(m, cols, w, seq);
  } else {
    if (interval <= 0) interval = AutoInterval(seq->length, cols.Width(), row_bytes);
    cost = DecodeCheckpointed(m, cols, w, seq, std::min(interval, seq->length));
  }
  w.Trim();
  return cost;
}

thread_local Work g_work;

double DecodeAny(Model *m, Sequence *seq, int start_anywhere, int restrict_labels, int interval) {
  const int n = m->nstates;
  if (seq->length < 1 || n < 1) return kImp;
  PrepareCosts(m);
  Work &w = g_work;
  if (!BuildLayout(m, w.v)) {
    if (interval <= 0 && static_cast<size_t>(seq->length) * (static_cast<size_t>(n) + 1) * sizeof(int) <= kAllRowsBytes)
      return ViterbiDecodePlain(m, seq, start_anywhere, restrict_labels);
    PlainColumns cols(m, seq, start_anywhere, restrict_labels);
    return Decode(m, cols, w, seq, interval);
  }
  // Narrow trace cells halve the memory of the trace rows.
  if (n + 1 <= std::numeric_limits<int16_t>::max()) {
    FastColumns<int16_t> cols(m, w, seq, start_anywhere, restrict_labels);
    return Decode(m, cols, w, seq, interval);
  }
  FastColumns<int> cols(m, w, seq, start_anywhere, restrict_labels);
  return Decode(m, cols, w, seq, interval);
}

}  // namespace

namespace viterbi_detail {
void UseScalarStep(bool on) { g_scalar_only = on; }
}  // namespace viterbi_detail

void ReleaseViterbiWork() { g_work = Work(); }

double ViterbiDecode(Model *m, Sequence *seq, int start_anywhere, int restrict_labels) {
  return DecodeAny(m, seq, start_anywhere, restrict_labels, 0);
}

double ViterbiDecodeCheckpointed(Model *m, Sequence *seq, int start_anywhere, int restrict_labels, int interval) {
  return DecodeAny(m, seq, start_anywhere, restrict_labels, interval < 1 ? 1 : interval);
}
