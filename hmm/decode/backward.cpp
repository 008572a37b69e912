// The backward pass and posterior decoding.
#include "backward.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "forward.h"
#include "model.h"
#include "sequence.h"
#include "utils.h"

namespace {

// With counting, states whose scaled forward value is at most this are left
// out of the first sweep.
constexpr double kNegligible = 1e-100;

// Letter-table index of state j at the position whose contexts are ctx.
inline int LetterSlot(const DecodeLayout &d, const int *ctx, int j) {
  return d.max_order == 0 ? ctx[0] : ctx[d.order[j]];
}

// Adds the null-target part of state j's backward value within the column.
inline void NullTargets(const DecodeLayout &d, double *cur, int j, bool counting, double f, double w) {
  double *tc = counting ? d.trans_count[j] : nullptr;
  for (int k = d.null_from[j], e = d.first[j + 1]; k < e; ++k) {
    const double y = d.prob[k] * cur[d.target[k]];
    cur[j] += y;
    if (tc) tc[k - d.first[j]] += y * f * w;
  }
}

void EnsureBackColumns(FBWork *ws, int n) {
  ws->previous_clean = 0;
  if (ws->back_states < n || !ws->back_a) {
    free(ws->back_a);
    free(ws->back_b);
    ws->back_a = CallocArray<double>(n > 0 ? n : 1);
    ws->back_b = CallocArray<double>(n > 0 ? n : 1);
    ws->back_states = n;
  }
  ws->current = ws->back_a;
  ws->previous = ws->back_b;
}

void StartFlat(const DecodeLayout &d, const int *ctx, char label, FBWork *ws, bool counting, double w) {
  const int n = d.n;
  ws->unit_value = 1.0;
  ws->previous_clean = 0;
  if (ws->keep_columns) EnsureBackColumns(ws, n);
  double *cur = ws->current;
  const double *col = counting ? KeptColumn(ws, ws->position) : nullptr;
  cur[0] = 0.0;
  for (int j = n - 1; j >= 1; --j) {
    cur[j] = ((d.kind[j] & kEnd) && PassesLabel(d, label, j)) ? 1.0 : 0.0;
    const double f = counting ? col[j] : 0.0;
    if (d.kind[j] & kNull) NullTargets(d, cur, j, counting, f, w);
  }
  // States of type below 0 pass nothing on within a column (as in the
  // forward pass), so only emitting states take their null-target parts here.
  for (int j = n - 1; j >= 1; --j) {
    if (!(d.kind[j] & kEmits) || !PassesLabel(d, label, j)) continue;
    const double f = counting ? col[j] : 0.0;
    NullTargets(d, cur, j, counting, f, w);
    if (counting && d.letter_count[j]) d.letter_count[j][LetterSlot(d, ctx, j)] += f * cur[j] * w;
  }
}

// Sweeps A and B for a model without null targets and no label restriction:
// nothing moves within the column, so each state is finished in one visit
// (the counts are added in the same order as by the two sweeps). Returns 0.0
// exactly when the column sum would be 0.0.
#if defined(__x86_64__)
double QuadSimpleStep(const DecodeLayout &d, FBWork *ws, bool counting);
#endif

double SimpleStep(const DecodeLayout &d, const int *ctx, FBWork *ws, bool counting, double w) {
#if defined(__x86_64__)
  if (d.no_counts && DecodeVectors()) return QuadSimpleStep(d, ws, counting);
#endif
  const int n = d.n;
  double *__restrict cur = ws->current;
  const double *__restrict prev = ws->previous;
  const double *col = counting ? KeptColumn(ws, ws->position) : nullptr;
  const int *first = d.first.data(), *null_from = d.null_from.data(), *tgt = d.target.data();
  const double *prob = d.prob.data();
  const unsigned char *kind = d.kind.data();
  double *const *tcs = d.trans_count.data();
  double *const *lcs = d.letter_count.data();
  bool positive = false, other = false;
  for (int j = n - 1; j >= 0; --j) {
    double acc = cur[j];
    double f = 0.0;
    bool skip = false;
    if (counting) {
      f = col[j];
      skip = f <= kNegligible;
    }
    if (!skip) {
      double *tc = counting ? tcs[j] : nullptr;
      const int k0 = first[j], k1 = null_from[j];
      if (tc) {
        for (int k = k0; k < k1; ++k) {
          const double p = prev[tgt[k]];
          if (!(p > 0)) continue;
          const double y = p * prob[k];
          acc += y;
          tc[k - k0] += y * f * w;
        }
      } else {
        for (int k = k0; k < k1; ++k) {
          const double p = prev[tgt[k]];
          if (p > 0) acc += p * prob[k];
        }
      }
    }
    cur[j] = acc;
    if (counting && (kind[j] & kEmits) && lcs[j]) lcs[j][LetterSlot(d, ctx, j)] += acc * f * w;
    positive |= acc > 0;
    other |= !(acc >= 0);
  }
  if (!other) return positive ? 1.0 : 0.0;
  double S = 0.0;
  for (int j = n - 1; j >= 0; --j) S += cur[j];
  return S;
}

#if defined(__x86_64__)
// SimpleStep without count arrays, four states at a time: each lane adds its
// state's terms in the plain order with the same tests, and the two flags are
// gathered over all lanes. As in the backward pass, the current column is all
// 0 on entry.
// The emitting-target sum of four sources over D terms each (D < 0: the
// group's own count d), lane by lane in the plain order.
template <bool kClean, int D>
__attribute__((target("avx2"), always_inline)) inline __m256d BackSums(const int *__restrict ti,
                                                                       const double *__restrict pi,
                                                                       const double *__restrict prev, int d) {
  const __m256d zero = _mm256_setzero_pd();
  // The preparation of the column left every entry 0.
  __m256d acc = zero;
  const int count = D >= 0 ? D : d;
  for (int e = 0; e < count; ++e) {
    const int *x = ti + 4 * e;
    const __m256d p = _mm256_set_pd(prev[x[3]], prev[x[2]], prev[x[1]], prev[x[0]]);
    const __m256d term = _mm256_mul_pd(p, _mm256_loadu_pd(pi + 4 * e));
    // A term failing the > 0 test adds +0.0, which leaves the sum (never
    // -0.0, as it starts at +0.0) as it is; over a clean column the term
    // itself is then 0 (CleanColumn).
    if constexpr (kClean)
      acc = _mm256_add_pd(acc, term);
    else
      acc = _mm256_add_pd(acc, _mm256_and_pd(term, _mm256_cmp_pd(p, zero, _CMP_GT_OQ)));
  }
  return acc;
}

template <bool kClean>
__attribute__((target("avx2"))) double QuadSimpleStepOf(const DecodeLayout &d, FBWork *ws, bool counting) {
  double *__restrict cur = ws->current;
  const double *__restrict prev = ws->previous;
  const double *col = counting ? KeptColumn(ws, ws->position) : nullptr;
  const int groups = static_cast<int>(d.back_degree.size());
  const int *st = d.back_state.data(), *tg = d.back_target.data(), *deg = d.back_degree.data(),
            *first = d.back_first.data();
  const double *pr = d.back_prob.data();
  const __m256d zero = _mm256_setzero_pd();
  const __m256d tiny = _mm256_set1_pd(kNegligible);
  __m256d positive = zero, other = zero;
  alignas(32) double out[4];
  for (int g = 0; g < groups; ++g) {
    const int *j = st + 4 * g;
    const int *ti = tg + first[g];
    const double *pi = pr + first[g];
    __m256d acc;
    // Fixed counts unrolled: a model whose states all have so many targets
    // runs without a loop branch per group.
    switch (deg[g]) {
    case 2: acc = BackSums<kClean, 2>(ti, pi, prev, 2); break;
    case 3: acc = BackSums<kClean, 3>(ti, pi, prev, 3); break;
    case 4: acc = BackSums<kClean, 4>(ti, pi, prev, 4); break;
    default: acc = BackSums<kClean, -1>(ti, pi, prev, deg[g]); break;
    }
    // Lanes ascend, so four consecutive states show in the last one.
    if (j[3] == j[0] + 3) {
      const int j0 = j[0];
      if (col) acc = _mm256_blendv_pd(acc, zero, _mm256_cmp_pd(_mm256_loadu_pd(col + j0), tiny, _CMP_LE_OQ));
      positive = _mm256_or_pd(positive, _mm256_cmp_pd(acc, zero, _CMP_GT_OQ));
      other = _mm256_or_pd(other, _mm256_cmp_pd(acc, zero, _CMP_NGE_UQ));
      // One store, which the next preparation sweep can read back whole.
      _mm256_storeu_pd(cur + j0, acc);
      continue;
    }
    const int j0 = j[0] >= 0 ? j[0] : 0, j1 = j[1] >= 0 ? j[1] : 0, j2 = j[2] >= 0 ? j[2] : 0,
              j3 = j[3] >= 0 ? j[3] : 0;
    if (col) {
      const __m256d f = _mm256_set_pd(col[j3], col[j2], col[j1], col[j0]);
      acc = _mm256_blendv_pd(acc, zero, _mm256_cmp_pd(f, tiny, _CMP_LE_OQ));
    }
    // Only the last group of a size has empty lanes, and they come last.
    __m256d gt = _mm256_cmp_pd(acc, zero, _CMP_GT_OQ), nge = _mm256_cmp_pd(acc, zero, _CMP_NGE_UQ);
    _mm256_store_pd(out, acc);
    if (j[3] >= 0) {
      cur[j0] = out[0];
      cur[j1] = out[1];
      cur[j2] = out[2];
      cur[j3] = out[3];
    } else {
      const __m256d live =
          _mm256_castsi256_pd(_mm256_cmpgt_epi64(_mm256_set_epi64x(j[3], j[2], j[1], j[0]), _mm256_set1_epi64x(-1)));
      gt = _mm256_and_pd(gt, live);
      nge = _mm256_and_pd(nge, live);
      for (int l = 0; l < 4; ++l)
        if (j[l] >= 0) cur[j[l]] = out[l];
    }
    positive = _mm256_or_pd(positive, gt);
    other = _mm256_or_pd(other, nge);
  }
  if (_mm256_movemask_pd(other) == 0) return _mm256_movemask_pd(positive) ? 1.0 : 0.0;
  double S = 0.0;
  for (int k = d.n - 1; k >= 0; --k) S += cur[k];
  return S;
}

double QuadSimpleStep(const DecodeLayout &d, FBWork *ws, bool counting) {
  if (d.finite_probs && ws->previous_clean) return QuadSimpleStepOf<true>(d, ws, counting);
  return QuadSimpleStepOf<false>(d, ws, counting);
}
#endif

// Sweeps A and B at the workspace's position. With kExactSum the column sum
// is returned; otherwise only whether it is 0 matters, and the result is 0.0
// exactly when the sum in ascending order would be 0.0.
template <bool kExactSum>
double StepFlat(const DecodeLayout &d, const int *ctx, char label, FBWork *ws, bool counting, double w) {
  if (!kExactSum && d.no_null_targets && label == 0) return SimpleStep(d, ctx, ws, counting, w);
  const int n = d.n;
  double *__restrict cur = ws->current;
  const double *__restrict prev = ws->previous;
  const double *col = counting ? KeptColumn(ws, ws->position) : nullptr;
  const int *first = d.first.data(), *null_from = d.null_from.data(), *tgt = d.target.data();
  const double *prob = d.prob.data();
  for (int j = n - 1; j >= 0; --j) {
    double f = 0.0;
    if (counting) {
      f = col[j];
      if (f <= kNegligible) continue;
    }
    if (!PassesLabel(d, label, j)) continue;
    double *tc = counting ? d.trans_count[j] : nullptr;
    double acc = cur[j];
    if (tc) {
      for (int k = first[j], e = null_from[j]; k < e; ++k) {
        const double p = prev[tgt[k]];
        if (!(p > 0)) continue;
        const double y = p * prob[k];
        acc += y;
        tc[k - first[j]] += y * f * w;
      }
    } else {
      for (int k = first[j], e = null_from[j]; k < e; ++k) {
        const double p = prev[tgt[k]];
        if (p > 0) acc += p * prob[k];
      }
    }
    cur[j] = acc;
    if (d.kind[j] & kNull) NullTargets(d, cur, j, counting, f, w);
  }
  double S = 0.0;
  bool positive = false, other = false;  // some entry > 0; some entry < 0 or NaN
  for (int j = n - 1; j >= 0; --j) {
    if ((d.kind[j] & kEmits) && PassesLabel(d, label, j)) {
      const double f = counting ? col[j] : 0.0;
      if (null_from[j] < first[j + 1]) NullTargets(d, cur, j, counting, f, w);
      if (counting && d.letter_count[j]) d.letter_count[j][LetterSlot(d, ctx, j)] += cur[j] * f * w;
    }
    if (kExactSum) {
      S += cur[j];
    } else {
      positive |= cur[j] > 0;
      other |= !(cur[j] >= 0);
    }
  }
  if (kExactSum) return S;
  // A sum of entries that are all >= 0 is 0 exactly when none is above 0.
  if (!other) return positive ? 1.0 : 0.0;
  for (int j = n - 1; j >= 0; --j) S += cur[j];
  return S;
}

void FinishFlat(const DecodeLayout &d, FBWork *ws, bool counting, double w) {
  const int n = d.n;
  double *cur = ws->current;
  const double *prev = ws->previous;
  const double *col = counting ? KeptColumn(ws, -1) : nullptr;
  for (int j = n - 1; j >= 0; --j) {
    if (!(d.kind[j] & kNull)) continue;
    const double f = counting ? col[j] : 0.0;
    double *tc = counting ? d.trans_count[j] : nullptr;
    for (int k = d.first[j], e = d.null_from[j]; k < e; ++k) {
      const double p = prev[d.target[k]];
      if (!(p > 0)) continue;
      const double y = p * d.prob[k];
      cur[j] += y;
      if (tc) tc[k - d.first[j]] += y * f * w;
    }
    NullTargets(d, cur, j, counting, f, w);
  }
  if (ws->keep_columns) ws->current = ws->previous = nullptr;
}

#if defined(__x86_64__)
// Prepare's sweep over states 1..n-1, four at a time (same products, same
// tests), with posterior (when kProduct) set to forward times the entries
// first (posterior may be forward itself). Returns whether the entries end
// clean (CleanColumn).
// GCC would split the zeroing of cur into a memset call per column.
#if defined(__GNUC__) && !defined(__clang__)
#define DECODE_ONE_LOOP __attribute__((optimize("no-tree-loop-distribute-patterns")))
#else
#define DECODE_ONE_LOOP
#endif
template <bool kProduct>
__attribute__((target("avx2"))) DECODE_ONE_LOOP bool QuadPrepare(const double *__restrict letters,
                                                                 const long long *emits, double *__restrict cur,
                                                                 double *__restrict prev, double sc, int n,
                                                                 const double *forward, double *posterior) {
  const __m256d zero = _mm256_setzero_pd(), scale = _mm256_set1_pd(sc), inf = _mm256_set1_pd(HUGE_VAL);
  __m256d ok = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  int i = 1;
  for (; i + 4 <= n; i += 4) {
    _mm256_storeu_pd(cur + i, zero);
    const __m256d b = _mm256_loadu_pd(prev + i);
    if constexpr (kProduct) _mm256_storeu_pd(posterior + i, _mm256_mul_pd(_mm256_loadu_pd(forward + i), b));
    __m256d v = _mm256_mul_pd(b, scale);
    const __m256d em = _mm256_castsi256_pd(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(emits + i)));
    const __m256d m = _mm256_and_pd(em, _mm256_cmp_pd(v, zero, _CMP_GT_OQ));
    v = _mm256_blendv_pd(v, _mm256_mul_pd(v, _mm256_loadu_pd(letters + i)), m);
    _mm256_storeu_pd(prev + i, v);
    ok = _mm256_and_pd(ok, _mm256_and_pd(_mm256_cmp_pd(v, zero, _CMP_GE_OQ), _mm256_cmp_pd(v, inf, _CMP_LT_OQ)));
  }
  bool clean = _mm256_movemask_pd(ok) == 0xf;
  for (; i < n; ++i) {
    cur[i] = 0.0;
    if constexpr (kProduct) posterior[i] = forward[i] * prev[i];
    double v = prev[i] * sc;
    if (v > 0 && emits[i]) v *= letters[i];
    prev[i] = v;
    clean = clean && v >= 0 && v < HUGE_VAL;
  }
  return clean;
}
#endif

