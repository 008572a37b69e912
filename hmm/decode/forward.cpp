// The forward pass, its workspace and the per-state posterior rows.
//
// Arithmetic follows one fixed order everywhere (sums in ascending state
// order, scaling by multiplying with the stored reciprocal), so that the flat
// pass used by Forward and the step functions on the model records give the
// same bits.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "forward.h"
#include "model.h"
#include "sequence.h"
#include "utils.h"

namespace {

// Without a letter table the state emits nothing. A zero-order model looks up every state by
// ctx[0]; otherwise each state reads the context index for its own order, so a state of order 2 in
// a model of higher order reads ctx[2].
double LetterProbOf(const Model *m, const State *s, const int *ctx) {
  if (!s->letter_prob) return 0.0;
  return s->letter_prob[m->max_order == 0 ? ctx[0] : ctx[s->order]];
}

// No imposed label (0) lets every state through, and so does an unlabelled state. With label 'a',
// states labelled 'a' and unlabelled states pass and a 'b' state is zeroed.
bool Passes(const State *s, char label) { return label == 0 || s->label == 0 || s->label == label; }

// cur[0..n-1] *= factor; returns whether the column is then clean (CleanColumn).
bool ScaleClean(double *cur, int n, double factor);

// Scales a finished column as ForwardScaledStep does; is_end(j) says whether
// state j may end the sequence. Returns the factor; *clean (when given) says
// whether the scaled column is clean (false for the last column).
template <typename IsEnd>
double ScaleValues(double *cur, int n, double S, double E, int last, IsEnd is_end, bool *clean = nullptr) {
  // An inner column is divided by its sum of positive values. For example S = 0.25 gives factor 4,
  // so the column sums to 1. A zero sum gives factor 0 and zeroes the column instead of dividing
  // by zero.
  if (!last) {
    const double factor = S == 0.0 ? 0.0 : 1.0 / S;
    if (clean)
      *clean = ScaleClean(cur, n, factor);
    else
      for (int j = 0; j < n; ++j) cur[j] *= factor;
    return factor;
  }
  if (clean) *clean = false;
  // The last column keeps only the states that may end the sequence, normalised by their sum E.
  // Every other state is set to 0.
  const double factor = E == 0.0 ? 0.0 : 1.0 / E;
  for (int j = 0; j < n; ++j) cur[j] = is_end(j) ? cur[j] * factor : 0.0;
  return factor;
}

// Scales the workspace's current column and keeps the books. Returns the
// forward total.
template <typename IsEnd>
double ScaleColumn(FBWork *ws, int n, double S, double E, int last, IsEnd is_end, bool *clean = nullptr) {
  // forward_total gains -ln of the sum used to normalise (E for the last column). Because each
  // column was normalised before, the sum of these is -ln of the prefix probability: sums 0.5 and
  // 0.2 give ln 2 + ln 5 = ln 10.
  ws->forward_total += CostOf(last ? E : S);
  // The factor is stored at the column's position so that a later pass can undo or repeat this
  // exact scaling.
  ws->scale[ws->position] = ScaleValues(ws->current, n, S, E, last, is_end, clean);
  // Only inner columns advance the position. After the last column it stays at L-1, where that
  // column's factor was stored.
  if (!last) ws->position++;
  return ws->forward_total;
}

// next[j] for the targets js..jend of D sources each (any number for D = 0):
// the sum over the sources in ascending order of prev[source] x probability,
// for the sources with prev > 0.
template <int D>
inline void GatherRun(const DecodeLayout &d, const double *__restrict prev, double *__restrict next, const int *js,
                      const int *jend) {
  // in_first, in_source and in_prob list each target's incoming emitting-target transitions,
  // ordered by ascending source.
  const int *in_first = d.in_first.data(), *in_source = d.in_source.data();
  const double *in_prob = d.in_prob.data();
  for (; js < jend; ++js) {
    const int j = *js;
    const int e0 = in_first[j];
    // With D fixed at compile time the inner loop has a known trip count. D = 0 is the general
    // case and reads the degree from in_first.
    const int e1 = D > 0 ? e0 + D : in_first[j + 1];
    double acc = 0.0;
    for (int e = e0; e < e1; ++e) {
      const double p = prev[in_source[e]];
      // Sources whose value is 0, negative or NaN add nothing. This is the same test ForwardStep
      // applies before pushing from a source, so the sums match bit for bit.
      acc = p > 0 ? acc + p * in_prob[e] : acc;
    }
    next[j] = acc;
  }
}

#if defined(__x86_64__)
// These functions are compiled for AVX2 alone and are called only when vectors_on found the
// instruction set at run time.
#define DECODE_AVX2 __attribute__((target("avx2")))

// The emitting-target sums, four targets at a time: each lane adds its
// target's terms in the plain order, with the same test on the source value.
// A term that fails the test is added as +0.0 rather than blended away: a sum
// that starts at +0.0 never becomes -0.0, so adding +0.0 leaves its bits as
// they are (infinities and NaN too), and the blend's latency leaves the
// chain of additions.
DECODE_AVX2 void QuadGather(const DecodeLayout &d, const double *__restrict prev, double *__restrict next) {
  const int groups = static_cast<int>(d.quad_degree.size());
  const int *tg = d.quad_target.data(), *src = d.quad_source.data(), *deg = d.quad_degree.data(),
            *first = d.quad_first.data();
  const double *pr = d.quad_prob.data();
  const __m256d zero = _mm256_setzero_pd();
  alignas(32) double out[4];
  // BuildQuads stores each group's sources interleaved: for edge e the four lanes' sources sit at
  // 4e..4e+3. Every lane therefore meets its terms in the same order as GatherRun.
  for (int g = 0; g < groups; ++g) {
    const int D = deg[g];
    const int *si = src + first[g];
    const double *pi = pr + first[g];
    __m256d acc = zero;
    for (int e = 0; e < D; ++e) {
      const int *x = si + 4 * e;
      // Four loads beat the gather instruction on the processors we run on.
      const __m256d p = _mm256_set_pd(prev[x[3]], prev[x[2]], prev[x[1]], prev[x[0]]);
      // The compare mask zeroes the term of a source that is not positive, so the term is added as
      // +0.0.
      acc = _mm256_add_pd(
          acc, _mm256_and_pd(_mm256_mul_pd(p, _mm256_loadu_pd(pi + 4 * e)), _mm256_cmp_pd(p, zero, _CMP_GT_OQ)));
    }
    _mm256_store_pd(out, acc);
    const int *t = tg + 4 * g;
    if (t[3] >= 0) {  // empty lanes come last, in the last group of a size
      next[t[0]] = out[0];
      next[t[1]] = out[1];
      next[t[2]] = out[2];
      next[t[3]] = out[3];
    } else {
      // Here t[3] is empty, so at most the first three lanes carry targets.
      for (int l = 0; l < 3; ++l)
        if (t[l] >= 0) next[t[l]] = out[l];
    }
  }
}

// A whole step without null targets or label, four consecutive targets at a
// time: their sums (each lane in the plain order, with the plain test), their
// emission, and their part of the column sums, which thus run in state order
// alongside the following groups.
template <bool kClean>
DECODE_AVX2 void SeqStep(const DecodeLayout &d, const double *__restrict letters, const double *__restrict prev,
                         double *__restrict next, double &sum, double &end_sum, bool last) {
  // A group here is four consecutive states 4g..4g+3. D is the largest degree among them, and
  // seq_lanes holds each lane's own degree. Shorter lanes are padded with source 0 and probability
  // 0.
  const int n = d.n;
  const int groups = static_cast<int>(d.seq_degree.size());
  const int *src = d.seq_source.data(), *deg = d.seq_degree.data(), *first = d.seq_first.data();
  const long long *lanes = d.seq_lanes.data(), *em = d.emit_bits.data(), *en = d.end_bits.data();
  const double *pr = d.seq_prob.data();
  const __m256d zero = _mm256_setzero_pd();
  alignas(32) double sv[4], ev[4], out[4];
  double S = 0.0, E = 0.0;
  for (int g = 0; g < groups; ++g) {
    const int D = deg[g];
    const int *si = src + first[g];
    const double *pi = pr + first[g];
    const __m256i have = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lanes + 4 * g));
    __m256d acc = zero;
    for (int e = 0; e < D; ++e) {
      const int *x = si + 4 * e;
      const __m256d p = _mm256_set_pd(prev[x[3]], prev[x[2]], prev[x[1]], prev[x[0]]);
      const __m256d term = _mm256_mul_pd(p, _mm256_loadu_pd(pi + 4 * e));
      // A clean previous column together with finite probabilities makes every term finite and
      // never negative-valued in its source. Padding and zero sources then contribute zeros, which
      // leave the sum's bits unchanged, so no masks are needed.
      if constexpr (kClean) {
        // A padding lane multiplies a finite source value by 0.
        acc = _mm256_add_pd(acc, term);
      } else {
        // A lane is real for edge e while its own degree is greater than e.
        const __m256d real = _mm256_castsi256_pd(_mm256_cmpgt_epi64(have, _mm256_set1_epi64x(e)));
        const __m256d take = _mm256_and_pd(real, _mm256_cmp_pd(p, zero, _CMP_GT_OQ));
        acc = _mm256_add_pd(acc, _mm256_and_pd(term, take));
      }
    }
    const int j = 4 * g;
    // A full group: emission multiplies only states marked in emit_bits (never state 0) whose sum
    // is positive, as the scalar sweep does.
    if (j + 4 <= n) {
      const __m256d emits = _mm256_castsi256_pd(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(em + j)));
      const __m256d m = _mm256_and_pd(emits, _mm256_cmp_pd(acc, zero, _CMP_GT_OQ));
      const __m256d v = _mm256_blendv_pd(acc, _mm256_mul_pd(acc, _mm256_loadu_pd(letters + j)), m);
      _mm256_storeu_pd(next + j, v);
      // Only positive values enter the column sums, matching the scalar test v > 0.
      const __m256d s = _mm256_and_pd(v, _mm256_cmp_pd(v, zero, _CMP_GT_OQ));
      _mm256_store_pd(sv, s);
      // The lanes are added one by one in state order, so S gets the same bits as the scalar
      // loop's running sum.
      S += sv[0];
      S += sv[1];
      S += sv[2];
      S += sv[3];
      // The end sum is only needed for the last column, so it is skipped elsewhere.
      if (last) {
        _mm256_store_pd(
            ev, _mm256_and_pd(s, _mm256_castsi256_pd(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(en + j)))));
        E += ev[0];
        E += ev[1];
        E += ev[2];
        E += ev[3];
      }
    } else {
      // The final partial group, with fewer than four real states, is finished lane by lane with
      // the scalar rules.
      _mm256_store_pd(out, acc);
      for (int k = j; k < n; ++k) {
        double v = out[k - j];
        if (em[k] && v > 0) v *= letters[k];
        next[k] = v;
        const double s = v > 0 ? v : 0.0;
        S += s;
        if (last && en[k]) E += s;
      }
    }
  }
  sum = S;
  end_sum = E;
}

