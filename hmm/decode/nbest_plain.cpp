// The N-best step as literally as it can be written: one table of the N best
// costs per state, filled and read state by state; branches that copy their
// parent's column. Slow, and kept so: the fast decoding is checked against it.
#include "nbest_plain.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "fbwork.h"
#include "forward.h"
#include "model.h"
#include "sequence.h"
#include "utils.h"

namespace {

constexpr int kListEnd = -10;

// A new hypothesis continuing h with a segment of label lab from position t.
Hypothesis *Branch(const Hypothesis *h, int n, char lab, int t) {
  Hypothesis *b = NewHyp(n, 0);
  b->seg = PushSegment(h->seg, lab, t);
  b->nseg = h->nseg + 1;
  b->score = h->score;
  std::memcpy(b->forward, h->forward, static_cast<size_t>(n) * sizeof(double));
  std::memcpy(b->active, h->active, (static_cast<size_t>(n) + 1) * sizeof(int));
  b->hits = 1;
  return b;
}

}  // namespace

Hypothesis *NbestStep(Hypothesis *list, int N, Model *model, int t, int last, double threshold) {
  const int n = model->nstates;
  if (N < 1) {
    FreeNbest(list);
    return nullptr;
  }

  // Phase 1: rank and branch. A table never needs more entries than there
  // are hypotheses to rank.
  size_t count = 0;
  for (Hypothesis *h = list; h; h = h->next) {
    h->hits = 0;
    ++count;
  }
  const int K = static_cast<int>(std::max<size_t>(1, std::min(static_cast<size_t>(N), count)));
  std::vector<double> cost(static_cast<size_t>(K));
  std::vector<Hypothesis *> hyp(static_cast<size_t>(K));
  double e = kCostImpossible;
  for (int i = 1; i < n; ++i) {
    std::fill(cost.begin(), cost.end(), kCostImpossible);
    int used = 0;
    for (Hypothesis *h = list; h; h = h->next) {
      if (!(h->forward[i] > 0)) continue;
      const double c = h->score + CostOf(h->forward[i]);
      if (!(c < cost[K - 1])) continue;
      int p = used < K ? used++ : K - 1;
      while (p > 0 && cost[p - 1] > c) {
        cost[p] = cost[p - 1];
        hyp[p] = hyp[p - 1];
        --p;
      }
      cost[p] = c;
      hyp[p] = h;
    }
    const char li = model->state[i]->label;
    for (int k = 0; k < used; ++k) {
      Hypothesis *h = hyp[k];
      if (li == 0 || li == LastLabel(h)) {
        ++h->hits;
        continue;
      }
      Hypothesis **link = &h->branch;
      while (*link && LastLabel(*link) != li) link = &(*link)->next;
      if (*link)
        ++(*link)->hits;
      else
        *link = Branch(h, n, li, t);
    }
    e = std::min(e, cost[0]);
  }

  // Phase 2: restrict to the label, rescale, prune; branches follow their parent.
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
      double S = 0.0;
      int listed = 0;
      for (int j = 0; j < n; ++j) {
        const State *st = model->state[j];
        const bool pass = (st->label == 0 || st->label == lab) && (!last || st->end);
        const double v = pass ? s->forward[j] : 0.0;
        s->previous[j] = v;
        S += v;
        if (v > 0) s->active[listed++] = j;
        s->forward[j] = 0.0;
      }
      s->active[listed] = kListEnd;
      if (S == 0.0) {
        keep = false;
      } else {
        s->score += CostOf(S);
        if (s->seg->score < 0) SetLastSegmentScore(s, s->score);
        const double scale = 1.0 / S;
        s->last_scale = scale;
        for (int j = 0; j < n; ++j)
          if (s->previous[j] > 0) s->previous[j] *= scale;
        if (threshold != 0 && s->score - e > threshold) keep = false;
      }
    }
    if (keep) {
      link = &s->next;
    } else {
      *link = s->next;
      FreeHyp(s);
    }
  }
  return list;
}

namespace {

// The decoding with every hypothesis advanced by ForwardStepList (the
// initial one with every state active), or by the full ForwardStep.
Hypothesis *Decode(Model *model, Sequence *seq, int N, int restrict_labels, bool full_step, double threshold) {
  if (N < 1 || model->nstates < 1) return nullptr;
  Hypothesis *list = NbestInitial(model, !full_step);
  const int len = seq->length;
  for (int t = 0; t < len; ++t) {
    const char label = RestrictLabel(seq, restrict_labels, t);
    const int *ctx = SequenceContexts(model, seq, t);
    double S, E;
    for (Hypothesis *h = list; h; h = h->next)
      if (full_step)
        ForwardStep(model, ctx, label, h->forward, h->previous, &S, &E);
      else
        ForwardStepList(model, ctx, label, h->forward, h->previous, h->active, &S, &E);
    list = NbestStep(list, N, model, t, t == len - 1, threshold);
  }
  return SortHypotheses(list);
}

}  // namespace

Hypothesis *NbestDecodePlain(Model *model, Sequence *seq, int N, int restrict_labels) {
  return Decode(model, seq, N, restrict_labels, false, 0);
}

Hypothesis *NbestDecodePruned(Model *model, Sequence *seq, int N, int restrict_labels, double threshold) {
  return Decode(model, seq, N, restrict_labels, true, threshold);
}