// Exchanges the columns and prepares the one just computed (position t) for
// the step before it. With forward (the kept forward column of t), posterior gets its entries
// 1..n-1 times the backward values first (the posterior products; posterior
// may be forward itself). Without total, backward_total is left as it is.
void Prepare(const DecodeLayout &d, const int *ctx, FBWork *ws, int t, const double *forward = nullptr,
             double *posterior = nullptr, bool total = true) {
  double *tmp = ws->previous;
  ws->previous = ws->current;
  ws->current = tmp;
  const int n = d.n;
  double *__restrict cur = ws->current;
  double *__restrict prev = ws->previous;
  const double sc = ws->scale[t];
  const unsigned char *kind = d.kind.data();
#if defined(__x86_64__)
  if (DecodeVectors() && n > 1) {
    const double *letters = LetterRow(d, ctx);
    // The begin state as below; the others four at a time.
    cur[0] = 0.0;
    prev[0] *= sc;
    if (prev[0] > 0 && (kind[0] & kEmits)) prev[0] *= LetterProb(d, ctx, 0);
    const bool rest = forward ? QuadPrepare<true>(letters, d.emit_bits.data(), cur, prev, sc, n, forward, posterior)
                              : QuadPrepare<false>(letters, d.emit_bits.data(), cur, prev, sc, n, nullptr, nullptr);
    ws->previous_clean = rest && prev[0] >= 0 && prev[0] < HUGE_VAL;
    if (total) ws->backward_total -= CostOf(sc);
    ws->position--;
    return;
  }
#endif
  ws->previous_clean = 0;
  if (forward)
    for (int i = 1; i < n; ++i) posterior[i] = forward[i] * prev[i];
  if (d.max_order == 0) {
    const double *erow = d.emis.data() + static_cast<size_t>(ctx[0]) * n;
    for (int i = 0; i < n; ++i) {
      cur[i] = 0.0;
      double v = prev[i] * sc;
      if (v > 0 && (kind[i] & kEmits)) v *= erow[i];
      prev[i] = v;
    }
  } else {
    for (int i = 0; i < n; ++i) {
      cur[i] = 0.0;
      prev[i] *= sc;
      if (prev[i] > 0 && (kind[i] & kEmits)) prev[i] *= LetterProb(d, ctx, i);
    }
  }
  if (total) ws->backward_total -= CostOf(sc);
  ws->position--;
}