// Scales and checks in one pass: a value is clean when it is at least 0 and below infinity. NaN
// fails both ordered compares. The four-lane masks are ANDed, so movemask 0xf means every lane of
// every full block passed.
DECODE_AVX2 bool ScaleCleanQuad(double *v, int n, double factor) {
  const __m256d zero = _mm256_setzero_pd(), inf = _mm256_set1_pd(HUGE_VAL), f = _mm256_set1_pd(factor);
  __m256d ok = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d x = _mm256_mul_pd(_mm256_loadu_pd(v + i), f);
    _mm256_storeu_pd(v + i, x);
    ok = _mm256_and_pd(ok, _mm256_and_pd(_mm256_cmp_pd(x, zero, _CMP_GE_OQ), _mm256_cmp_pd(x, inf, _CMP_LT_OQ)));
  }
  bool clean = _mm256_movemask_pd(ok) == 0xf;
  for (; i < n; ++i) {
    v[i] *= factor;
    clean = clean && v[i] >= 0 && v[i] < HUGE_VAL;
  }
  return clean;
}

// This is the same check as ScaleCleanQuad without scaling. The scalar tail continues from the
// vector result.
DECODE_AVX2 bool CleanColumnQuad(const double *v, int n) {
  const __m256d zero = _mm256_setzero_pd(), inf = _mm256_set1_pd(HUGE_VAL);
  __m256d ok = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d x = _mm256_loadu_pd(v + i);
    ok = _mm256_and_pd(ok, _mm256_and_pd(_mm256_cmp_pd(x, zero, _CMP_GE_OQ), _mm256_cmp_pd(x, inf, _CMP_LT_OQ)));
  }
  bool clean = _mm256_movemask_pd(ok) == 0xf;
  for (; i < n; ++i) clean = clean && v[i] >= 0 && v[i] < HUGE_VAL;
  return clean;
}

#endif

// Set once at start-up from the processor's AVX2 support. SetDecodeVectors can turn the vector
// paths off later.
bool vectors_on = [] {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}();

