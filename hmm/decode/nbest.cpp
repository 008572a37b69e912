// N-best decoding: every hypothesis advances one position, ranks in the
// per-state tables of best costs, branches into the labels it reaches, and is
// restricted to its label, rescaled and pruned. The literal form of the same
// step, which this one is checked against, is in nbest_plain.cpp.
#include "nbest.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "fbwork.h"
#include "forward.h"
#include "model.h"
#include "sequence.h"
#include "utils.h"

namespace {

constexpr int kListEnd = -10;

// A segment of one user (label, start, score -1) after prev, which gains a user.
HypSegment *FillSegment(HypSegment *s, HypSegment *prev, char label, int start) {
  s->prev = prev;
  if (prev) ++prev->users;
  s->score = -1.0;
  s->users = 1;
  s->start = start;
  s->label = label;
  return s;
}

// Segments freed by one decoding, kept for its later branches (each was
// allocated on its own, so any of them can also leave with a final hypothesis
// and be freed by FreeHyp).
class SegmentPool {
 public:
  SegmentPool() = default;
  SegmentPool(const SegmentPool &) = delete;
  SegmentPool &operator=(const SegmentPool &) = delete;
  ~SegmentPool() {
    while (free_) {
      HypSegment *p = free_->prev;
      free(free_);
      free_ = p;
    }
  }
  HypSegment *Push(HypSegment *prev, char label, int start) {
    if (!free_) return PushSegment(prev, label, start);
    HypSegment *s = free_;
    free_ = s->prev;
    return FillSegment(s, prev, label, start);
  }
  void Release(HypSegment *seg) {
    while (seg && --seg->users == 0) {
      HypSegment *p = seg->prev;
      seg->prev = free_;
      free_ = seg;
      seg = p;
    }
  }

 private:
  HypSegment *free_ = nullptr;
};

// v[at[0]] + v[at[1]] + ... in that order. On its own so that the sum stays
// in a register: its latency is the restriction's critical path.
__attribute__((noinline)) double SumAt(const double *v, const int *at, int count) {
  double S = 0.0;
  for (int a = 0; a < count; ++a) S += v[at[a]];
  return S;
}

#if defined(__x86_64__)
// Per 4-bit mask: the lanes set, in order, then anything.
alignas(16) constexpr int kLanes[16][4] = {
    {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0}, {1, 2, 0, 0}, {0, 1, 2, 0},
    {3, 0, 0, 0}, {0, 3, 0, 0}, {1, 3, 0, 0}, {0, 1, 3, 0}, {2, 3, 0, 0}, {0, 2, 3, 0}, {1, 2, 3, 0}, {0, 1, 2, 3}};
constexpr int kLaneCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// The fused emission and gate of states j .. nn-1, four at a time; the
// states whose candidate passes go to pass from count on (room for four
// more). Each lane computes what the scalar loop of Advance does. Returns
// the first state not done.
__attribute__((target("avx2"))) int GateFour(double *__restrict next, const double *__restrict erow,
                                             const double *__restrict g, int j, int nn, double wide, double factor,
                                             int *__restrict pass, int &count) {
  const __m256d zero = _mm256_setzero_pd(), w = _mm256_set1_pd(wide), f = _mm256_set1_pd(factor);
  int c = count;
  for (; j + 3 < nn; j += 4) {
    const __m256d x = _mm256_loadu_pd(next + j);
    const __m256d v =
        _mm256_blendv_pd(x, _mm256_mul_pd(x, _mm256_loadu_pd(erow + j)), _mm256_cmp_pd(x, zero, _CMP_GT_OQ));
    _mm256_storeu_pd(next + j, v);
    const int m =
        _mm256_movemask_pd(_mm256_cmp_pd(_mm256_mul_pd(v, w), _mm256_mul_pd(f, _mm256_loadu_pd(g + j)), _CMP_GT_OQ));
    const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i *>(kLanes[m]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(pass + c), _mm_add_epi32(lanes, _mm_set1_epi32(j)));
    c += kLaneCount[m];
  }
  count = c;
  return j;
}

// The q a candidate v of a hypothesis with the given inverse gate factor
// gets in Offer, or 0. The inverse is 0 or at most e^100, so a q in range
// comes from a v in Offer's range (kCostTiny .. 1e300) too.
inline double QOf(double v, double inverse) {
  const double q = v * inverse;
  return q > 1e-250 && q < 1e250 ? q : 0.0;
}

// Keeps in best[0..N-1] (best[k][j] at best + k * stride + j) the N largest
// values of q met so far at state j, largest first.
inline void KeepLargest(double *best, size_t stride, int N, int j, double q) {
  for (int k = N - 1; k > 0; --k) {
    double *t = best + static_cast<size_t>(k) * stride + j;
    *t = std::max(*t, std::min(best[static_cast<size_t>(k - 1) * stride + j], q));
  }
  best[j] = std::max(best[j], q);
}

// The emission of states j .. nn-1 of a column (as GateFour does it) and
// the N largest q of each state kept (QOf, KeepLargest), four states at a time.
// Returns the first state not done.
template <int N>
__attribute__((target("avx2"))) int EmitKeepFour(double *__restrict next, const double *__restrict erow, int j, int nn,
                                                 double inverse, double *__restrict best, size_t stride) {
  const __m256d zero = _mm256_setzero_pd(), inv = _mm256_set1_pd(inverse), qlo = _mm256_set1_pd(1e-250),
                qhi = _mm256_set1_pd(1e250);
  for (; j + 3 < nn; j += 4) {
    const __m256d x = _mm256_loadu_pd(next + j);
    const __m256d v =
        _mm256_blendv_pd(x, _mm256_mul_pd(x, _mm256_loadu_pd(erow + j)), _mm256_cmp_pd(x, zero, _CMP_GT_OQ));
    _mm256_storeu_pd(next + j, v);
    const __m256d q0 = _mm256_mul_pd(v, inv);
    const __m256d q =
        _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(q0, qlo, _CMP_GT_OQ), _mm256_cmp_pd(q0, qhi, _CMP_LT_OQ)), q0);
    __m256d t[N];
    for (int k = 0; k < N; ++k) t[k] = _mm256_loadu_pd(best + static_cast<size_t>(k) * stride + j);
    for (int k = N - 1; k > 0; --k)
      _mm256_storeu_pd(best + static_cast<size_t>(k) * stride + j, _mm256_max_pd(t[k], _mm256_min_pd(t[k - 1], q)));
    _mm256_storeu_pd(best + j, _mm256_max_pd(t[0], q));
  }
  return j;
}