void CheckPost(const PostStates *post, int L, int n) {
  if (!post) return;
  if (post->length < L) FatalError("Posterior-states record shorter than the sequence");
  for (int s = 0; s < post->n; ++s)
    if (post->states[s] < 0 || post->states[s] >= n) FatalError("Posterior-states record names no state");
}

void RequireLabels(const Model *m) {
  if (!m->labels || !m->labels[0]) FatalError("Model has no labels");
}

void RequireColumns(const FBWork *ws) {
  const bool checkpointed = ws->checkpoints && ws->checkpoints->active;
  if (!ws->keep_columns || (!ws->columns && !checkpointed))
    FatalError("Posterior decoding needs a workspace that keeps its columns");
}

#if defined(__x86_64__)
// Without NaN among P[1..n-1] the plain search below finds the first state
// whose value equals the largest; that is found four at a time. Returns -1
// when some value is NaN.
__attribute__((target("avx2"))) int QuadBestState(const double *P, int n) {
  __m256d top = _mm256_loadu_pd(P + 1);
  __m256d nan = _mm256_cmp_pd(top, top, _CMP_UNORD_Q);
  int i = 5;
  for (; i + 4 <= n; i += 4) {
    const __m256d v = _mm256_loadu_pd(P + i);
    nan = _mm256_or_pd(nan, _mm256_cmp_pd(v, v, _CMP_UNORD_Q));
    top = _mm256_max_pd(top, v);
  }
  if (_mm256_movemask_pd(nan)) return -1;
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, top);
  double m = lanes[0];
  for (int l = 1; l < 4; ++l) m = lanes[l] > m ? lanes[l] : m;
  for (; i < n; ++i) {
    if (P[i] != P[i]) return -1;
    m = P[i] > m ? P[i] : m;
  }
  for (int k = 1; k < n; ++k)
    if (P[k] == m) return k;
  return -1;
}
#endif