// ForwardStep over the flat view. The emitting targets are gathered per
// target over its sources in ascending order, which adds the same terms in
// the same order as pushing from the sources in ascending order.
// Only the last column's end sum is used; the others may leave it 0.
// prev_clean: prev is known to be clean (CleanColumn).
void FlatStep(const DecodeLayout &d, const int *ctx, char label, double *__restrict next, const double *__restrict prev,
              double &sum, double &end_sum, bool last, bool prev_clean = false) {
  const int n = d.n;
  const unsigned char *kind = d.kind.data();
#if defined(__x86_64__)
  if (vectors_on) {
    // With no transitions into null states and no label, the whole step, emission and sums
    // included, runs in SeqStep.
    if (d.no_null_targets && label == 0) {
      // The unmasked variant is chosen only when both the previous column is clean and every
      // transition probability is finite.
      if (prev_clean && d.finite_probs)
        SeqStep<true>(d, LetterRow(d, ctx), prev, next, sum, end_sum, last);
      else
        SeqStep<false>(d, LetterRow(d, ctx), prev, next, sum, end_sum, last);
      return;
    }
    // In the other cases the vector code fills only the emitting-target sums. Emission, labels and
    // null states are left to the scalar sweeps below.
    QuadGather(d, prev, next);
  } else
#endif
    // Targets with equal numbers of sources together, so that the inner loops
    // run a fixed number of times.
    for (size_t r = 0; r + 1 < d.run_first.size(); ++r) {
      const int *js = d.by_degree.data() + d.run_first[r], *jend = d.by_degree.data() + d.run_first[r + 1];
      // Degrees 1 to 8 get loops of fixed length. Any larger degree falls to the general
      // GatherRun<0>.
      switch (d.run_degree[r]) {
      case 0:
        for (; js < jend; ++js) next[*js] = 0.0;
        break;
      case 1: GatherRun<1>(d, prev, next, js, jend); break;
      case 2: GatherRun<2>(d, prev, next, js, jend); break;
      case 3: GatherRun<3>(d, prev, next, js, jend); break;
      case 4: GatherRun<4>(d, prev, next, js, jend); break;
      case 5: GatherRun<5>(d, prev, next, js, jend); break;
      case 6: GatherRun<6>(d, prev, next, js, jend); break;
      case 7: GatherRun<7>(d, prev, next, js, jend); break;
      case 8: GatherRun<8>(d, prev, next, js, jend); break;
      default: GatherRun<0>(d, prev, next, js, jend); break;
      }
    }
  // In a zero-order model the whole row of emission probabilities for this letter is read from the
  // precomputed table. Higher orders ask LetterProb for each state.
  const double *erow = d.max_order == 0 ? d.emis.data() + static_cast<size_t>(ctx[0]) * n : nullptr;
  double S = 0.0, E = 0.0;
  if (d.no_null_targets && label == 0) {
    // Nothing moves within the column: emission and sums in one sweep.
    for (int j = 0; j < n; ++j) {
      double v = next[j];
      // The begin state (j = 0) never emits here.
      if (j > 0 && (kind[j] & kEmits) && v > 0) v *= erow ? erow[j] : LetterProb(d, ctx, j);
      next[j] = v;
      if (v > 0) {
        S += v;
        if (kind[j] & kEnd) E += v;
      }
    }
    sum = S;
    end_sum = E;
    return;
  }
  const int *first = d.first.data(), *null_from = d.null_from.data(), *tgt = d.target.data();
  const double *prob = d.prob.data();
  // A state is zeroed by the label before its emission. An emitting state with a positive value
  // then pushes along its transitions from null_from on, which lead to null states.
  for (int j = 1; j < n; ++j) {
    if (label != 0 && d.label[j] != 0 && d.label[j] != label) next[j] = 0.0;
    if ((kind[j] & kEmits) && next[j] > 0) {
      next[j] *= erow ? erow[j] : LetterProb(d, ctx, j);
      const double v = next[j];
      for (int k = null_from[j], e = first[j + 1]; k < e; ++k) next[tgt[k]] += v * prob[k];
    }
  }
  // Second sweep in ascending state order: every positive state counts in the sums. Null states
  // also push their value along their own null transitions, as ForwardStep's last loop does.
  for (int j = 0; j < n; ++j) {
    const double v = next[j];
    if (!(v > 0)) continue;
    if (kind[j] & kNull)
      for (int k = null_from[j], e = first[j + 1]; k < e; ++k) next[tgt[k]] += v * prob[k];
    S += v;
    if (kind[j] & kEnd) E += v;
  }
  sum = S;
  end_sum = E;
}

}  // namespace

namespace {

// Groups of four lanes for the vector steps: the forward pass's targets by
// their number of sources, the backward pass's sources by their number of
// emitting targets (states ascending within a number).
void BuildQuads(DecodeLayout &d) {
  // Each of the three groupings rebuilds its vectors from scratch, so the layout can be rebuilt in
  // place for another model.
  const int n = d.n;
  d.quad_target.clear();
  d.quad_degree.clear();
  d.quad_first.clear();
  d.quad_source.clear();
  d.quad_prob.clear();
  // Each run of targets with the same in-degree is cut into fours. For example, a run of 6 targets
  // of degree 2 gives two groups; the second has lanes 2 and 3 set to -1, with source 0 and
  // probability 0 in their 2 edge slots.
  for (size_t r = 0; r + 1 < d.run_first.size(); ++r) {
    const int D = d.run_degree[r];
    for (int i = d.run_first[r]; i < d.run_first[r + 1]; i += 4) {
      d.quad_degree.push_back(D);
      d.quad_first.push_back(static_cast<int>(d.quad_source.size()));
      int lane[4];
      for (int l = 0; l < 4; ++l) {
        lane[l] = i + l < d.run_first[r + 1] ? d.by_degree[i + l] : -1;
        d.quad_target.push_back(lane[l]);
      }
      for (int e = 0; e < D; ++e)
        for (int l = 0; l < 4; ++l) {
          const int j = lane[l];
          d.quad_source.push_back(j >= 0 ? d.in_source[d.in_first[j] + e] : 0);
          d.quad_prob.push_back(j >= 0 ? d.in_prob[d.in_first[j] + e] : 0.0);
        }
    }
  }
  d.seq_degree.clear();
  d.seq_first.clear();
  d.seq_source.clear();
  d.seq_lanes.clear();
  d.seq_prob.clear();
  // Groups of four consecutive states for SeqStep. D is their largest degree, and seq_lanes keeps
  // each lane's real degree for the mask.
  for (int j0 = 0; j0 < n; j0 += 4) {
    int D = 0;
    for (int l = 0; l < 4; ++l) {
      const int j = j0 + l;
      const int deg = j < n ? d.in_first[j + 1] - d.in_first[j] : 0;
      d.seq_lanes.push_back(deg);
      D = std::max(D, deg);
    }
    d.seq_degree.push_back(D);
    d.seq_first.push_back(static_cast<int>(d.seq_source.size()));
    for (int e = 0; e < D; ++e)
      for (int l = 0; l < 4; ++l) {
        const int j = j0 + l;
        const bool real = j < n && e < d.in_first[j + 1] - d.in_first[j];
        d.seq_source.push_back(real ? d.in_source[d.in_first[j] + e] : 0);
        d.seq_prob.push_back(real ? d.in_prob[d.in_first[j] + e] : 0.0);
      }
  }
  // Counting sort of the states by their number of emitting-target transitions (null_from -
  // first). States stay ascending within a count.
  std::vector<int> by_out(n);
  {
    int max_out = 0;
    for (int j = 0; j < n; ++j) max_out = std::max(max_out, d.null_from[j] - d.first[j]);
    std::vector<int> start(max_out + 2, 0);
    for (int j = 0; j < n; ++j) start[d.null_from[j] - d.first[j] + 1]++;
    for (int g = 0; g <= max_out; ++g) start[g + 1] += start[g];
    for (int j = 0; j < n; ++j) by_out[start[d.null_from[j] - d.first[j]]++] = j;
  }
  d.back_state.clear();
  d.back_degree.clear();
  d.back_first.clear();
  d.back_target.clear();
  d.back_prob.clear();
  // Backward groups take up to four states with the same count from the sorted order, and unused
  // lanes are -1. A group never mixes counts, so a state with a new count starts a new group.
  for (int i = 0; i < n;) {
    const int D = d.null_from[by_out[i]] - d.first[by_out[i]];
    int lane[4];
    int l = 0;
    for (; l < 4 && i < n && d.null_from[by_out[i]] - d.first[by_out[i]] == D; ++l, ++i) lane[l] = by_out[i];
    for (; l < 4; ++l) lane[l] = -1;
    d.back_degree.push_back(D);
    d.back_first.push_back(static_cast<int>(d.back_target.size()));
    for (int k = 0; k < 4; ++k) d.back_state.push_back(lane[k]);
    for (int e = 0; e < D; ++e)
      for (int k = 0; k < 4; ++k) {
        const int j = lane[k];
        d.back_target.push_back(j >= 0 ? d.target[d.first[j] + e] : 0);
        d.back_prob.push_back(j >= 0 ? d.prob[d.first[j] + e] : 0.0);
      }
  }
}

}  // namespace