// GateFour's gate alone, on a column with its letters, against the larger
// of bound[j] and g[j]. Returns the first state not done.
__attribute__((target("avx2"))) int PassFour(const double *__restrict next, const double *__restrict bound,
                                             const double *__restrict g, int j, int nn, double wide, double factor,
                                             int *__restrict pass, int &count) {
  const __m256d w = _mm256_set1_pd(wide), f = _mm256_set1_pd(factor);
  int c = count;
  for (; j + 3 < nn; j += 4) {
    const __m256d v = _mm256_loadu_pd(next + j);
    const __m256d gv = _mm256_max_pd(_mm256_loadu_pd(bound + j), _mm256_loadu_pd(g + j));
    const int m = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_mul_pd(v, w), _mm256_mul_pd(f, gv), _CMP_GT_OQ));
    const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i *>(kLanes[m]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(pass + c), _mm_add_epi32(lanes, _mm_set1_epi32(j)));
    c += kLaneCount[m];
  }
  count = c;
  return j;
}
#endif

// What one decoding keeps from step to step.
//
// The tables: per state, the N best candidates in ascending order of cost,
// equal costs in list order. The step ranks the hypotheses best score first,
// so that the tables fill early with the candidates that stay; the order of
// the list is kept as each hypothesis's rank in it, and a table holds the N
// least (cost, rank) pairs, which is what ranking in list order, a later
// candidate after equal costs, gives. A cost must be below 1e300. A table
// never needs more entries than there are hypotheses to rank, so N here is the
// smaller of the two. When every candidate fits (keep_all), candidates are
// simply appended: hits and branches do not depend on the order within a
// table, since a hypothesis appears once per table and its branches are made
// state by state.
//
// The gate: most candidates lose to a full table by far, and their cost needs
// a logarithm. Within a step, scores are taken relative to base, and a full
// table's N-th cost L is kept as gate = exp(base - L). A candidate x of
// hypothesis h can only win when x > exp(score - L) = exp(score - base) * gate;
// one multiplication rejects it when x, widened by a margin far above the
// rounding of these exponentials, stays below. What passes is decided by the
// exact cost, or by q where that is beyond doubt. Out of the ranges where
// these values are normal doubles (a score more than 100 from base, q beyond
// 1e+-250) the factor, q and the gate are 0: no rejection, exact costs.
struct Decoder {
  // A candidate or a table entry. Its cost is worked out only when a
  // comparison needs it: q = x / exp(score - base) = exp(base - cost) ranks
  // two candidates whose q differ by more than the margin.
  struct Entry {
    double cost;  // score + CostOf(x), once known
    double q;     // 0 when out of the range where it is exact enough
    double x;     // the forward value
    Hypothesis *h;
    int rank;
    bool known;
  };
  struct Ranked {
    double score;
    double factor;   // the gate factor: exp(score - base), 0 (no rejection) far out
    double inverse;  // 1 / factor, or 0
    int rank;
    Hypothesis *h;
  };