int BestState(const double *P, int n) {
  if (n <= 1) return 0;
#if defined(__x86_64__)
  if (n >= 5 && DecodeVectors()) {
    const int k = QuadBestState(P, n);
    if (k >= 0) return k;
  }
#endif
  int best = 1;
  double value = P[1];
  for (int i = 2; i < n; ++i)
    if (P[i] > value) {
      best = i;
      value = P[i];
    }
  return best;
}

// Where the decoders put what they keep of the posterior column of position
// t (null: not wanted): best[t] the most probable state (ties to the lowest),
// label[t] the label whose states sum highest (ties to the first; 0 when the
// unlabelled states win), table[t * nlabels + k] the sum of label k.
struct SummaryOut {
  int *best = nullptr;
  char *label = nullptr;
  double *table = nullptr;
};

// The summaries of posterior columns P (entries 1..n-1 are the products)
// into out: the label sums add each label's states in ascending order, as a
// plain sum per label does. Columns come one at a time (One) or are gathered
// four at a time (Add, then Flush for the rest), which the vector
// instructions summarize together, one column in each lane.
class ColumnSummary {
 public:
  ColumnSummary(const DecodeLayout &layout, const Model *m, const SummaryOut &out)
      : d_(layout),
        model_(m),
        out_(out),
        n_(layout.n),
        nl_(layout.nlabels),
        sums_(4 * (static_cast<size_t>(nl_) + 1)),
        lanes_(4 * static_cast<size_t>(n_)) {}

  // The column P of position t.
  void One(const double *P, int t) {
    if (out_.best) out_.best[t] = BestState(P, n_);
    if (!out_.label && !out_.table) return;
    const int *first = d_.slot_first.data(), *member = d_.slot_member.data();
    for (int k = 0; k <= nl_; ++k) {
      double acc = 0.0;
      for (int m = first[k]; m < first[k + 1]; ++m) acc += P[member[m]];
      sums_[k] = acc;
    }
    Keep(sums_.data(), t);
  }

  // The column P of position t, summarized by the time Flush returns; P
  // must stay as it is until then.
  void Add(const double *P, int t) {
    column_[held_] = P;
    position_[held_] = t;
    if (++held_ < 4) return;
    held_ = 0;
#if defined(__x86_64__)
    if (n_ > 1 && DecodeVectors()) {
      Quad();
      return;
    }
#endif
    for (int l = 0; l < 4; ++l) One(column_[l], position_[l]);
  }
  void Flush() {
    for (int l = 0; l < held_; ++l) One(column_[l], position_[l]);
    held_ = 0;
  }

 private:
  char LabelOf(const double *sums) const {
    int best = 0;
    for (int k = 1; k <= nl_; ++k)
      if (sums[k] > sums[best]) best = k;
    return best < nl_ ? model_->labels[best] : 0;
  }