void BuildDecodeLayout(const Model *m, DecodeLayout &d, bool full) {
  const int n = m->nstates;
  d.n = n;
  d.K = m->alphabet ? m->alphabet->K : 0;
  d.max_order = m->max_order;
  d.first.assign(n + 1, 0);
  d.null_from.assign(n, 0);
  d.target.clear();
  d.prob.clear();
  d.label.assign(n, 0);
  d.kind.assign(n, 0);
  d.order.assign(n, 0);
  d.letters.assign(n, nullptr);
  d.trans_count.assign(n, nullptr);
  d.letter_count.assign(n, nullptr);
  for (int i = 0; i < n; ++i) {
    const State *s = m->state[i];
    d.first[i] = static_cast<int>(d.target.size());
    // Negative counts count as 0, and nemit is clamped to 0..ntrans. With nemit 5 and ntrans 3,
    // all 3 transitions are treated as emitting-target transitions.
    const int nt = s->ntrans > 0 ? s->ntrans : 0;
    const int ne = s->nemit < 0 ? 0 : s->nemit > nt ? nt : s->nemit;
    for (int k = 0; k < nt; ++k) {
      d.target.push_back(s->target[k]);
      d.prob.push_back(s->trans_prob ? s->trans_prob[k] : 0.0);
    }
    // Each state's transitions are split at null_from: those to emitting targets before it, those
    // to null states after it.
    d.null_from[i] = d.first[i] + ne;
    d.label[i] = s->label;
    d.kind[i] =
        static_cast<unsigned char>((s->type > 0 ? kEmits : 0) | (s->type == 0 ? kNull : 0) | (s->end ? kEnd : 0));
    d.order[i] = s->order;
    d.letters[i] = s->letter_prob;
    d.trans_count[i] = s->trans_count;
    d.letter_count[i] = s->letter_prob ? s->letter_count : nullptr;
  }
  d.first[n] = static_cast<int>(d.target.size());
  // The flag says no state has a transition past null_from, so no step needs the null sweeps.
  d.no_null_targets = true;
  for (int i = 0; i < n; ++i)
    if (d.null_from[i] < d.first[i + 1]) d.no_null_targets = false;
  d.letter_row.assign(static_cast<size_t>(n), 0.0);
  d.no_counts = true;
  d.emit_bits.assign(n, 0);
  d.end_bits.assign(n, 0);
  for (int i = 0; i < n; ++i) {
    if (d.trans_count[i] || d.letter_count[i]) d.no_counts = false;
    // The masks use -1 (all bits set) so the vector code can load them directly as lane masks.
    // State 0 is never marked as emitting.
    if (i > 0 && (d.kind[i] & kEmits)) d.emit_bits[i] = -1;
    if (d.kind[i] & kEnd) d.end_bits[i] = -1;
  }
  d.finite_probs = true;
  for (const double p : d.prob)
    if (!std::isfinite(p)) d.finite_probs = false;
  // A partial view stops here. The incoming lists, degree runs, vector groups, label slots and
  // emission table exist only in a full view.
  if (!full) return;
  // Emitting-target transitions grouped by target, sources ascending.
  d.in_first.assign(n + 1, 0);
  // Counting pass: count each target's incoming emitting-target transitions, prefix-sum the
  // counts, then fill in source order so sources ascend within each target.
  for (int i = 0; i < n; ++i)
    for (int k = d.first[i]; k < d.null_from[i]; ++k) d.in_first[d.target[k] + 1]++;
  for (int j = 0; j < n; ++j) d.in_first[j + 1] += d.in_first[j];
  d.in_source.resize(d.in_first[n]);
  d.in_prob.resize(d.in_first[n]);
  {
    std::vector<int> &fill = d.scratch;
    fill.assign(d.in_first.begin(), d.in_first.end() - 1);
    for (int i = 0; i < n; ++i)
      for (int k = d.first[i]; k < d.null_from[i]; ++k) {
        const int e = fill[d.target[k]]++;
        d.in_source[e] = i;
        d.in_prob[e] = d.prob[k];
      }
  }
  // Counting sort by degree keeps ascending state order within a degree.
  int max_degree = 0;
  for (int j = 0; j < n; ++j) max_degree = std::max(max_degree, d.in_first[j + 1] - d.in_first[j]);
  d.scratch.assign(max_degree + 2, 0);
  for (int j = 0; j < n; ++j) d.scratch[d.in_first[j + 1] - d.in_first[j] + 1]++;
  for (int g = 0; g <= max_degree; ++g) d.scratch[g + 1] += d.scratch[g];
  d.by_degree.resize(n);
  for (int j = 0; j < n; ++j) d.by_degree[d.scratch[d.in_first[j + 1] - d.in_first[j]]++] = j;
  d.run_first.clear();
  d.run_degree.clear();
  for (int r = 0; r < n; ++r) {
    const int j = d.by_degree[r], deg = d.in_first[j + 1] - d.in_first[j];
    if (d.run_degree.empty() || d.run_degree.back() != deg) {
      d.run_first.push_back(r);
      d.run_degree.push_back(deg);
    }
  }
  d.run_first.push_back(n);
  BuildQuads(d);
  // Each state from 1 gets the position of its label in the model's label string. Unlabelled
  // states, and labels not in the string, get the extra slot nlabels. slot_first and slot_member
  // then list the states slot by slot, in ascending order.
  const char *labels = m->labels ? m->labels : "";
  d.nlabels = static_cast<int>(std::strlen(labels));
  d.label_slot.assign(n, d.nlabels);
  for (int i = 1; i < n; ++i)
    if (const char *p = d.label[i] ? std::strchr(labels, d.label[i]) : nullptr)
      d.label_slot[i] = static_cast<int>(p - labels);
  d.slot_first.assign(d.nlabels + 2, 0);
  for (int i = 1; i < n; ++i) d.slot_first[d.label_slot[i] + 1]++;
  for (int k = 0; k <= d.nlabels; ++k) d.slot_first[k + 1] += d.slot_first[k];
  d.slot_member.resize(n > 1 ? n - 1 : 0);
  d.scratch.assign(d.slot_first.begin(), d.slot_first.end() - 1);
  for (int i = 1; i < n; ++i) d.slot_member[d.scratch[d.label_slot[i]]++] = i;
  // Zero-order table of (K+1) rows by n states, with row c for letter code c. Non-emitting states
  // keep 1.0, and an emitting state without a letter table gets 0.
  if (d.max_order == 0) {
    const int K = d.K;
    d.emis.assign(static_cast<size_t>(K + 1) * n, 1.0);
    for (int j = 0; j < n; ++j) {
      if (!(d.kind[j] & kEmits)) continue;
      for (int c = 0; c <= K; ++c) d.emis[static_cast<size_t>(c) * n + j] = d.letters[j] ? d.letters[j][c] : 0.0;
    }
  } else {
    d.emis.clear();
  }
}

