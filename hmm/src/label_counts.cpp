// Label-clamped counts.
#include "label_counts.h"

#include <cmath>

#include "fbwork.h"
#include "model.h"
#include "utils.h"

namespace {

// For one position of a workspace that keeps its forward columns, subtracts from the model's count
// arrays the expected transition and letter counts of the states that pass a label, and returns
// -ln of their normaliser. A state passes when the asked label is 0, the state has no label, or
// the two match. The two checks run before any arithmetic and raise a fatal error on missing count
// arrays or a bad workspace.
bool Passes(const State *s, char label) { return label == 0 || s->label == 0 || s->label == label; }

// Every count array the subtraction may touch must be there.
void CheckCounts(const Model *m, const char *who) {
  for (int i = 0; i < m->nstates; ++i) {
    const State *s = m->state[i];
    // The begin state (i 0) is exempt from the letter-count test, and only states with transitions
    // need trans_count.
    if ((s->ntrans > 0 && !s->trans_count) || (i > 0 && s->type > 0 && s->letter_prob && !s->letter_count))
      FatalErrorFormat("%s: state %d has no count arrays (ZeroCounts first)", who, i);
  }
}

void CheckWorkspace(const Model *m, const FBWork *ws, const char *who) {
  if (!ws->keep_columns || !ws->columns || !ws->current || !ws->previous || ws->alloc_states < m->nstates)
    FatalErrorFormat("%s: the workspace must keep the columns of a forward pass", who);
  // Position -1 is allowed: it is the start column, which only the no-contexts branch may use.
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
      // A target passes next_label by the same rule as Passes.
      if (next_label == 0 || target->label == 0 || target->label == next_label) b->trans_count[j] -= prev[b->target[j]];
    }
    return 0;
  }

  if (ws->position < 0) FatalError("AccumulateCounts: contexts given for the start column");
  const double *kept = ws->columns[ws->position];
  // e is the sum over passing states of forward times backward at this position, e.g. 0.54*0.28 +
  // 0.12*0.58 = 0.2208.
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
    // With next_label 0 no transition counts are taken at all.
    if (next_label != 0) {
      for (int j = 0; j < s->ntrans; ++j) {
        const State *target = model->state[s->target[j]];
        if (target->label == 0 || target->label == next_label) s->trans_count[j] -= y * prev[s->target[j]];
      }
    }
    if (s->type > 0 && s->letter_prob) {
      const int c = contexts[s->order];
      // Letters whose probability is not above 0 are left uncounted.
      if (s->letter_prob[c] > 0) s->letter_count[c] -= y * cur[i];
    }
  }
  return -std::log(e);
}