  void Keep(const double *sums, int t) const {
    if (out_.label) out_.label[t] = LabelOf(sums);
    if (out_.table) std::copy(sums, sums + nl_, out_.table + static_cast<size_t>(t) * nl_);
  }

#if defined(__x86_64__)
  // The four columns held, one in each lane: every lane does what One does
  // for its column, with the same comparisons and the same sums.
  __attribute__((target("avx2"))) void Quad() {
    const double *P0 = column_[0], *P1 = column_[1], *P2 = column_[2], *P3 = column_[3];
    // Entry i of the four columns side by side at lanes_[4i .. 4i+3], for
    // i = 1 .. n-1: a transpose of four states at a time.
    double *V = lanes_.data();
    int i = 1;
    for (; i + 4 <= n_; i += 4) {
      const __m256d a = _mm256_loadu_pd(P0 + i), b = _mm256_loadu_pd(P1 + i), c = _mm256_loadu_pd(P2 + i),
                    e = _mm256_loadu_pd(P3 + i);
      const __m256d ab0 = _mm256_unpacklo_pd(a, b), ab1 = _mm256_unpackhi_pd(a, b), ce0 = _mm256_unpacklo_pd(c, e),
                    ce1 = _mm256_unpackhi_pd(c, e);
      _mm256_storeu_pd(V + 4 * i, _mm256_permute2f128_pd(ab0, ce0, 0x20));
      _mm256_storeu_pd(V + 4 * (i + 1), _mm256_permute2f128_pd(ab1, ce1, 0x20));
      _mm256_storeu_pd(V + 4 * (i + 2), _mm256_permute2f128_pd(ab0, ce0, 0x31));
      _mm256_storeu_pd(V + 4 * (i + 3), _mm256_permute2f128_pd(ab1, ce1, 0x31));
    }
    for (; i < n_; ++i) _mm256_storeu_pd(V + 4 * i, _mm256_set_pd(P3[i], P2[i], P1[i], P0[i]));
    if (out_.best) {
      // The plain search (a state replaces the best only when strictly
      // greater) as two chains, odd states from state 1 and even states from
      // -infinity; the result is the first state of the largest value (state
      // 1 when it is NaN, as nothing is greater), which the odd chain holds
      // when its value is the greater or a NaN, the lower of the two states
      // on equal values, else the even chain's state.
      __m256d value = _mm256_loadu_pd(V + 4);
      __m256d best = _mm256_set1_pd(1.0);
      __m256d value2 = _mm256_set1_pd(-HUGE_VAL);
      __m256d best2 = _mm256_set1_pd(static_cast<double>(n_));
      int j = 2;
      for (; j + 1 < n_; j += 2) {
        const __m256d v2 = _mm256_loadu_pd(V + 4 * j), v = _mm256_loadu_pd(V + 4 * (j + 1));
        const __m256d gt2 = _mm256_cmp_pd(v2, value2, _CMP_GT_OQ), gt = _mm256_cmp_pd(v, value, _CMP_GT_OQ);
        value2 = _mm256_blendv_pd(value2, v2, gt2);
        best2 = _mm256_blendv_pd(best2, _mm256_set1_pd(static_cast<double>(j)), gt2);
        value = _mm256_blendv_pd(value, v, gt);
        best = _mm256_blendv_pd(best, _mm256_set1_pd(static_cast<double>(j + 1)), gt);
      }
      if (j < n_) {
        const __m256d v2 = _mm256_loadu_pd(V + 4 * j);
        const __m256d gt2 = _mm256_cmp_pd(v2, value2, _CMP_GT_OQ);
        value2 = _mm256_blendv_pd(value2, v2, gt2);
        best2 = _mm256_blendv_pd(best2, _mm256_set1_pd(static_cast<double>(j)), gt2);
      }
      best = _mm256_blendv_pd(best, best2, _mm256_cmp_pd(value2, value, _CMP_GT_OQ));
      best = _mm256_blendv_pd(best, _mm256_min_pd(best, best2), _mm256_cmp_pd(value2, value, _CMP_EQ_OQ));
      alignas(32) double lane[4];
      _mm256_store_pd(lane, best);
      for (int l = 0; l < 4; ++l) out_.best[position_[l]] = static_cast<int>(lane[l]);
    }
    if (!out_.label && !out_.table) return;
    const int *first = d_.slot_first.data(), *member = d_.slot_member.data();
    const size_t width = static_cast<size_t>(nl_) + 1;
    alignas(32) double lane[4];
    for (int k = 0; k <= nl_; ++k) {
      __m256d acc = _mm256_setzero_pd();
      for (int m = first[k]; m < first[k + 1]; ++m) acc = _mm256_add_pd(acc, _mm256_loadu_pd(V + 4 * member[m]));
      _mm256_store_pd(lane, acc);
      for (int l = 0; l < 4; ++l) sums_[l * width + k] = lane[l];
    }
    for (int l = 0; l < 4; ++l) Keep(sums_.data() + l * width, position_[l]);
  }
#endif

  const DecodeLayout &d_;
  const Model *model_;
  SummaryOut out_;
  int n_, nl_;
  std::vector<double> sums_;   // label sums of up to four columns, each with the unlabelled slot last
  std::vector<double> lanes_;  // the four columns held, transposed
  const double *column_[4] = {};
  int position_[4] = {};
  int held_ = 0;
};

}  // namespace

void BackwardStart(Model *model, const int *ctx, char label, FBWork *ws, int counting, double weight) {
  StartFlat(WorkLayout(ws, model, false), ctx, label, ws, counting != 0, weight);
}

double BackwardStep(Model *model, const int *ctx, char label, FBWork *ws, int counting, double weight) {
  return StepFlat<true>(WorkLayout(ws, model, false), ctx, label, ws, counting != 0, weight);
}

void BackwardFinish(Model *model, FBWork *ws, int counting, double weight) {
  FinishFlat(WorkLayout(ws, model, false), ws, counting != 0, weight);
}

namespace {

bool Checkpointed(const FBWork *ws) { return ws->checkpoints && ws->checkpoints->active; }

// Two threads taking turns over the segments of a checkpointed backward pass
// (FBWork's recompute_ahead): each recomputes a segment into a buffer of its
// own while the other runs the backward steps over the segment after it, then
// runs the steps over its own segment once the other has finished, and
// summarizes that segment's posterior columns after handing on the turn; the
// forward columns thus stay in the caches of the thread that made them. The
// steps themselves run strictly one segment after the other, in the order of
// the plain pass, with the turn handed over under a lock. The second thread
// works on a copy of the model's view and a context table of its own, so the
// calling thread may use the shared ones meanwhile.
class Turns {
 public:
  // Waits until segment s may start its steps; false when the pass stopped.
  // A turn usually comes within a segment's time: the wait spins a little
  // before it sleeps, which saves the wake-up on the pass's critical path.
  bool Await(int s) {
    for (int i = 0; i < kSpins && !Ready(s); ++i) Pause();
    if (!Ready(s)) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return Ready(s); });
    }
    return !stopped_.load(std::memory_order_acquire);
  }
  // Segment s may start (-1: the steps are over).
  void Hand(int s) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      turn_.store(s, std::memory_order_release);
    }
    changed_.notify_all();
  }
  // The steps gave up in segment s.
  void Stop(int s) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_at_ = s;
      stopped_.store(true, std::memory_order_release);
    }
    changed_.notify_all();
  }
  int StoppedAt() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_.load(std::memory_order_acquire) ? stopped_at_ : -1;
  }

 private:
  static constexpr int kSpins = 4000;
  static void Pause() {
#if defined(__x86_64__)
    _mm_pause();
#endif
  }
  bool Ready(int s) const {
    return turn_.load(std::memory_order_acquire) == s || stopped_.load(std::memory_order_acquire);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<int> turn_{-2};
  std::atomic<bool> stopped_{false};
  int stopped_at_ = -1;  // set under the lock before stopped_
};

// Whether the process may run on two processors or more.
bool TwoProcessors() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) >= 2;
#endif
  return std::thread::hardware_concurrency() >= 2;
}

// Whether the workspace asks for a second thread (FBWork::recompute_ahead).
bool SecondThread(const FBWork *ws) {
  return ws->recompute_ahead == 2 || (ws->recompute_ahead == 1 && TwoProcessors());
}