bool DecodeVectors() { return vectors_on; }

// True when every value is finite and not negative. A NaN makes the column unclean.
bool CleanColumn(const double *v, int n) {
#if defined(__x86_64__)
  if (vectors_on) return CleanColumnQuad(v, n);
#endif
  for (int i = 0; i < n; ++i)
    if (!(v[i] >= 0 && v[i] < HUGE_VAL)) return false;
  return true;
}

namespace {

bool ScaleClean(double *cur, int n, double factor) {
#if defined(__x86_64__)
  if (vectors_on) return ScaleCleanQuad(cur, n, factor);
#endif
  bool clean = true;
  for (int j = 0; j < n; ++j) {
    cur[j] *= factor;
    clean = clean && cur[j] >= 0 && cur[j] < HUGE_VAL;
  }
  return clean;
}

}  // namespace

// The returned row is the layout's own letter_row for higher orders, so the next call overwrites
// it. Non-emitting states get 1.0 there.
const double *LetterRow(const DecodeLayout &d, const int *ctx) {
  if (d.max_order == 0) return d.emis.data() + static_cast<size_t>(ctx[0]) * d.n;
  double *row = d.letter_row.data();
  for (int j = 0; j < d.n; ++j) row[j] = d.emit_bits[j] ? LetterProb(d, ctx, j) : 1.0;
  return row;
}

// Turning the vectors on takes effect only on a processor with AVX2. On other builds the call
// changes nothing.
void SetDecodeVectors(bool on) {
#if defined(__x86_64__)
  vectors_on = on && __builtin_cpu_supports("avx2");
#else
  (void)on;
#endif
}

// The view is rebuilt unless fixed_model is set, the same model was seen, and the kept view is
// full or only a partial one is asked for. A kept partial view facing a full request is rebuilt.
DecodeLayout &WorkLayout(FBWork *ws, const Model *model, bool full) {
  if (!ws->layout) ws->layout = new DecodeLayout;
  // A full view serves a partial request too: both come from the same code.
  if (ws->fixed_model && ws->layout_model == model && (ws->layout_full || !full)) return *ws->layout;
  BuildDecodeLayout(model, *ws->layout, full);
  ws->layout_model = model;
  ws->layout_full = full;
  return *ws->layout;
}

// The context indices for position t come from the codes starting at t, for the model's alphabet
// size and highest order.
int *SequenceContexts(const Model *model, const Sequence *seq, int t) {
  return ContextIndex(reinterpret_cast<const char *>(seq->codes) + t, t, model->alphabet->K, model->max_order);
}

char RestrictLabel(const Sequence *seq, int restrict_labels, int t) {
  // Without read labels there is nothing to restrict to.
  return restrict_labels && seq->labels ? seq->labels[t] : 0;
}

FBWork *NewFBWork() { return new FBWork; }

// Negative sizes are treated as 0.
void SizeFBWork(FBWork *ws, int states, int length, int start_value) {
  if (states < 0) states = 0;
  if (length < 0) length = 0;
  const bool grow = states > ws->alloc_states || length > ws->alloc_length;
  // Room for at least one sequence position, so that row 0 always exists.
  const int rows = (length > 0 ? length : 1) + 1;
  if (ws->keep_columns) {
    // The kept columns are length+1 rows of states doubles in one block. Row 0 is column -1
    // because columns points one row in.
    if (grow || !ws->row_block || ws->kept_rows < rows || ws->alloc_states < states) {
      free(ws->row_block);
      free(ws->kept_block);
      const size_t width = states > 0 ? states : 1;
      ws->kept_block = CallocArray<double>(static_cast<size_t>(rows) * width);
      PreferHugePages(ws->kept_block, static_cast<size_t>(rows) * width * sizeof(double));
      ws->row_block = AllocArray<double *>(rows);
      for (int r = 0; r < rows; ++r) ws->row_block[r] = ws->kept_block + static_cast<size_t>(r) * width;
      ws->kept_rows = rows;
      ws->columns = ws->row_block + 1;
      // The start value is written to state 0 of columns 1..length-1 only when the block is made
      // anew; calloc zeroed everything else.
      if (states > 0)
        for (int t = 1; t < length; ++t) ws->columns[t][0] = start_value ? 1.0 : 0.0;
    }
    ws->previous = ws->columns[-1];
    ws->current = ws->columns[0];
  } else {
    // Without kept columns the workspace has two columns of its own, grown only when the state
    // count grows.
    if (states > ws->alloc_states || !ws->own_a) {
      free(ws->own_a);
      free(ws->own_b);
      ws->own_a = CallocArray<double>(states > 0 ? states : 1);
      ws->own_b = CallocArray<double>(states > 0 ? states : 1);
    }
    ws->current = ws->own_a;
    ws->previous = ws->own_b;
  }
  // The scale array has alloc_length+1 entries, with scale[-1] at the block's first entry,
  // matching the columns' -1 index.
  if (grow || !ws->scale_block) {
    if (grow) {
      ws->alloc_states = states;
      ws->alloc_length = length;
    }
    free(ws->scale_block);
    ws->scale_block = CallocArray<double>(static_cast<size_t>(ws->alloc_length > 0 ? ws->alloc_length : 1) + 1);
    PreferHugePages(ws->scale_block, (static_cast<size_t>(ws->alloc_length) + 1) * sizeof(double));
    ws->scale = ws->scale_block + 1;
  }
  ws->position = -1;
  ws->forward_total = 0.0;
  ws->backward_total = 0.0;
  // A new pass invalidates what the checkpoints held, including any result kept for reuse.
  if (ws->checkpoints) {
    ws->checkpoints->active = 0;
    ws->checkpoints->found.valid = 0;
  }
}