  int n = 0;
  DecodeLayout d;
  std::vector<double> emis;  // order 0: per letter code, the emission row with 1 for silent states
  bool fused = false;        // order 0 and no null targets: emission and ranking in one pass
  std::vector<int> passed;   // states whose candidate passed the gate in one Advance
  bool vectors = false;      // the four-state gate (DecodeVectors when the decoding starts)
  // The two-pass step (fused, vectors, full tables of at most kMostKept):
  // per state, the N largest q of the step's candidates, kept while the
  // columns are made; largest[(N-1) * stride ...] then gates the ranking pass.
  static constexpr int kMostKept = 4;
  std::vector<double> largest;
  size_t stride = 0;
  std::vector<char> label;
  std::vector<std::vector<int>> members[2];  // [last][label]: states a hypothesis of that label keeps
  int N = 0;
  bool keep_all = false;
  std::vector<Entry> table;
  std::vector<int> fill;
  std::vector<double> gate;
  std::vector<Ranked> order;
  std::vector<int> bucket;
  double base = 0, widen = 1;
  std::vector<Hypothesis *> spare;
  SegmentPool segs;

  explicit Decoder(Model *model) : n(model->nstates), label(n) {
    BuildDecodeLayout(model, d);
    for (int j = 0; j < n; ++j) label[j] = model->state[j]->label;
    fused = d.max_order == 0 && d.no_null_targets;
    if (fused) {
      emis = d.emis;
      for (size_t c = 0; c < emis.size() / n; ++c)
        for (int j = 0; j < n; ++j)
          if (!(d.kind[j] & kEmits)) emis[c * n + j] = 1.0;
    }
    for (auto &m : members) m.resize(256);
    passed.resize(static_cast<size_t>(n) + 4);
    vectors = DecodeVectors();
  }
  ~Decoder() {
    for (Hypothesis *h : spare) FreeHyp(h);
  }
  Decoder(const Decoder &) = delete;
  Decoder &operator=(const Decoder &) = delete;

  // States j in ascending order with label 0 or lab, and on the last
  // position only end states.
  const std::vector<int> &Members(char lab, bool last) {
    std::vector<int> &m = members[last][static_cast<unsigned char>(lab)];
    if (m.empty())
      for (int j = 0; j < n; ++j)
        if ((label[j] == 0 || label[j] == lab) && (!last || (d.kind[j] & kEnd))) m.push_back(j);
    return m;  // an empty list is rebuilt (empty again) each time: cheap
  }

  void ResetTables(int keep, size_t count, double base_score) {
    keep_all = static_cast<size_t>(keep) >= count;
    N = static_cast<int>(std::max<size_t>(1, std::min(static_cast<size_t>(keep), count)));
    table.assign(static_cast<size_t>(n) * static_cast<size_t>(N), Entry{kCostImpossible, 0.0, 0.0, nullptr, -1, true});
    fill.assign(static_cast<size_t>(n), 0);
    gate.assign(static_cast<size_t>(n), 0.0);
    base = base_score;
    widen = 1.0 + 1e-9 + 1e-13 * (std::fabs(base) + 1200.0);
  }
  Entry *Table(int i) { return table.data() + static_cast<size_t>(i) * static_cast<size_t>(N); }

  double CostOfEntry(Entry &e) {
    if (!e.known) {
      e.cost = e.h->score + CostOf(e.x);
      e.known = true;
    }
    return e.cost;
  }