// RealBackward; with checkpoints, the segments are recomputed as the pass
// reaches them. With take, every posterior column is summarized: inline as
// the pass finishes it with kept columns, a segment at a time with
// checkpoints (by the thread that ran its steps, once it has handed on the
// turn). Positions before a failing step, and the last one, have their
// forward values, as the kept columns do. Without total, backward_total is
// not kept (post needs it).
int BackwardPass(Model *model, Sequence *seq, FBWork *ws, int restrict_labels, int products, PostStates *post,
                 ColumnSummary *take = nullptr, bool total = true) {
  const int L = seq->length;
  const int n = model->nstates;
  if (L < 1 || n < 1) return 0;
  CheckPost(post, L, n);
  if (post) total = true;
  ColumnCheckpoints *ck = Checkpointed(ws) ? ws->checkpoints : nullptr;
  if (ck && (ck->length != L || ck->n != n)) FatalError("Backward pass over another record than the forward pass");
  const DecodeLayout &d = WorkLayout(ws, model);
  const bool counting = ws->keep_columns != 0;
  // Products need the kept forward columns.
  const bool multiply = products && ws->keep_columns && (ck || ws->columns);
  if (counting && !ck && !ws->columns) FatalError("Backward pass without a forward pass");
  if (take && !multiply) take = nullptr;
  const double w = seq->weight;
  const int T = L - 1;
  // The steps over positions hi down to lo, with a thread's own view and
  // contexts; returns where the pass gave up, or -1.
  auto steps = [&](const DecodeLayout &dd, auto &cxx, int hi, int lo) -> int {
    for (int t = hi; t >= lo; --t) {
      const int *ctx = cxx.at(t);
      const double r = StepFlat<false>(dd, ctx, RestrictLabel(seq, restrict_labels, t), ws, counting, w);
      if (r == 0.0) return t;
      if (post)
        for (int s = 0; s < post->n; ++s)
          post->backward[s][t] = CostOf(ws->current[post->states[s]]) + ws->backward_total;
      if (multiply) {
        double *col = KeptColumn(ws, t);
        Prepare(dd, ctx, ws, t, col, col, total);
        if (take && !ck) take->Add(col, t);
      } else {
        Prepare(dd, ctx, ws, t, nullptr, nullptr, total);
      }
    }
    return -1;
  };
  auto give_up = [&](int t) {
    fprintf(stderr, "RealBackward: Backward calc gives 0, time=%d\n", t);
    fprintf(stderr, "RealBackward: Giving up on sequence %s (length %d)\n", seq->id ? seq->id : "", L);
    if (ws->keep_columns) ws->current = ws->previous = nullptr;
    if (ck) ck->gave_up_at = t;
  };
  // The columns of a segment, from its rows.
  auto summarize = [n](ColumnSummary &cs, const double *rows, int first, int count) {
    for (int u = 0; u < count; ++u) cs.Add(rows + static_cast<size_t>(u) * n, first + u);
    cs.Flush();
  };
  // With checkpoints, after giving up in segment s: the segments before it.
  auto before = [&](int s) {
    if (!take) return;
    for (int e = s - 1; e >= 0; --e) {
      LoadSegment(model, seq, ws, e);
      summarize(*take, ck->rows.data(), ck->first, ck->count);
    }
  };
  auto last_of = [&](int s) { return s * ck->interval + SegmentCount(*ck, s) - 1; };

  Contexts cx(model, seq, d);
  const int S = ck ? ck->segments - 1 : 0;
  std::optional<Turns> turns;
  std::optional<std::thread> helper;
  double *mine = nullptr;  // the calling thread's buffer
  if (ck) LoadSegment(model, seq, ws, S);
  if (ck && S > 0 && SecondThread(ws)) {
    turns.emplace();
    mine = ck->rows.data();
    ck->ahead.resize(SegmentRoom(*ck));
    double *theirs = ck->ahead.data();
    std::optional<ColumnSummary> their_take;
    if (take) their_take.emplace(*take);
    // The second thread: segments S-1, S-3, ... Where none is to be had,
    // all on this one.
    try {
      helper.emplace([&, theirs, own = DecodeLayout(d), ocx = OwnContexts(seq, d.K, d.max_order),
                      cs = std::move(their_take)]() mutable {
        for (int s = S - 1; s >= 0; s -= 2) {
          RecomputeSegment(own, seq, *ck, s, theirs, ocx);
          if (!turns->Await(s)) return;
          if (ck->rows.data() != theirs) std::swap(ck->rows, ck->ahead);
          const int first = s * ck->interval, count = SegmentCount(*ck, s);
          ck->first = first;
          ck->count = count;
          const int g = steps(own, ocx, last_of(s), first);
          if (g >= 0) {
            give_up(g);
            turns->Stop(s);
          } else {
            turns->Hand(s - 1);
          }
          if (cs) summarize(*cs, theirs, first, count);
          if (g >= 0) return;
        }
      });
    } catch (const std::system_error &) {
      turns.reset();
    }
  }
  ws->position = T;
  const int *ctx = cx.at(T);
  StartFlat(d, ctx, RestrictLabel(seq, restrict_labels, T), ws, counting, w);
  if (take && !ck) take->One(KeptColumn(ws, T), T);
  Prepare(d, ctx, ws, T, nullptr, nullptr, total);
  if (!ck) {
    const int g = steps(d, cx, T - 1, 0);
    if (take) take->Flush();
    if (g >= 0) {
      give_up(g);
      // Positions g and before keep their forward values.
      if (take)
        for (int u = g; u >= 0; --u) take->One(ws->columns[u], u);
      return 0;
    }
  } else if (!turns) {
    for (int s = S; s >= 0; --s) {
      if (s < S) LoadSegment(model, seq, ws, s);
      const int g = steps(d, cx, s == S ? T - 1 : last_of(s), ck->first);
      if (take) summarize(*take, ck->rows.data(), ck->first, ck->count);
      if (g >= 0) {
        give_up(g);
        before(s);
        return 0;
      }
    }
  } else {
    // This thread: segments S, S-2, ...
    OwnContexts ocx(seq, d.K, d.max_order);
    bool over = false;
    for (int s = S; s >= 0; s -= 2) {
      if (s < S) {
        RecomputeSegment(d, seq, *ck, s, mine, ocx);
        if (!turns->Await(s)) {
          over = true;
          break;
        }
        if (ck->rows.data() != mine) std::swap(ck->rows, ck->ahead);
        ck->first = s * ck->interval;
        ck->count = SegmentCount(*ck, s);
      }
      const int first = ck->first, count = ck->count;
      const int g = steps(d, cx, s == S ? T - 1 : last_of(s), first);
      if (g >= 0) {
        give_up(g);
        turns->Stop(s);
        over = true;
      } else {
        turns->Hand(s - 1);
      }
      if (take) summarize(*take, mine, first, count);
      if (over) break;
    }
    if (!over) turns->Await(-1);  // the other thread's last segment
    helper->join();
    helper.reset();
    const int stopped = turns->StoppedAt();
    if (stopped >= 0) {
      before(stopped);
      return 0;
    }
  }
  FinishFlat(d, ws, counting, w);
  return 1;
}

