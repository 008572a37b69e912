#include "nbest.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fbwork.h"
#include "forward.h"
#include "model.h"
#include "sequence.h"
#include "utils.h"

namespace {

constexpr int kListEnd = -10;

inline char LastLabel(const Hypothesis *h) { return h->seg_label[h->nseg - 1]; }

// What one decoding keeps from step to step: the per-state tables, the
// model's labels and end flags, and hypotheses freed by earlier steps whose
// vectors are reused for new branches (a decoding makes and drops many).
struct StepWork {
  int n = 0;
  std::vector<char> label;
  std::vector<unsigned char> end;
  std::vector<Hypothesis *> spare;
  // Per state, the N lowest costs with their hypotheses; a later candidate
  // goes after equal costs. Empty slots hold 1e300, so a cost must be below it.
  // A table never needs more entries than there are hypotheses to rank, so N
  // here is the smaller of the two: a huge N costs nothing up front. When every
  // candidate fits and no score threshold needs the best cost (keep_all),
  // candidates are simply appended: hits and branches do not depend on the
  // order within a table, since a hypothesis appears once per table and its
  // branches are made state by state. The plain decoding always inserts.
  int N = 0;
  bool keep_all = false;
  bool plain = false;  // rank state by state with every cost computed
  std::vector<double> cost;
  std::vector<Hypothesis *> hyp;
  std::vector<int> fill;  // entries in use per state

  StepWork(const Model *model) : n(model->nstates), label(n), end(n) {
    for (int j = 0; j < n; ++j) {
      label[j] = model->state[j]->label;
      end[j] = model->state[j]->end != 0;
    }
  }
  ~StepWork() {
    for (Hypothesis *h : spare) FreeHyp(h);
  }
  StepWork(const StepWork &) = delete;
  StepWork &operator=(const StepWork &) = delete;

  // Tables for up to `keep` entries per state, ranking `count` hypotheses.
  void ResetTables(int keep, size_t count, bool ordered) {
    keep_all = !plain && !ordered && static_cast<size_t>(keep) >= count;
    N = static_cast<int>(std::max<size_t>(1, std::min(static_cast<size_t>(keep), count)));
    const size_t size = static_cast<size_t>(n) * (static_cast<size_t>(N) + 1);
    cost.assign(size, kCostImpossible);
    hyp.assign(size, nullptr);
    fill.assign(static_cast<size_t>(n), 0);
  }
  double *Cost(int i) { return cost.data() + static_cast<size_t>(i) * (static_cast<size_t>(N) + 1); }
  Hypothesis **Hyp(int i) { return hyp.data() + static_cast<size_t>(i) * (static_cast<size_t>(N) + 1); }

  void Insert(int i, double c, Hypothesis *h) {
    double *cs = Cost(i);
    Hypothesis **hs = Hyp(i);
    int &used = fill[static_cast<size_t>(i)];
    if (keep_all) {
      cs[used] = c;
      hs[used] = h;
      ++used;
      return;
    }
    int p = used < N ? used++ : N - 1;
    while (p > 0 && cs[p - 1] > c) {
      cs[p] = cs[p - 1];
      hs[p] = hs[p - 1];
      --p;
    }
    cs[p] = c;
    hs[p] = h;
  }

  void Drop(Hypothesis *h) {
    if (h->nseq == 0 && h->forward)
      spare.push_back(h);
    else
      FreeHyp(h);
  }

