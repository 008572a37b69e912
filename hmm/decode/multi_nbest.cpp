// Multi-sequence N-best decoding.
#include "multi_nbest.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "fbwork.h"
#include "forward.h"
#include "model.h"
#include "nbest.h"
#include "sequence.h"
#include "utils.h"

namespace {

// A branch of h into the label letter k: h's score, then a new segment of
// that label starting at t after h's segments (shared, not copied).
Hypothesis *Branch(const Hypothesis *h, int n, int t, char label, int k) {
  Hypothesis *b = NewHyp(n, h->nseq);
  b->label_index = k;
  b->score = h->score;
  b->seg = PushSegment(h->seg, label, t);
  b->nseg = h->nseg + 1;
  return b;
}

// m's previous rows from h's forward rows, restricted to the states of m's
// label (on the last position only end states), each rescaled to sum 1;
// m's score takes the cost of every sum, and a sum of 0 ends its hits.
void Restrict(Hypothesis *m, const Hypothesis *h, const Model *model, int last, const int *skip) {
  const int n = model->nstates;
  const char L = LastLabel(m);
  m->hits = 1;
  for (int j = 0; j < h->nseq; ++j) {
    double *row = m->prev_rows[j];
    if (skip && skip[j]) {
      if (m != h) std::memcpy(row, h->prev_rows[j], static_cast<size_t>(n) * sizeof(double));
      continue;
    }
    const double *fw = h->fw_rows[j];
    double S = 0.0;
    for (int i = 0; i < n; ++i) {
      const State *s = model->state[i];
      const double v = (s->label == L && (!last || s->end)) ? fw[i] : 0.0;
      row[i] = v;
      S += v;
    }
    m->score += CostOf(S);
    if (S == 0.0) {
      m->hits = 0;
      continue;
    }
    const double f = 1.0 / S;
    for (int i = 0; i < n; ++i) row[i] *= f;
  }
}

}  // namespace

Hypothesis *MultiNbestStep(Hypothesis *list, int N, Model *model, int t, int last, const int *skip, double threshold) {
  const int n = model->nstates;
  const char *labels = model->labels ? model->labels : "";
  const int nl = static_cast<int>(std::strlen(labels));

  for (Hypothesis *h = list, *succ; h; h = succ) {
    succ = h->next;
    const char own = LastLabel(h);
    Hypothesis **hook = &h->branch;
    h->branch = nullptr;
    for (int k = 0; k < nl; ++k) {
      if (own == labels[k]) {
        h->label_index = k;
        continue;
      }
      *hook = Branch(h, n, t, labels[k], k);
      hook = &(*hook)->branch;
    }
    Restrict(h, h, model, last, skip);
    for (Hypothesis *b = h->branch; b; b = b->branch) Restrict(b, h, model, last, skip);
    // Splice the chain in right after h; the branch links end with the step.
    Hypothesis *tail = h;
    for (Hypothesis *b = h->branch; b;) {
      Hypothesis *nb = b->branch;
      b->branch = nullptr;
      tail->next = b;
      tail = b;
      b = nb;
    }
    h->branch = nullptr;
    tail->next = succ;
  }

  std::vector<Hypothesis *> v;
  for (Hypothesis *h = list; h; h = h->next) v.push_back(h);
  if (v.empty()) return nullptr;
  // Stable, so that equal scores keep their list order and pruning is repeatable.
  std::stable_sort(v.begin(), v.end(), [](Hypothesis *a, Hypothesis *b) { return CompareHypScores(&a, &b) < 0; });
  const double best = v[0]->score;

  // One counter per label letter, and one more for the hypothesis without a
  // label (label index -1), which never branches into being and so is one at most.
  std::vector<int> counter(static_cast<size_t>(nl) + 1, 0);
  Hypothesis *head = nullptr, **link = &head;
  for (size_t k = 0; k < v.size(); ++k) {
    Hypothesis *h = v[k];
    if (threshold != 0 && h->score - best > threshold) {
      for (size_t r = k; r < v.size(); ++r) FreeHyp(v[r]);
      break;
    }
    const size_t slot =
        h->label_index >= 0 && h->label_index < nl ? static_cast<size_t>(h->label_index) : static_cast<size_t>(nl);
    if (h->hits == 0 || ++counter[slot] > N) {
      FreeHyp(h);
      continue;
    }
    *link = h;
    link = &h->next;
  }
  *link = nullptr;
  return head;
}

Hypothesis *MultiNbest(Model *model, SequenceSet *set, int N, double threshold) {
  if (!set || set->count < 1 || !set->seqs) FatalError("MultiNbest: no sequences");
  const int c = set->count;
  for (int j = 0; j < c; ++j)
    if (!set->seqs[j]) FatalError("MultiNbest: no sequences");
  const int len = set->seqs[0]->length;
  for (int j = 1; j < c; ++j)
    if (set->seqs[j]->length != len) FatalError("MultiNbest: sequences have different lengths");
  const int n = model->nstates;
  if (n < 1 || N < 1) return nullptr;

  Hypothesis *list = NewHyp(n, c);
  list->nseg = 1;
  list->seg = PushSegment(nullptr, 0, 0);
  {
    // A workspace for one position is enough for the start column.
    FBWork *ws = NewFBWork();
    SizeFBWork(ws, n, 1, 0);
    ws->current = list->fw_rows[0];
    ws->previous = list->prev_rows[0];
    ForwardStart(model, ws);
    list->last_scale = ws->scale[-1];
    FreeFBWork(ws);
  }
  for (int j = 1; j < c; ++j) {
    std::memcpy(list->fw_rows[j], list->fw_rows[0], static_cast<size_t>(n) * sizeof(double));
    std::memcpy(list->prev_rows[j], list->prev_rows[0], static_cast<size_t>(n) * sizeof(double));
  }

  const int gap_from = model->alphabet->nletters;
  std::vector<int> skip(static_cast<size_t>(c), 0);
  for (int t = 0; t < len; ++t) {
    for (int j = 0; j < c; ++j) {
      const Sequence *seq = set->seqs[j];
      skip[static_cast<size_t>(j)] = seq->codes[t] >= gap_from;
      if (skip[static_cast<size_t>(j)]) continue;
      // The contexts of sequence j at t serve every hypothesis.
      const int *ctx = SequenceContexts(model, seq, t);
      double S, E;
      for (Hypothesis *h = list; h; h = h->next) ForwardStep(model, ctx, 0, h->fw_rows[j], h->prev_rows[j], &S, &E);
    }
    list = MultiNbestStep(list, N, model, t, t == len - 1, skip.data(), threshold);
  }
  return list;
}