// With checkpoints and reuse_posterior: what the decoders need of the
// record's posterior columns, from one backward pass. The table's label sums
// are kept only when asked for. Returns the record's results.
const ColumnCheckpoints::Found &FindPosterior(Model *model, Sequence *seq, FBWork *ws, bool sums) {
  ColumnCheckpoints &ck = *ws->checkpoints;
  ColumnCheckpoints::Found &f = ck.found;
  const bool same = f.valid && f.model == model && static_cast<size_t>(seq->length) == f.codes.size() &&
                    (seq->length == 0 || std::memcmp(seq->codes, f.codes.data(), f.codes.size()) == 0);
  if (same && (!sums || !f.sums.empty())) {
    // The pass ran already: only its messages are repeated.
    if (f.gave_up >= 0) {
      fprintf(stderr, "RealBackward: Backward calc gives 0, time=%d\n", f.gave_up);
      fprintf(stderr, "RealBackward: Giving up on sequence %s (length %d)\n", seq->id ? seq->id : "", seq->length);
    }
    return f;
  }
  f.valid = 0;
  const int L = seq->length;
  const DecodeLayout &d = WorkLayout(ws, model);
  const int nl = d.nlabels;
  // Every position gets its values from the sink.
  FreshSize(f.best, static_cast<size_t>(L));
  FreshSize(f.label, static_cast<size_t>(L));
  FreshSize(f.sums, sums ? static_cast<size_t>(L) * nl : 0);
  f.nlabels = nl;
  ColumnSummary take(d, model, {f.best.data(), f.label.data(), sums ? f.sums.data() : nullptr});
  // Where the pass gives up shows in its message; the pass knows it first.
  const int ok = BackwardPass(model, seq, ws, 0, 1, nullptr, &take, false);
  f.gave_up = ok ? -1 : ck.gave_up_at;
  f.model = model;
  FreshSize(f.codes, static_cast<size_t>(L));
  std::copy(seq->codes, seq->codes + L, f.codes.begin());
  f.score = ck.score;
  f.valid = ck.restrict_labels == 0;
  return f;
}

// The summaries out of the posterior column of every position.
void SummarizePosterior(Model *model, Sequence *seq, FBWork *ws, const SummaryOut &out) {
  ColumnSummary take(WorkLayout(ws, model), model, out);
  BackwardPass(model, seq, ws, 0, 1, nullptr, &take, false);
}

}  // namespace

int RealBackward(Model *model, Sequence *seq, FBWork *ws, int restrict_labels, int products, PostStates *post) {
  return BackwardPass(model, seq, ws, restrict_labels, products, post, nullptr);
}

int RealBackwardPosterior(Model *model, Sequence *seq, FBWork *ws, int restrict_labels) {
  return RealBackward(model, seq, ws, restrict_labels, 1, nullptr);
}

int RealBackwardOnly(Model *model, Sequence *seq, FBWork *ws, int restrict_labels) {
  return RealBackward(model, seq, ws, restrict_labels, 0, nullptr);
}

void PosteriorDecode(Model *model, Sequence *seq, FBWork *ws) {
  RequireLabels(model);
  RequireColumns(ws);
  const int L = seq->length > 0 ? seq->length : 0;
  if (!seq->path) seq->path = CallocArray<int>(L > 0 ? L : 1);
  if (!seq->predicted) seq->predicted = CallocArray<char>(static_cast<size_t>(L) + 1);
  seq->predicted[L] = 0;
  if (Checkpointed(ws) && ws->reuse_posterior && L > 0) {
    const ColumnCheckpoints::Found &f = FindPosterior(model, seq, ws, false);
    std::copy(f.best.begin(), f.best.end(), seq->path);
    std::copy(f.label.begin(), f.label.end(), seq->predicted);
    return;
  }
  SummarizePosterior(model, seq, ws, {seq->path, seq->predicted, nullptr});
}

void OneStateDecode(Model *model, Sequence *seq, FBWork *ws) {
  RequireColumns(ws);
  const int L = seq->length > 0 ? seq->length : 0;
  if (!seq->path) seq->path = CallocArray<int>(L > 0 ? L : 1);
  if (Checkpointed(ws) && ws->reuse_posterior && L > 0) {
    const ColumnCheckpoints::Found &f = FindPosterior(model, seq, ws, false);
    std::copy(f.best.begin(), f.best.end(), seq->path);
    return;
  }
  SummarizePosterior(model, seq, ws, {seq->path, nullptr, nullptr});
}

void PathToLabels(Model *model, Sequence *seq) {
  const int L = seq->length > 0 ? seq->length : 0;
  if (!seq->predicted) seq->predicted = CallocArray<char>(static_cast<size_t>(L) + 1);
  for (int t = 0; t < L; ++t) {
    const int s = seq->path ? seq->path[t] : 0;
    seq->predicted[t] = s >= 0 && s < model->nstates ? model->state[s]->label : 0;
  }
  seq->predicted[L] = 0;
}

int FormatTableValue(double x, char *out) {
  char value[kFixedBuffer];
  const int len = FormatFixed(x, 5, value);
  if (len >= 10) {
    std::memcpy(out, value, static_cast<size_t>(len) + 1);
    return len;
  }
  // The usual short value: byte by byte, cheaper than the library calls.
  const int pad = 10 - len;
  for (int i = 0; i < pad; ++i) out[i] = ' ';
  for (int i = 0; i <= len; ++i) out[pad + i] = value[i];
  return 10;
}