// The layout and checkpoints are owned objects; the column pointers are not freed, since they only
// point into these blocks.
void FreeFBWork(FBWork *ws) {
  if (!ws) return;
  free(ws->scale_block);
  free(ws->row_block);
  free(ws->kept_block);
  free(ws->own_a);
  free(ws->own_b);
  free(ws->back_a);
  free(ws->back_b);
  delete ws->layout;
  delete ws->checkpoints;
  delete ws;
}

void ForwardStart(Model *model, FBWork *ws) {
  const int n = model->nstates;
  double *col = ws->previous;
  for (int j = 0; j < n; ++j) col[j] = 0.0;
  col[0] = 1.0;
  if (model->nnull > 0) {
    const State *b = model->state[0];
    for (int k = b->nemit; k < b->ntrans; ++k) col[b->target[k]] += 1.0 * b->trans_prob[k];
    double S = 0.0;
    for (int j = 0; j < n; ++j) S += col[j];
    ws->forward_total += CostOf(S);
    const double factor = 1.0 / S;
    ws->scale[ws->position] = factor;
    for (int j = 0; j < n; ++j)
      if (col[j] > 0) col[j] *= factor;
  } else {
    // Without null states column -1 is already normalised: factor 1, total 0.
    ws->scale[ws->position] = 1.0;
    ws->forward_total = 0.0;
  }
  // Moves from position -1 to 0, the first letter.
  ws->position++;
}

// Three sweeps on the model records: push from positive states along emitting-target transitions;
// apply label and emission to states from 1 and push emitting states into null targets; then null
// states push on and the sums are taken.
void ForwardStep(Model *model, const int *ctx, char label, double *next, const double *prev, double *sum,
                 double *end_sum) {
  const int n = model->nstates;
  State **st = model->state;
  for (int j = 0; j < n; ++j) next[j] = 0.0;
  for (int i = 0; i < n; ++i) {
    if (!(prev[i] > 0)) continue;
    const State *s = st[i];
    for (int k = 0; k < s->nemit; ++k) next[s->target[k]] += prev[i] * s->trans_prob[k];
  }
  for (int j = 1; j < n; ++j) {
    const State *s = st[j];
    if (!Passes(s, label)) next[j] = 0.0;
    if (s->type > 0 && next[j] > 0) {
      next[j] *= LetterProbOf(model, s, ctx);
      for (int k = s->nemit; k < s->ntrans; ++k) next[s->target[k]] += next[j] * s->trans_prob[k];
    }
  }
  double S = 0.0, E = 0.0;
  for (int j = 0; j < n; ++j) {
    if (!(next[j] > 0)) continue;
    const State *s = st[j];
    if (s->type == 0)
      for (int k = s->nemit; k < s->ntrans; ++k) next[s->target[k]] += next[j] * s->trans_prob[k];
    S += next[j];
    if (s->end) E += next[j];
  }
  *sum = S;
  *end_sum = E;
}

// This is the record-based step with the same scaling and books as the flat pass; end states are
// read from the model.
double ForwardScaledStep(Model *model, const int *ctx, char label, int last, FBWork *ws) {
  double S, E;
  ForwardStep(model, ctx, label, ws->current, ws->previous, &S, &E);
  return ScaleColumn(ws, model->nstates, S, E, last, [model](int j) { return model->state[j]->end != 0; });
}

// active lists the states to push from and ends at a negative entry. After the push it is
// rewritten in place with this column's positive states (state 0 never among them) and ended with
// -10, ready for the next step.
void ForwardStepList(Model *model, const int *ctx, char label, double *next, const double *prev, int *active,
                     double *sum, double *end_sum) {
  const int n = model->nstates;
  State **st = model->state;
  for (int j = 0; j < n; ++j) next[j] = 0.0;
  for (int a = 0; active[a] >= 0; ++a) {
    const int i = active[a];
    const State *s = st[i];
    for (int k = 0; k < s->nemit; ++k) next[s->target[k]] += prev[i] * s->trans_prob[k];
  }
  int listed = 0;
  for (int j = 1; j < n; ++j) {
    const State *s = st[j];
    if (!Passes(s, label)) {
      next[j] = 0.0;
      continue;
    }
    if (!(next[j] > 0)) continue;
    if (s->type > 0) {
      next[j] *= LetterProbOf(model, s, ctx);
      for (int k = s->nemit; k < s->ntrans; ++k) next[s->target[k]] += next[j] * s->trans_prob[k];
      if (next[j] > 0) active[listed++] = j;
    } else {
      active[listed++] = j;
    }
  }
  active[listed] = -10;
  double S = 0.0, E = 0.0;
  // The sums run over the listed states only, in the order they were listed.
  for (int a = 0; a < listed; ++a) {
    const int j = active[a];
    S += next[j];
    if (st[j]->end) E += next[j];
  }
  *sum = S;
  *end_sum = E;
}

// Each object holds its own context table and result buffer, so a thread using it shares no
// context state with another. Rows are kept for each order up to max_order, with K+1 entries each.
OwnContexts::OwnContexts(const Sequence *seq, int K, int max_order)
    : codes_(seq->codes), K_(K), order_(max_order > 0 ? max_order : 0) {
  rows_.assign(static_cast<size_t>(order_) * (static_cast<size_t>(K) + 1), 0);
  result_.assign(static_cast<size_t>(order_) + 1, 0);
  ContextRows(K, order_, rows_.data());
}

const int *OwnContexts::at(int t) { return ContextIndexIn(codes_ + t, t, K_, order_, rows_.data(), result_.data()); }