  // Whether a goes before b: a lower cost, or an equal one and an earlier rank.
  bool Before(Entry &a, Entry &b) {
    if (!b.h) return a.q > 0 || CostOfEntry(a) < kCostImpossible;  // an empty slot
    if (a.q > 0 && b.q > 0) {
      if (a.q > b.q * widen) return true;
      if (a.q * widen < b.q) return false;
    }
    const double ca = CostOfEntry(a), cb = CostOfEntry(b);
    return ca < cb || (ca == cb && a.rank < b.rank);
  }

  // Candidate x > 0 of o for state i, past the gate (x * widen > o.factor * gate).
  void Offer(int i, double x, const Ranked &o) {
    Entry *e = Table(i);
    int &used = fill[static_cast<size_t>(i)];
    double q = 0.0;
    if (o.factor > 0 && x > kCostTiny && x < 1e300) {
      q = x * o.inverse;
      if (!(q > 1e-250 && q < 1e250)) q = 0.0;
    }
    Entry c{0.0, q, x, o.h, o.rank, false};
    if (!Before(c, e[N - 1])) return;
    if (keep_all) {
      e[used++] = c;
      return;
    }
    int p = used < N ? used++ : N - 1;
    while (p > 0 && Before(c, e[p - 1])) {
      e[p] = e[p - 1];
      --p;
    }
    e[p] = c;
    if (used == N) gate[i] = e[N - 1].q;
  }

  void Drop(Hypothesis *h) {
    segs.Release(h->seg);
    h->seg = nullptr;
    spare.push_back(h);
  }

  // A hypothesis as NewHyp(n, 0) makes it, from the spares when there are any.
  Hypothesis *Fresh() {
    if (spare.empty()) return NewHyp(n, 0);
    Hypothesis *h = spare.back();
    spare.pop_back();
    h->nseg = 0;
    h->next = h->branch = nullptr;
    h->last_scale = 0;
    h->score = 0;
    h->hits = 0;
    h->label_index = -1;
    return h;
  }

  // h's sums pushed from its previous column, read at its active states
  // only (ascending, each state's emitting-target transitions in their
  // order), into its forward vector.
  void PushSums(Hypothesis *h) {
    double *__restrict next = h->forward;
    const double *__restrict prev = h->previous;
    const int *first = d.first.data(), *null_from = d.null_from.data(), *tgt = d.target.data();
    const double *prob = d.prob.data();
    std::memset(next, 0, static_cast<size_t>(n) * sizeof(double));
    for (const int *a = h->active; *a >= 0; ++a) {
      const int i = *a;
      const double p = prev[i];
      for (int k = first[i], e = null_from[i]; k < e; ++k) next[tgt[k]] += p * prob[k];
    }
  }

  // Zeros the states 1 .. n-1 of a column whose label is neither 0 nor
  // rlabel (0: no read label, nothing to do).
  void ZeroOtherLabels(double *next, char rlabel) {
    if (rlabel == 0) return;
    const char *lab = d.label.data();
    for (int j = 1; j < n; ++j)
      if (lab[j] != 0 && lab[j] != rlabel) next[j] = 0.0;
  }