  // A hypothesis as NewHyp(n, 0) makes it, from the spares when there are any.
  Hypothesis *Fresh() {
    if (spare.empty()) return NewHyp(n, 0);
    Hypothesis *h = spare.back();
    spare.pop_back();
    free(h->pos_labels);
    h->pos_labels = nullptr;
    h->nseg = 0;
    h->next = h->branch = nullptr;
    h->last_scale = 0;
    h->score = 0;
    h->hits = 0;
    h->label_index = -1;
    return h;
  }
};

// A new hypothesis continuing h with a segment of label lab from position t.
Hypothesis *MakeBranch(StepWork &w, const Hypothesis *h, char lab, int t) {
  const int n = w.n;
  Hypothesis *b = w.Fresh();
  const int ns = h->nseg + 1;
  b->nseg = ns;
  // Sizes rounded up to a power of two let a reused hypothesis keep its blocks.
  size_t cap = 8;
  while (cap < static_cast<size_t>(ns)) cap *= 2;
  b->seg_label = static_cast<char *>(MemRealloc(b->seg_label, cap));
  b->seg_start = static_cast<int *>(MemRealloc(b->seg_start, cap * sizeof(int)));
  b->seg_score = static_cast<double *>(MemRealloc(b->seg_score, cap * sizeof(double)));
  std::memcpy(b->seg_label, h->seg_label, static_cast<size_t>(h->nseg));
  std::memcpy(b->seg_start, h->seg_start, static_cast<size_t>(h->nseg) * sizeof(int));
  std::memcpy(b->seg_score, h->seg_score, static_cast<size_t>(h->nseg) * sizeof(double));
  b->seg_label[ns - 1] = lab;
  b->seg_start[ns - 1] = t;
  b->seg_score[ns - 1] = -1.0;
  b->score = h->score;
  std::memcpy(b->forward, h->forward, static_cast<size_t>(n) * sizeof(double));
  // The active list is rebuilt from the forward vector before anything reads it.
  b->active[0] = kListEnd;
  b->hits = 1;
  return b;
}

// Phase 1 for state i: hits for hypotheses whose label the state carries (or
// an unlabelled state), otherwise for the branch of that label, made when missing.
void HitsAndBranches(StepWork &w, int i, int t) {
  const char li = w.label[i];
  Hypothesis **hs = w.Hyp(i);
  for (int k = 0; k < w.N && hs[k]; ++k) {
    Hypothesis *h = hs[k];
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
    if (b)
      ++b->hits;
    else
      *link = MakeBranch(w, h, li, t);
  }
}

// A lower bound of -ln x for 9.86e-305 < x < inf, from the exponent and the
// leading 8 bits of the fraction: ln x < e ln 2 + ln(1 + (k+1)/256).
class CostBound {
 public:
  CostBound() {
    for (int k = 0; k < 256; ++k) up_[k] = std::log1p((k + 1) / 256.0) + 1e-15;
  }
  double Lower(double x) const {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int e = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
    const int k = static_cast<int>((bits >> 44) & 0xff);
    return -(e * kLn2 + up_[k]);
  }