namespace {

// Segment s of a checkpointed pass into rows, position t at (t - first) * n,
// with the contexts from cx (the shared table or a thread's own).
template <typename Cx>
void RecomputeRows(const DecodeLayout &d, const Sequence *seq, const ColumnCheckpoints &ck, int s, double *rows,
                   Cx &cx) {
  // Recomputes the columns of segment s from checkpoint slot s, which holds the column just before
  // the segment.
  const int n = ck.n, L = ck.length;
  const int first = s * ck.interval, last = std::min(first + ck.interval, L) - 1;
  auto is_end = [&d](int j) { return (d.kind[j] & kEnd) != 0; };
  const double *prev = ck.saved.data() + static_cast<size_t>(s) * n;
  bool clean = CleanColumn(prev, n);
  for (int t = first; t <= last; ++t) {
    double *row = rows + static_cast<size_t>(t - first) * n;
    // Positions the forward pass never reached get zero columns, which count as clean.
    if (t >= ck.reached) {
      std::memset(row, 0, sizeof(double) * n);
      clean = true;
    } else {
      double S, E;
      // Same step, label, last-column flag and chain of clean flags as the forward pass, so each
      // recomputed column has the same bits as the one first computed.
      FlatStep(d, cx.at(t), RestrictLabel(seq, ck.restrict_labels, t), row, prev, S, E, t == L - 1, clean);
      ScaleValues(row, n, S, E, t == L - 1, is_end, &clean);
    }
    prev = row;
  }
}

ColumnCheckpoints &CheckpointsOf(FBWork *ws) {
  if (!ws->checkpoints) ws->checkpoints = new ColumnCheckpoints;
  return *ws->checkpoints;
}

// Records match when the lengths agree and the stored codes are equal. Two empty records match
// without a comparison.
bool SameLetters(const ColumnCheckpoints::Found &f, const Sequence *seq) {
  return static_cast<size_t>(seq->length) == f.codes.size() &&
         (seq->length == 0 || std::memcmp(seq->codes, f.codes.data(), f.codes.size()) == 0);
}

// Forward with checkpoints: the columns go round two arrays and only the
// column before each segment is kept.
double ForwardCheckpointed(Model *model, Sequence *seq, FBWork *ws, int restrict_labels, PostStates *post) {
  const int n = model->nstates;
  const int L = seq->length;
  ColumnCheckpoints &ck = CheckpointsOf(ws);
  ck.found.valid = 0;
  ck.n = n;
  ck.length = L;
  int k = ws->checkpoint_interval;
  if (k <= 0) {
    // The default interval is about sqrt(L); L = 10000 gives 100.
    k = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(L))));
    // Segments small enough to stay in the caches, while their number stays small.
    const int cached = static_cast<int>((256 * 1024) / (static_cast<size_t>(n) * sizeof(double)));
    // Segments are at least as long as 256 KB of columns allows, capped at L. With n = 100 that is
    // 262144 / 800 = 327 columns.
    if (k < cached) k = std::min(cached, L);
    // Shorter segments, of about 1 MB, while their checkpoints take at most
    // 64 MB: the backward pass then runs over each while its columns are
    // still in the caches of the thread that made them.
    const double column = static_cast<double>(n) * sizeof(double);
    const int near = std::max(static_cast<int>((1 << 20) / column),
                              static_cast<int>(std::ceil(static_cast<double>(L) * column / (64 << 20))));
    // A longer interval is cut to near only when near still holds at least a cache-sized segment.
    if (cached > 0 && k > near && near >= cached) k = near;
  }
  if (k < 1) k = 1;
  ck.interval = k;
  // Segments round up: L = 1000 with k = 327 gives 4 segments.
  ck.segments = (L + k - 1) / k;
  ck.saved.resize(static_cast<size_t>(ck.segments) * n);
  ck.count = 0;
  ck.reached = 0;
  ck.restrict_labels = restrict_labels;
  ck.active = 1;
  const DecodeLayout &d = WorkLayout(ws, model);
  ForwardStart(model, ws);
  // Slot 0 holds column -1.
  std::memcpy(ck.saved.data(), ws->previous, sizeof(double) * n);
  Contexts cx(model, seq, d);
  auto is_end = [&d](int j) { return (d.kind[j] & kEnd) != 0; };
  bool clean = CleanColumn(ws->previous, n);
  for (int t = 0; t < L - 1; ++t) {
    double S, E;
    FlatStep(d, cx.at(t), RestrictLabel(seq, restrict_labels, t), ws->current, ws->previous, S, E, false, clean);
    const double r = ScaleColumn(ws, n, S, E, 0, is_end, &clean);
    if (post)
      for (int s = 0; s < post->n; ++s) {
        const double v = ws->current[post->states[s]];
        post->forward[s][t] = (v <= kCostTiny ? kCostImpossible : -std::log(v)) + ws->forward_total;
      }
    std::swap(ws->previous, ws->current);
    // After the swap previous holds column t. When t+1 is a multiple of k it becomes slot (t+1)/k,
    // the column before that segment; with k = 327, column 326 goes to slot 1.
    if ((t + 1) % k == 0)
      std::memcpy(ck.saved.data() + static_cast<size_t>((t + 1) / k) * n, ws->previous, sizeof(double) * n);
    // Once the total reaches impossible, the pass stops. Scales after the stop are 0, and slots of
    // segments after the stop are zeroed. reached tells RecomputeRows where to stop stepping.
    if (r >= kCostImpossible) {
      // The pass stops here: the positions after it have no columns.
      ck.reached = t + 1;
      for (int u = t + 1; u < L; ++u) ws->scale[u] = 0.0;
      for (int s = (t + 1) / k + 1; s < ck.segments; ++s)
        std::memset(ck.saved.data() + static_cast<size_t>(s) * n, 0, sizeof(double) * n);
      return ck.score = kCostImpossible;
    }
  }
  double S, E;
  // The last column needs no copy, since no segment follows it.
  FlatStep(d, cx.at(L - 1), RestrictLabel(seq, restrict_labels, L - 1), ws->current, ws->previous, S, E, true, clean);
  ck.reached = L;
  return ck.score = ScaleColumn(ws, n, S, E, 1, is_end);
}

}  // namespace

// The kept columns would take (length+1) x n doubles; for example n = 1000 and length 1000000 need
// about 8e9 bytes. Checkpoints are used when that exceeds checkpoint_above.
bool UsesCheckpoints(const FBWork *ws, int n, int length) {
  if (!ws->keep_columns || ws->checkpoint_above <= 0) return false;
  const double bytes = (static_cast<double>(length) + 1) * n * sizeof(double);
  return bytes > static_cast<double>(ws->checkpoint_above);
}