  // The forward step of h from its previous column (read at its active
  // states only) into its forward vector, each value ranked as it is final.
  // Sums run in the order of ForwardStepList: sources ascending, then each
  // state's null transitions in state order.
  void Advance(const Ranked &o, const int *ctx, char rlabel) {
    Hypothesis *h = o.h;
    double *__restrict next = h->forward;
    const int *first = d.first.data(), *null_from = d.null_from.data(), *tgt = d.target.data();
    const double *prob = d.prob.data();
    const char *lab = d.label.data();
    PushSums(h);
    const double factor = o.factor;
    if (fused) {
      const double *erow = emis.data() + static_cast<size_t>(ctx[0]) * n;
      const double *g = gate.data();
      const int nn = n;
      const double wide = widen;
      ZeroOtherLabels(next, rlabel);
      int j = 1;
      int *pass = passed.data(), count = 0;
#if defined(__x86_64__)
      if (vectors) j = GateFour(next, erow, g, j, nn, wide, factor, pass, count);
#endif
#if defined(__SSE2__)
      // Two states at a time, without branches on the values (they follow no
      // pattern); the gate lets few through. Each lane computes what the
      // scalar loop below does.
      const __m128d zero = _mm_setzero_pd(), w = _mm_set1_pd(wide), f = _mm_set1_pd(factor);
      for (; j + 1 < nn; j += 2) {
        const __m128d x = _mm_loadu_pd(next + j);
        const __m128d pos = _mm_cmpgt_pd(x, zero);
        const __m128d v = _mm_or_pd(_mm_and_pd(pos, _mm_mul_pd(x, _mm_loadu_pd(erow + j))), _mm_andnot_pd(pos, x));
        _mm_storeu_pd(next + j, v);
        const int m = _mm_movemask_pd(_mm_cmpgt_pd(_mm_mul_pd(v, w), _mm_mul_pd(f, _mm_loadu_pd(g + j))));
        pass[count] = j;
        count += m & 1;
        pass[count] = j + 1;
        count += m >> 1;
      }
#endif
      for (; j < nn; ++j) {
        const double x = next[j];
        const double v = x > 0 ? x * erow[j] : x;
        next[j] = v;
        // One comparison: false for values <= 0 and NaN, as the gate needs.
        pass[count] = j;
        count += v * wide > factor * g[j];
      }
      OfferPassed(count, o);
      return;
    }
    const unsigned char *kind = d.kind.data();
    for (int j = 1; j < n; ++j) {
      if (rlabel != 0 && lab[j] != 0 && lab[j] != rlabel) {
        next[j] = 0.0;
        continue;
      }
      if (!(next[j] > 0) || !(kind[j] & kEmits)) continue;
      next[j] *= LetterProb(d, ctx, j);
      const double v = next[j];
      for (int k = null_from[j], e = first[j + 1]; k < e; ++k) next[tgt[k]] += v * prob[k];
    }
    for (int j = 1; j < n; ++j)
      if (next[j] * widen > factor * gate[j]) Offer(j, next[j], o);
  }

  // The two-pass step, first pass: h's column with its letters, and the
  // largest q per state. Sums and letters as in Advance.
  void Column(const Ranked &o, const int *ctx, char rlabel) {
    double *__restrict next = o.h->forward;
    PushSums(o.h);
    const double *erow = emis.data() + static_cast<size_t>(ctx[0]) * n;
    ZeroOtherLabels(next, rlabel);
    int j = 1;
#if defined(__x86_64__)
    switch (N) {  // N <= kMostKept here
    case 1: j = EmitKeepFour<1>(next, erow, j, n, o.inverse, largest.data(), stride); break;
    case 2: j = EmitKeepFour<2>(next, erow, j, n, o.inverse, largest.data(), stride); break;
    case 3: j = EmitKeepFour<3>(next, erow, j, n, o.inverse, largest.data(), stride); break;
    default: j = EmitKeepFour<4>(next, erow, j, n, o.inverse, largest.data(), stride); break;
    }
#endif
    for (; j < n; ++j) {
      const double x = next[j];
      const double v = x > 0 ? x * erow[j] : x;
      next[j] = v;
      KeepLargest(largest.data(), stride, N, j, QOf(v, o.inverse));
    }
  }

  // The two-pass step, second pass: h's candidates through the gate, which
  // is the larger of the table's and the N-th largest q of the state. No
  // candidate below the latter can be among the N best: N others are above
  // it by more than the margin, as for the table's gate.
  void Rank(const Ranked &o) {
    const double *next = o.h->forward;
    const double *bound = largest.data() + static_cast<size_t>(N - 1) * stride, *g = gate.data();
    const double wide = widen, factor = o.factor;
    int *pass = passed.data(), count = 0;
    int j = 1;
#if defined(__x86_64__)
    j = PassFour(next, bound, g, j, n, wide, factor, pass, count);
#endif
    for (; j < n; ++j) {
      pass[count] = j;
      count += next[j] * wide > factor * std::max(bound[j], g[j]);
    }
    OfferPassed(count, o);
  }

  // The candidates that passed the gate in one Advance. Offering them after
  // the column is done changes nothing: an offer for state j reads and
  // writes only j's table and gate, and each state passes at most once.
  void OfferPassed(int count, const Ranked &o) {
    const double *next = o.h->forward;
    for (int c = 0; c < count; ++c) Offer(passed[c], next[passed[c]], o);
  }