 private:
  static constexpr double kLn2 = 0.69314718055994530942;
  double up_[256];
};

const CostBound &Bound() {
  static const CostBound bound;
  return bound;
}

// Inserts h's candidates for every state into the tables. A candidate is
// kept when its cost is below the table's N-th entry; where the table is full
// and a safe lower bound of the cost already reaches that entry, the exact
// cost is not needed to reject it.
void RankHypothesis(StepWork &w, Hypothesis *h) {
  const CostBound &bound = Bound();
  const double *f = h->forward;
  const double score = h->score;
  const int n = w.n;
  const int N = w.N;
  for (int i = 1; i < n; ++i) {
    const double x = f[i];
    if (!(x > 0)) continue;
    const double limit = w.Cost(i)[N - 1];
    if (limit < kCostImpossible && x > kCostTiny && x < 1e300) {
      const double lb = bound.Lower(x);
      const double margin = 1e-9 * (1.0 + std::fabs(score) + std::fabs(lb));
      if (score + lb - margin >= limit) continue;
    }
    const double c = score + CostOf(x);
    if (c < limit) w.Insert(i, c, h);
  }
}

// One position. advance(h) computes h's forward vector just before h is
// ranked; the plain decoding has done that for the whole list beforehand.
template <typename Advance>
Hypothesis *StepWithTables(Hypothesis *list, StepWork &w, int N, int t, int last, double threshold,
                           Advance advance) {
  const int n = w.n;
  if (N < 1) {
    FreeNbest(list);
    return nullptr;
  }

  // Phase 1: rank the hypotheses per state. Each table takes its candidates
  // in list order, whether the states or the hypotheses run outside.
  size_t count = 0;
  for (Hypothesis *h = list; h; h = h->next) ++count;
  w.ResetTables(N, count, threshold != 0);
  N = w.N;
  for (Hypothesis *h = list; h; h = h->next) {
    h->hits = 0;
    advance(h);
    if (!w.plain) RankHypothesis(w, h);
  }
  if (w.plain)
    for (int i = 1; i < n; ++i)
      for (Hypothesis *h = list; h; h = h->next)
        if (h->forward[i] > 0) {
          const double c = h->score + CostOf(h->forward[i]);
          if (c < w.Cost(i)[N - 1]) w.Insert(i, c, h);
        }
  double e = kCostImpossible;
  for (int i = 1; i < n; ++i) {
    HitsAndBranches(w, i, t);
    e = std::min(e, w.Cost(i)[0]);  // the best cost: tables are ordered when a threshold needs it
  }

  // Phase 2: restrict to the label, rescale, prune.
  const char *label = w.label.data();
  const unsigned char *end = w.end.data();
  Hypothesis **link = &list;
  while (Hypothesis *s = *link) {
    if (s->branch) {
      Hypothesis *tail = s->branch;
      while (tail->next) tail = tail->next;
      tail->next = s->next;
      s->next = s->branch;
      s->branch = nullptr;
    }
    bool keep = s->hits > 0;
    if (keep) {
      const char lab = LastLabel(s);
      double *fw = s->forward;
      double *prev = s->previous;
      int *active = s->active;
      double S = 0.0;
      int listed = 0;
      for (int j = 0; j < n; ++j) {
        const bool pass = (label[j] == 0 || label[j] == lab) && (!last || end[j]);
        const double v = pass ? fw[j] : 0.0;
        prev[j] = v;
        S += v;
        if (v > 0) active[listed++] = j;
        fw[j] = 0.0;
      }
      active[listed] = kListEnd;
      if (S == 0.0) {
        keep = false;
      } else {
        s->score += CostOf(S);
        if (s->seg_score[s->nseg - 1] < 0) s->seg_score[s->nseg - 1] = s->score;
        const double scale = 1.0 / S;
        s->last_scale = scale;
        for (int a = 0; a < listed; ++a) prev[active[a]] *= scale;
        if (threshold != 0 && s->score - e > threshold) keep = false;
      }
    }
    if (keep) {
      link = &s->next;
    } else {
      *link = s->next;
      w.Drop(s);
    }
  }
  return list;
}

// The initial hypothesis: one segment without a label, every state active,
// the start column in its previous vector.
Hypothesis *InitialHyp(Model *model, bool fill_active) {
  const int n = model->nstates;
  Hypothesis *h = NewHyp(n, 0);
  h->nseg = 1;
  h->seg_label = AllocArray<char>(1);
  h->seg_start = AllocArray<int>(1);
  h->seg_score = AllocArray<double>(1);
  h->seg_label[0] = 0;
  h->seg_start[0] = 0;
  h->seg_score[0] = -1.0;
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

Hypothesis *SortList(Hypothesis *list) {
  std::vector<Hypothesis *> v;
  for (Hypothesis *h = list; h; h = h->next) v.push_back(h);
  std::stable_sort(v.begin(), v.end(), [](const Hypothesis *a, const Hypothesis *b) {
    return CompareHypScores(&a, &b) < 0;
  });
  for (size_t k = 0; k < v.size(); ++k) v[k]->next = k + 1 < v.size() ? v[k + 1] : nullptr;
  return v.empty() ? nullptr : v[0];
}

// ForwardStepList over the flat view, without the rewritten active list that
// the N-best step never reads. next must be all zero on entry, as every
// hypothesis's forward vector is after a step (and at creation).
void ListStep(const DecodeLayout &d, const int *ctx, char label, double *__restrict next,
              const double *__restrict prev, const int *active) {
  const int n = d.n;
  const int *first = d.first.data(), *null_from = d.null_from.data(), *tgt = d.target.data();
  const double *prob = d.prob.data();
  const unsigned char *kind = d.kind.data();
  const char *lab = d.label.data();
  for (int a = 0; active[a] >= 0; ++a) {
    const int i = active[a];
    const double p = prev[i];
    for (int k = first[i], e = null_from[i]; k < e; ++k) next[tgt[k]] += p * prob[k];
  }
  const double *erow = d.max_order == 0 ? d.emis.data() + static_cast<size_t>(ctx[0]) * n : nullptr;
  for (int j = 1; j < n; ++j) {
    if (label != 0 && lab[j] != 0 && lab[j] != label) {
      next[j] = 0.0;
      continue;
    }
    if (!(next[j] > 0) || !(kind[j] & kEmits)) continue;
    next[j] *= erow ? erow[j] : LetterProb(d, ctx, j);
    const double v = next[j];
    for (int k = null_from[j], e = first[j + 1]; k < e; ++k) next[tgt[k]] += v * prob[k];
  }
}

}  // namespace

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
  free(h->seg_label);
  free(h->seg_start);
  free(h->pos_labels);
  free(h->seg_score);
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

Hypothesis *NbestStep(Hypothesis *list, int N, Model *model, int t, int last, double threshold) {
  StepWork w(model);
  return StepWithTables(list, w, N, t, last, threshold, [](Hypothesis *) {});
}

Hypothesis *NbestDecodePlain(Model *model, Sequence *seq, int N, int restrict_labels) {
  if (N < 1 || model->nstates < 1) return nullptr;
  Hypothesis *list = InitialHyp(model, true);
  StepWork w(model);
  w.plain = true;
  const int len = seq->length;
  for (int t = 0; t < len; ++t) {
    const char label = RestrictLabel(seq, restrict_labels, t);
    const int *ctx = SequenceContexts(model, seq, t);
    double S, E;
    for (Hypothesis *h = list; h; h = h->next)
      ForwardStepList(model, ctx, label, h->forward, h->previous, h->active, &S, &E);
    list = StepWithTables(list, w, N, t, t == len - 1, 0, [](Hypothesis *) {});
  }
  return SortList(list);
}

Hypothesis *NbestDecode(Model *model, Sequence *seq, int N, int restrict_labels) {
  if (N < 1 || model->nstates < 1) return nullptr;
  Hypothesis *list = InitialHyp(model, true);
  DecodeLayout d;
  BuildDecodeLayout(model, d);
  StepWork w(model);
  const int len = seq->length;
  for (int t = 0; t < len; ++t) {
    const char label = RestrictLabel(seq, restrict_labels, t);
    const int *ctx = SequenceContexts(model, seq, t);
    list = StepWithTables(list, w, N, t, t == len - 1, 0,
                          [&](Hypothesis *h) { ListStep(d, ctx, label, h->forward, h->previous, h->active); });
  }
  return SortList(list);
}

Hypothesis *NbestDecodePruned(Model *model, Sequence *seq, int N, int restrict_labels, double threshold) {
  if (N < 1 || model->nstates < 1) return nullptr;
  Hypothesis *list = InitialHyp(model, false);
  StepWork w(model);
  const int len = seq->length;
  for (int t = 0; t < len; ++t) {
    const char label = RestrictLabel(seq, restrict_labels, t);
    const int *ctx = SequenceContexts(model, seq, t);
    double S, E;
    for (Hypothesis *h = list; h; h = h->next) ForwardStep(model, ctx, label, h->forward, h->previous, &S, &E);
    list = StepWithTables(list, w, N, t, t == len - 1, threshold, [](Hypothesis *) {});
  }
  return SortList(list);
}

void NbestLabels(Hypothesis *list, Sequence *seq, int m) {
  const int len = seq->length;
  int k = 0;
  for (Hypothesis *h = list; h && k < m; h = h->next, ++k) {
    if (!h->pos_labels) h->pos_labels = AllocArray<char>(static_cast<size_t>(len) + 1);
    for (int s = 0; s < h->nseg; ++s) {
      const int from = std::max(0, h->seg_start[s]);
      const int to = s + 1 < h->nseg ? std::min(len, h->seg_start[s + 1]) : len;
      const char lab = s == 0 ? 0 : h->seg_label[s];
      for (int p = from; p < to; ++p) h->pos_labels[p] = lab;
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
  for (int k = 1; k < h->nseg - 1; ++k)
    if (h->seg_label[k] != 0)
      fprintf(out, "%c %d %d%s", h->seg_label[k], h->seg_start[k] + 1, h->seg_start[k + 1], sep);
  const int k = h->nseg - 1;
  fprintf(out, "%c %d %d\n", h->seg_label[k], h->seg_start[k] + 1, seq->length);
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
  for (int k = 0; k < h->nseg; ++k) printf(" %d>%c", h->seg_start[k], h->seg_label[k] ? h->seg_label[k] : '#');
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