// The segment is recomputed into ck.rows. first and count are set so that KeptColumn can serve its
// positions.
void LoadSegment(Model *model, Sequence *seq, FBWork *ws, int s) {
  ColumnCheckpoints &ck = CheckpointsOf(ws);
  if (!ck.active || s < 0 || s >= ck.segments) FatalError("LoadSegment: no such segment of a checkpointed pass");
  ck.rows.resize(SegmentRoom(ck));
  ck.first = s * ck.interval;
  ck.count = SegmentCount(ck, s);
  const DecodeLayout &d = *ws->layout;
  Contexts cx(model, seq, d);
  RecomputeRows(d, seq, ck, s, ck.rows.data(), cx);
}

// Only the last segment can be shorter. With L = 1000 and k = 327, segment 3 starts at 981 and has
// 19 columns.
int SegmentCount(const ColumnCheckpoints &ck, int s) {
  const int first = s * ck.interval;
  return std::min(first + ck.interval, ck.length) - first;
}

void RecomputeSegment(const DecodeLayout &own, const Sequence *seq, const ColumnCheckpoints &ck, int s, double *rows,
                      OwnContexts &cx) {
  RecomputeRows(own, seq, ck, s, rows, cx);
}

// Without active checkpoints every column is kept. With them, column -1 is slot 0, and any other
// column must lie in the segment last loaded.
double *KeptColumn(FBWork *ws, int t) {
  const ColumnCheckpoints *ck = ws->checkpoints;
  if (!ck || !ck->active) return ws->columns[t];
  if (t == -1) return ws->checkpoints->saved.data();
  if (t < ck->first || t >= ck->first + ck->count) FatalError("KeptColumn: position outside the loaded segment");
  return ws->checkpoints->rows.data() + static_cast<size_t>(t - ck->first) * ck->n;
}

double Forward(Model *model, Sequence *seq, FBWork *ws, int restrict_labels, int start_anywhere, PostStates *post) {
  const int n = model->nstates;
  const int L = seq->length;
  // The stored result can be reused only for a plain pass: no posterior rows, no label
  // restriction, no start anywhere.
  if (ws->reuse_posterior && ws->checkpoints && ws->checkpoints->active && !post && !restrict_labels &&
      !start_anywhere) {
    const ColumnCheckpoints::Found &f = ws->checkpoints->found;
    // The passes ran over these letters already, and the caller keeps the model.
    if (f.valid && f.model == model && SameLetters(f, seq)) return f.score;
  }
  // Sizing with keep_columns cleared gives the two own columns instead of L+1 kept ones. The flag
  // is restored so the backward pass still sees a keep-columns workspace, served by the
  // checkpoints.
  const bool checkpointed = L >= 1 && n >= 1 && UsesCheckpoints(ws, n, L);
  if (checkpointed) {
    // Two columns of the workspace's own, as without kept columns.
    ws->keep_columns = 0;
    SizeFBWork(ws, n, L, start_anywhere);
    ws->keep_columns = 1;
  } else {
    SizeFBWork(ws, n, L, start_anywhere);
  }
  // An empty sequence has no letters to read: no path produces it.
  if (L < 1 || n < 1) return kCostImpossible;
  // Each per-state row needs one entry per position, and each listed state must exist in the
  // model.
  if (post) {
    if (post->length < L) FatalError("Posterior-states record shorter than the sequence");
    for (int s = 0; s < post->n; ++s)
      if (post->states[s] < 0 || post->states[s] >= n) FatalError("Posterior-states record names no state");
  }
  if (checkpointed) return ForwardCheckpointed(model, seq, ws, restrict_labels, post);
  const DecodeLayout &d = WorkLayout(ws, model);
  ForwardStart(model, ws);
  Contexts cx(model, seq, d);
  auto contexts = [&cx](int t) { return cx.at(t); };
  auto is_end = [&d](int j) { return (d.kind[j] & kEnd) != 0; };
  bool clean = CleanColumn(ws->previous, n);
  for (int t = 0; t < L - 1; ++t) {
    double S, E;
    FlatStep(d, contexts(t), RestrictLabel(seq, restrict_labels, t), ws->current, ws->previous, S, E, false, clean);
    const double r = ScaleColumn(ws, n, S, E, 0, is_end, &clean);
    if (post)
      for (int s = 0; s < post->n; ++s) {
        const double v = ws->current[post->states[s]];
        post->forward[s][t] = CostOf(v) + ws->forward_total;
      }
    // Kept columns advance the current pointer to the next stored column. Otherwise the two own
    // columns swap roles.
    if (ws->keep_columns) {
      ws->previous = ws->current;
      ws->current = ws->columns[t + 1];
    } else {
      double *tmp = ws->previous;
      ws->previous = ws->current;
      ws->current = tmp;
      ws->previous[0] = ws->current[0] = start_anywhere ? 1.0 : 0.0;
    }
    // An impossible prefix ends the pass: no later column is computed, and the cost is returned.
    if (r >= kCostImpossible) return kCostImpossible;
  }
  double S, E;
  FlatStep(d, contexts(L - 1), RestrictLabel(seq, restrict_labels, L - 1), ws->current, ws->previous, S, E, true,
           clean);
  return ScaleColumn(ws, n, S, E, 1, is_end);
}

double ForwardScore(Model *model, Sequence *seq, FBWork *ws, int restrict_labels, int start_anywhere) {
  return Forward(model, seq, ws, restrict_labels, start_anywhere, nullptr);
}

// Existing rows are always freed and made anew, zeroed. The state list survives only when n is
// unchanged, so the caller refills it otherwise.
PostStates *NewPostStates(int length, int n, PostStates *post) {
  if (length < 0) length = 0;
  if (n < 0) n = 0;
  if (post) {
    FreeMatrix(reinterpret_cast<void **>(post->forward), post->n);
    FreeMatrix(reinterpret_cast<void **>(post->backward), post->n);
    post->forward = post->backward = nullptr;
    if (n != post->n) {
      free(post->states);
      free(post->extra);
      post->states = post->extra = nullptr;
    }
  } else {
    post = new PostStates;
  }
  post->length = length;
  post->n = n;
  if (!post->states) post->states = CallocArray<int>(n > 0 ? n : 1);
  post->forward = reinterpret_cast<double **>(CallocMatrix(n, length, sizeof(double)));
  post->backward = reinterpret_cast<double **>(CallocMatrix(n, length, sizeof(double)));
  return post;
}

// This releases everything NewPostStates made, including the extra list.
void FreePostStates(PostStates *post) {
  if (!post) return;
  FreeMatrix(reinterpret_cast<void **>(post->forward), post->n);
  FreeMatrix(reinterpret_cast<void **>(post->backward), post->n);
  free(post->states);
  free(post->extra);
  delete post;
}