  // For each state's table, best first: a hit for a hypothesis whose label
  // the state carries (or an unlabelled state), otherwise for its branch of
  // that label, made when missing.
  void HitsAndBranches(int t) {
    for (int i = 1; i < n; ++i) {
      const char li = label[i];
      const Entry *e = Table(i);
      for (int k = 0, used = fill[static_cast<size_t>(i)]; k < used; ++k) {
        Hypothesis *h = e[k].h;
        if (li == 0 || li == LastLabel(h)) {
          ++h->hits;
          continue;
        }
        Hypothesis **link = &h->branch;
        Hypothesis *b = h->branch;
        while (b && LastLabel(b) != li) {
          link = &b->next;
          b = b->next;
        }
        if (b) {
          ++b->hits;
          continue;
        }
        // The branch takes h's column when it is restricted; nothing to copy.
        b = Fresh();
        b->seg = segs.Push(h->seg, li, t);
        b->nseg = h->nseg + 1;
        b->score = h->score;
        b->hits = 1;
        *link = b;
      }
    }
  }

  // m's previous column and active list from the forward column fw (m's own,
  // or its parent's for a branch), restricted to m's label; false when no
  // mass is left. Entries of previous off the active list are not written:
  // Advance never reads them.
  bool Restrict(Hypothesis *m, const double *fw, bool last) {
    const std::vector<int> &keep = Members(LastLabel(m), last);
    double *prev = m->previous;
    int *active = m->active;
    int listed = 0;
    bool odd = false;
    for (int j : keep) {
      const double v = fw[j];
      prev[j] = v;
      active[listed] = j;
      listed += v > 0;
      odd |= !(v >= 0);
    }
    active[listed] = kListEnd;
    // The sum in state order; zeros leave it as it is, so only the listed
    // values need adding, unless a NaN or a negative value is among them.
    const double S = odd ? SumAt(fw, keep.data(), static_cast<int>(keep.size())) : SumAt(prev, active, listed);
    if (S == 0.0) return false;
    m->score += CostOf(S);
    if (m->seg->score < 0) SetLastSegmentScore(m, m->score);
    const double scale = 1.0 / S;
    m->last_scale = scale;
    for (int a = 0; a < listed; ++a) prev[active[a]] *= scale;
    return true;
  }

  Hypothesis *Step(Hypothesis *list, int t, bool last, char rlabel, const int *ctx, int keep) {
    // Roughly best score first, by buckets of half a nat (any order gives
    // the same tables; this one fills them early with what stays).
    double best = kCostImpossible;
    size_t count = 0;
    for (Hypothesis *h = list; h; h = h->next) {
      h->hits = 0;
      best = std::min(best, h->score);
      ++count;
    }
    constexpr int kBuckets = 64;
    int start[kBuckets + 1] = {};
    bucket.resize(count);
    size_t k = 0;
    for (Hypothesis *h = list; h; h = h->next, ++k) {
      const double d = 2.0 * (h->score - best);
      const int b = d < kBuckets - 1 ? static_cast<int>(d) : kBuckets - 1;  // NaN last
      bucket[k] = b;
      ++start[b + 1];
    }
    for (int b = 0; b < kBuckets; ++b) start[b + 1] += start[b];
    order.resize(count);
    k = 0;
    for (Hypothesis *h = list; h; h = h->next, ++k)
      order[static_cast<size_t>(start[bucket[k]]++)] = Ranked{h->score, 0.0, 0.0, static_cast<int>(k), h};
    ResetTables(keep, count, count ? best : 0.0);
    for (Ranked &o : order) {
      const double e = o.score - base;
      o.factor = std::fabs(e) <= 100.0 && std::fabs(base) <= 1e12 ? std::exp(e) : 0.0;
      o.inverse = o.factor > 0 ? 1.0 / o.factor : 0.0;
    }
    if (fused && vectors && !keep_all && N <= kMostKept) {
      stride = static_cast<size_t>(n);
      largest.assign(stride * static_cast<size_t>(N), 0.0);
      for (const Ranked &o : order) Column(o, ctx, rlabel);
      for (const Ranked &o : order) Rank(o);
    } else {
      for (const Ranked &o : order) Advance(o, ctx, rlabel);
    }
    HitsAndBranches(t);

    // Each hypothesis, then its branches (moved into the list right after
    // it), restricted from its forward column.
    Hypothesis **link = &list;
    while (Hypothesis *s = *link) {
      Hypothesis *const stop = s->next;
      if (Hypothesis *b = s->branch) {
        while (b->next) b = b->next;
        b->next = stop;
        s->next = s->branch;
        s->branch = nullptr;
      }
      const double *fw = s->forward;  // a dropped record keeps it until the next step
      while (*link != stop) {
        Hypothesis *m = *link;
        if (m->hits > 0 && Restrict(m, fw, last)) {
          link = &m->next;
        } else {
          *link = m->next;
          Drop(m);
        }
      }
    }
    return list;
  }
};

}  // namespace