void PrintPostLabProb(Model *model, Sequence *seq, FBWork *ws, FILE *out) {
  RequireLabels(model);
  RequireColumns(ws);
  const char *labels = model->labels;
  const int nl = static_cast<int>(std::strlen(labels));
  fprintf(out, "#   ");
  for (int k = 0; k < nl; ++k) fprintf(out, "      %c   ", labels[k]);
  fprintf(out, "\n");
  const int L = seq->length;
  if (L < 1) return;  // nothing for the backward pass to do either
  // Unlabelled states take no part in the table. The rows come last first
  // with checkpoints: they wait for the whole record.
  const int stride = WorkLayout(ws, model).nlabels;
  const double *sums;
  UnsetVector<double> own;
  if (Checkpointed(ws) && ws->reuse_posterior) {
    sums = FindPosterior(model, seq, ws, true).sums.data();
  } else {
    FreshSize(own, static_cast<size_t>(L) * stride);
    SummarizePosterior(model, seq, ws, {nullptr, nullptr, own.data()});
    sums = own.data();
  }
  // The rows go out in blocks of many. A long table takes turns with a
  // second thread, which formats every other block while this one formats
  // and writes the rest, all in order.
  const char *letters = model->alphabet->letters;
  const size_t most = 5 + static_cast<size_t>(nl) * 330;  // longest row
  const int per_block = static_cast<int>(std::min<size_t>(L, std::max<size_t>(1, (size_t{4} << 20) / most)));
  auto format = [&](int t0, int t1, char *p) {
    const char *start = p;
    for (int t = t0; t < t1; ++t) {
      *p++ = letters[seq->codes[t]];
      *p++ = ' ';
      if (seq->labels) {
        // A position without a label shows '0', as label files write it.
        *p++ = seq->labels[t] ? seq->labels[t] : '0';
        *p++ = ' ';
      } else {
        *p++ = ' ';
        *p++ = ' ';
      }
      const double *row = sums + static_cast<size_t>(t) * stride;
      for (int k = 0; k < nl; ++k) p += FormatTableValue(row[k], p);
      *p++ = '\n';
    }
    return static_cast<size_t>(p - start);
  };
  const int blocks = static_cast<int>((static_cast<long long>(L) + per_block - 1) / per_block);
  const size_t room = static_cast<size_t>(per_block) * most;
  UnsetVector<char> mine(room);  // only the bytes written are touched
  auto rows_of = [&](int b, int &t0, int &t1) {
    t0 = b * per_block;
    t1 = static_cast<int>(std::min<long long>(static_cast<long long>(t0) + per_block, L));
  };
  auto alone = [&] {
    for (int b = 0; b < blocks; ++b) {
      int t0, t1;
      rows_of(b, t0, t1);
      fwrite(mine.data(), 1, format(t0, t1, mine.data()), out);
    }
  };
  if (blocks < 4 || !SecondThread(ws)) {
    alone();
    return;
  }
  // The other thread's blocks 1, 3, 5, ... go round two buffers: block 2j+1
  // into buffer j % 2, once block 2j-3 has been written from it.
  UnsetVector<char> theirs[2] = {UnsetVector<char>(room), UnsetVector<char>(room)};
  size_t length[2] = {0, 0};
  std::mutex mutex;
  std::condition_variable changed;
  int formatted = 0, written = 0;  // of the other thread's blocks
  std::thread helper;
  try {
    helper = std::thread([&] {
      for (int j = 0; 2 * j + 1 < blocks; ++j) {
        {
          std::unique_lock<std::mutex> lock(mutex);
          changed.wait(lock, [&] { return written >= j - 1; });
        }
        int t0, t1;
        rows_of(2 * j + 1, t0, t1);
        const size_t len = format(t0, t1, theirs[j % 2].data());
        {
          std::lock_guard<std::mutex> lock(mutex);
          length[j % 2] = len;
          formatted = j + 1;
        }
        changed.notify_all();
      }
    });
  } catch (const std::system_error &) {
    alone();  // no second thread to be had
    return;
  }
  for (int b = 0; b < blocks; ++b) {
    if (b % 2 == 0) {
      int t0, t1;
      rows_of(b, t0, t1);
      fwrite(mine.data(), 1, format(t0, t1, mine.data()), out);
      continue;
    }
    const int j = b / 2;
    size_t len;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return formatted > j; });
      len = length[j % 2];
    }
    fwrite(theirs[j % 2].data(), 1, len, out);
    {
      std::lock_guard<std::mutex> lock(mutex);
      written = j + 1;
    }
    changed.notify_all();
  }
  helper.join();
}

void PrintTrace(Model *model, Sequence *seq, FBWork *ws, int restrict_labels, int products, PostStates *post) {
  if (Checkpointed(ws)) FatalError("PrintTrace needs every forward column; the workspace kept checkpoints");
  RealBackward(model, seq, ws, restrict_labels, products, post);
  const int n = model->nstates;
  printf("\n");
  if (seq->labels) {
    printf("#     Viterbi             |   Label Forward\n");
    printf("# Obs lab pred state incr |   State 1 to %d\n", n - 1);
  } else {
    printf("#     Viterbi    |   Label Forward\n");
    printf("# Obs state incr |   State 1 to %d\n", n - 1);
  }
  printf("#------------------------------------------\n");
  // The trace follows a state path from an earlier decoding.
  if (!seq->path || !ws->columns) return;
  const int K = model->alphabet->K;
  int prev_state = 0;
  for (int t = 0; t < seq->length; ++t) {
    const int s = seq->path[t];
    const State *st = s >= 0 && s < n ? model->state[s] : nullptr;
    const int code = seq->codes[t];
    printf("%c ", model->alphabet->letters[code]);
    if (seq->labels) printf("%c ", seq->labels[t]);
    if (st && st->label)
      printf("%c ", st->label);
    else
      printf("  ");
    printf("%-7s", st && st->name ? st->name : "");
    // Probability of the step onto s: 0 when s is no target of the state before.
    double incr = 0.0;
    if (st && prev_state >= 0 && prev_state < n) {
      const State *ps = model->state[prev_state];
      for (int k = 0; k < ps->ntrans; ++k)
        if (ps->target[k] == s) {
          incr = ps->trans_prob ? ps->trans_prob[k] : 0.0;
          break;
        }
      if (st->letter_prob) incr *= st->letter_prob[code < K ? code : K];
    }
    printf(" %5.4lf |", incr);
    for (int i = 1; i < n; ++i) printf(" %5.4lf", ws->columns[t][i]);
    printf("\n");
    prev_state = s;
  }
}
