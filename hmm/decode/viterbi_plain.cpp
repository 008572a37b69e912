// The plain Viterbi pass: one ViterbiStep per position over the model records.
// It is the reference the fast pass is checked against, the fallback for
// models whose transitions are not in the order the fast pass relies on, and
// the column step the stretch chooser uses.
#include <utility>
#include <vector>

#include "viterbi.h"
#include "viterbi_common.h"

using namespace viterbi_detail;

namespace {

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
  TraceBack(
      m, [&](int t) { return trace.Row(t); }, len - 1, trace.Row(len - 1)[n], seq->path);
  return best;
}