HypSegment *PushSegment(HypSegment *prev, char label, int start) {
  return FillSegment(AllocArray<HypSegment>(1), prev, label, start);
}

void ReleaseSegments(HypSegment *seg) {
  while (seg && --seg->users == 0) {
    HypSegment *p = seg->prev;
    free(seg);
    seg = p;
  }
}

void SetLastSegmentScore(Hypothesis *h, double s) {
  HypSegment *seg = h->seg;
  if (seg->users > 1) {
    HypSegment *own = PushSegment(seg->prev, seg->label, seg->start);
    ReleaseSegments(seg);
    h->seg = seg = own;
  }
  seg->score = s;
}

void SegmentsInOrder(const Hypothesis *h, const HypSegment **out) {
  int k = h->nseg;
  for (const HypSegment *s = h->seg; s && k > 0; s = s->prev) out[--k] = s;
}

Hypothesis *NewHyp(int n, int nseq) {
  Hypothesis *h = CallocArray<Hypothesis>(1);
  h->label_index = -1;
  h->nseq = nseq;
  if (n < 1) return h;
  if (nseq > 0) {
    h->fw_rows = reinterpret_cast<double **>(CallocMatrix(nseq, n, sizeof(double)));
    h->prev_rows = reinterpret_cast<double **>(CallocMatrix(nseq, n, sizeof(double)));
    h->forward = h->fw_rows[0];
    h->previous = h->prev_rows[0];
  } else {
    h->forward = CallocArray<double>(static_cast<size_t>(n));
    h->previous = CallocArray<double>(static_cast<size_t>(n));
    h->active = AllocArray<int>(static_cast<size_t>(n) + 1);
    h->active[0] = kListEnd;
  }
  return h;
}

void FreeHyp(Hypothesis *h) {
  if (!h) return;
  ReleaseSegments(h->seg);
  free(h->pos_labels);
  free(h->active);
  if (h->nseq > 0) {
    FreeMatrix(reinterpret_cast<void **>(h->fw_rows), h->nseq);
    FreeMatrix(reinterpret_cast<void **>(h->prev_rows), h->nseq);
  } else {
    free(h->forward);
    free(h->previous);
  }
  free(h);
}

void FreeNbest(Hypothesis *list) {
  if (!list) return;
  Hypothesis *rest = list->next;
  while (rest) {
    Hypothesis *next = rest->next;
    FreeHyp(rest);
    rest = next;
  }
  FreeHyp(list);
}

int CompareHypScores(const void *a, const void *b) {
  const double x = (*static_cast<const Hypothesis *const *>(a))->score;
  const double y = (*static_cast<const Hypothesis *const *>(b))->score;
  // NaN after every number keeps the order total.
  const bool xn = std::isnan(x), yn = std::isnan(y);
  if (xn || yn) return xn == yn ? 0 : (xn ? 1 : -1);
  return x < y ? -1 : (x > y ? 1 : 0);
}

Hypothesis *NbestInitial(Model *model, bool fill_active) {
  const int n = model->nstates;
  Hypothesis *h = NewHyp(n, 0);
  h->nseg = 1;
  h->seg = PushSegment(nullptr, 0, 0);
  int a = 0;
  if (fill_active)
    for (int j = 0; j < n; ++j) h->active[a++] = j;
  h->active[a] = kListEnd;

  // A workspace sized for one position always has the rows the start needs.
  FBWork *ws = NewFBWork();
  SizeFBWork(ws, n, 1, 0);
  ws->current = h->forward;
  ws->previous = h->previous;
  ForwardStart(model, ws);
  h->last_scale = ws->scale[-1];
  FreeFBWork(ws);
  return h;
}

Hypothesis *SortHypotheses(Hypothesis *list) {
  std::vector<Hypothesis *> v;
  for (Hypothesis *h = list; h; h = h->next) v.push_back(h);
  std::stable_sort(v.begin(), v.end(),
                   [](const Hypothesis *a, const Hypothesis *b) { return CompareHypScores(&a, &b) < 0; });
  for (size_t k = 0; k < v.size(); ++k) v[k]->next = k + 1 < v.size() ? v[k + 1] : nullptr;
  return v.empty() ? nullptr : v[0];
}

