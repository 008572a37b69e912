// Label-clamped counts.
#include "label_counts.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "backward.h"
#include "fbwork.h"
#include "forward.h"
#include "model.h"
#include "sequence.h"
#include "utils.h"

namespace {

bool Passes(const State *s, char label) { return label == 0 || s->label == 0 || s->label == label; }

// Every count array the subtraction may touch must be there.
void CheckCounts(const Model *m, const char *who) {
  for (int i = 0; i < m->nstates; ++i) {
    const State *s = m->state[i];
    if ((s->ntrans > 0 && !s->trans_count) || (i > 0 && s->type > 0 && s->letter_prob && !s->letter_count))
      FatalErrorFormat("%s: state %d has no count arrays (ZeroCounts first)", who, i);
  }
}

// With checkpoints the columns are not all there.
bool AllColumns(const FBWork *ws) {
  return ws->keep_columns && ws->columns && !(ws->checkpoints && ws->checkpoints->active);
}

void CheckWorkspace(const Model *m, const FBWork *ws, const char *who) {
  if (!AllColumns(ws) || !ws->current || !ws->previous || ws->alloc_states < m->nstates)
    FatalErrorFormat("%s: the workspace must keep the columns of a forward pass", who);
  if (ws->position < -1 || ws->position >= ws->alloc_length)
    FatalErrorFormat("%s: position %d outside the workspace", who, ws->position);
}

}  // namespace

double AccumulateCounts(Model *model, FBWork *ws, const int *contexts, char label, char next_label) {
  CheckWorkspace(model, ws, "AccumulateCounts");
  CheckCounts(model, "AccumulateCounts");
  const int n = model->nstates;
  const double *cur = ws->current;
  const double *prev = ws->previous;

  if (!contexts) {
    State *b = model->state[0];
    for (int j = 0; j < b->ntrans; ++j) {
      const State *target = model->state[b->target[j]];
      if (next_label == 0 || target->label == 0 || target->label == next_label) b->trans_count[j] -= prev[b->target[j]];
    }
    return 0;
  }

  if (ws->position < 0) FatalError("AccumulateCounts: contexts given for the start column");
  const double *kept = ws->columns[ws->position];
  double e = 0;
  for (int i = 1; i < n; ++i)
    if (Passes(model->state[i], label)) e += cur[i] * kept[i];
  // No path through this position passes the label: there is nothing to take
  // away, and dividing by 0 would turn every count it touches into NaN.
  if (!(e > 0)) return -std::log(e);
  for (int i = 1; i < n; ++i) {
    State *s = model->state[i];
    if (!Passes(s, label)) continue;
    const double y = kept[i] / e;
    if (next_label != 0) {
      for (int j = 0; j < s->ntrans; ++j) {
        const State *target = model->state[s->target[j]];
        if (target->label == 0 || target->label == next_label) s->trans_count[j] -= y * prev[s->target[j]];
      }
    }
    if (s->type > 0 && s->letter_prob) {
      const int c = contexts[s->order];
      if (s->letter_prob[c] > 0) s->letter_count[c] -= y * cur[i];
    }
  }
  return -std::log(e);
}

namespace {

// Zeroes the entries of states that do not pass the label.
void Clamp(const Model *m, double *col, char label) {
  for (int i = 1; i < m->nstates; ++i)
    if (!Passes(m->state[i], label)) col[i] = 0.0;
}

// Exchanges the columns and readies the one just made (position t) for the
// step before it: scaled by t's factor and, for emitting states, multiplied by
// the letter probability at t; the new current column is cleared.
void Prepare(const Model *m, const int *ctx, FBWork *ws, int t) {
  std::swap(ws->current, ws->previous);
  const double sc = ws->scale[t];
  double *cur = ws->current, *prev = ws->previous;
  for (int i = 0; i < m->nstates; ++i) {
    const State *s = m->state[i];
    cur[i] = 0.0;
    prev[i] *= sc;
    if (prev[i] > 0 && s->type > 0 && s->letter_prob) prev[i] *= s->letter_prob[ctx[s->order]];
  }
  ws->backward_total -= CostOf(sc);
}

}  // namespace

// The column protocol is that of RealBackward with the read labels imposed on
// the backward columns: after each step the states that do not pass the read
// label of the position are zeroed, then AccumulateCounts sees the position's
// backward values in the current column and the readied values of the next
// position in the previous one. With the forward columns restricted the same
// way, every product of a forward and a backward value is a posterior of the
// paths that agree with the labels.
double Backward(Model *model, Sequence *seq, FBWork *ws) {
  const int L = seq->length;
  const int n = model->nstates;
  if (!AllColumns(ws) || ws->alloc_states < n || ws->alloc_length < L)
    FatalError("Backward: the workspace must keep the columns of a forward pass over the sequence");
  if (!seq->labels) FatalErrorFormat("Backward: sequence %s has no read labels", seq->id ? seq->id : "");
  CheckCounts(model, "Backward");
  if (L < 1 || n < 1) return 0;
  const double w = seq->weight;
  const char *lab = seq->labels;
  const int T = L - 1;

  ws->position = T;
  const int *ctx = SequenceContexts(model, seq, T);
  BackwardStart(model, ctx, 0, ws, 1, w);
  Clamp(model, ws->current, lab[T]);
  double total = AccumulateCounts(model, ws, ctx, lab[T], 0);
  Prepare(model, ctx, ws, T);
  for (int t = T - 1; t >= 0; --t) {
    ws->position = t;
    ctx = SequenceContexts(model, seq, t);
    const double r = BackwardStep(model, ctx, 0, ws, 1, w);
    if (r == 0.0) {
      fprintf(stderr, "Backward calc gives 0, time=%d\n", t);
      fprintf(stderr, "Giving up on sequence %s (length %d)\n", seq->id ? seq->id : "", L);
      // The backward columns belong to the workspace; it lets go of them here.
      ws->current = ws->previous = nullptr;
      return 0;
    }
    Clamp(model, ws->current, lab[t]);
    total += AccumulateCounts(model, ws, ctx, lab[t], lab[t + 1]);
    Prepare(model, ctx, ws, t);
  }
  ws->position = -1;
  total += AccumulateCounts(model, ws, nullptr, 0, lab[0]);
  BackwardFinish(model, ws, 1, w);
  return total;
}