Hypothesis *NbestDecode(Model *model, Sequence *seq, int N, int restrict_labels) {
  if (N < 1 || model->nstates < 1) return nullptr;
  const int n = model->nstates;
  Hypothesis *list = NbestInitial(model, true);
  Decoder dec(model);
  const int len = seq->length;
  for (int t = 0; t < len; ++t) {
    const char rlabel = RestrictLabel(seq, restrict_labels, t);
    const int *ctx = SequenceContexts(model, seq, t);
    list = dec.Step(list, t, t == len - 1, rlabel, ctx, N);
  }
  // The records leave as the plain step leaves them: the forward vector
  // zero, the previous column zero off the active list.
  if (len > 0)
    for (Hypothesis *h = list; h; h = h->next) {
      std::memset(h->forward, 0, static_cast<size_t>(n) * sizeof(double));
      for (const int *a = h->active; *a >= 0; ++a) h->forward[*a] = h->previous[*a];
      std::swap(h->forward, h->previous);
      std::memset(h->forward, 0, static_cast<size_t>(n) * sizeof(double));
    }
  return SortHypotheses(list);
}

void NbestLabels(Hypothesis *list, Sequence *seq, int m) {
  const int len = seq->length;
  int k = 0;
  for (Hypothesis *h = list; h && k < m; h = h->next, ++k) {
    if (!h->pos_labels) h->pos_labels = AllocArray<char>(static_cast<size_t>(len) + 1);
    // From the last segment back: each ends where the one after it starts.
    int to = len;
    for (const HypSegment *s = h->seg; s; s = s->prev) {
      const int from = std::max(0, s->start);
      const char lab = s->prev ? s->label : 0;
      for (int p = from; p < std::min(len, to); ++p) h->pos_labels[p] = lab;
      to = s->start;
    }
    h->pos_labels[len] = 0;
  }
}

void PrintNbestSegments(const Hypothesis *h, const Sequence *seq, const char *sep, FILE *out) {
  // A hypothesis that never left its initial segment has no labelled segment.
  if (h->nseg < 2) {
    fputc('\n', out);
    return;
  }
  std::vector<const HypSegment *> s(static_cast<size_t>(h->nseg));
  SegmentsInOrder(h, s.data());
  for (int k = 1; k < h->nseg - 1; ++k)
    if (s[k]->label != 0) fprintf(out, "%c %d %d%s", s[k]->label, s[k]->start + 1, s[k + 1]->start, sep);
  const int k = h->nseg - 1;
  fprintf(out, "%c %d %d\n", s[k]->label, s[k]->start + 1, seq->length);
}

double PrintNbestScoreLine(double score, double best, double third) {
  const double d = score - best;
  const double p = d >= 700 ? 0.0 : 100 * std::exp(-d);
  printf("%10.2f %6.3f %6.3f\n", score, p, third);
  return p;
}

void PrintHyp(const Hypothesis *h) {
  printf("Score %f length %d active: %d", h->score, h->nseg, h->hits);
  printf(" Labels:");
  std::vector<const HypSegment *> s(static_cast<size_t>(std::max(0, h->nseg)));
  SegmentsInOrder(h, s.data());
  for (const HypSegment *g : s) printf(" %d>%c", g->start, g->label ? g->label : '#');
  printf("\n");
}

void PrintNbestProbs(const Hypothesis *list, double x) {
  printf("FB   ");
  printf("%10.2f %6.3f %6.3f\n", x, 100.0, 100.0);
  double sum = 0.0;
  int k = 1;
  for (const Hypothesis *h = list; h; h = h->next, ++k) {
    printf("; %4d ", k);
    const double p = PrintNbestScoreLine(h->score, x, sum);
    sum += p;
  }
}

void PrintHypBranches(const Hypothesis *list) {
  int k = 1;
  for (const Hypothesis *h = list; h; h = h->next, ++k) {
    printf("Hyp %d ", k);
    PrintHyp(h);
    int b = 1;
    for (const Hypothesis *br = h->branch; br; br = br->next, ++b) {
      printf("Hyp %d Branch %d ", k, b);
      PrintHyp(br);
    }
  }
}
