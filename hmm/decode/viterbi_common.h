// Pieces shared by the Viterbi passes (the fast pass, the plain column-step
// pass and the stretch chooser): the trace matrix, the traceback and the start
// column. Internal to the decode layer.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include "model.h"
#include "cost.h"
#include "model_logprobs.h"
#include "sequence.h"
#include "utils.h"
#include "viterbi.h"

namespace viterbi_detail {

constexpr double kImp = kCostImpossible;

inline bool IsNull(const State *s) { return s->type == 0; }
inline bool IsEmitting(const State *s) { return s->type > 0; }

// Rows -1 .. length-1 of n+1 entries in one block; every entry starts at -1.
// Running out of memory ends the process as every allocation does.
template <typename T>
class TraceMatrix {
 public:
  TraceMatrix(int length, int n) : width_(static_cast<size_t>(n) + 1) {
    cells_.assign((static_cast<size_t>(length) + 1) * width_, T(-1));
  }
  T *Row(int t) { return cells_.data() + static_cast<size_t>(t + 1) * width_; }

 private:
  size_t width_;
  std::vector<T> cells_;
};

// Where a traceback stands: column t, state s. first is the lowest position
// written so far (t + 1 of the start when none). done is set when the walk has
// ended for good (no predecessor, or a cycle of null states).
struct TraceCursor {
  int t = 0;
  int s = 0;
  int first = 0;
  int hops = 0;
  bool done = false;
};

inline TraceCursor StartTrace(int t, int s) {
  TraceCursor c;
  c.t = t;
  c.s = s;
  c.first = t + 1;
  return c;
}

// Follows the trace back while the column is at or above lo, writing path[]:
// null states keep the position, other states fill path[t] and step back.
// pred(t, s) must give the predecessor of state s in column t for every column
// lo <= t <= c.t. The hop count guards against a cycle of null states in a
// model whose costs can go negative. Returns with c.done set, or with
// c.t == lo - 1 for the caller to go on from the columns below lo.
template <typename Pred>
void TraceBackTo(const Model *m, Pred pred, int lo, int *path, TraceCursor &c) {
  const int n = m->nstates;
  while (c.t >= lo) {
    if (c.t < 0 || c.s <= 0 || c.s >= n) {
      c.done = true;
      return;
    }
    if (IsNull(m->state[c.s])) {
      if (++c.hops > n) {
        c.done = true;
        return;
      }
      c.s = pred(c.t, c.s);
    } else {
      path[c.t] = c.s;
      c.first = c.t;
      c.hops = 0;
      c.s = pred(c.t, c.s);
      --c.t;
    }
  }
  if (c.t < 0) c.done = true;
}

// The whole traceback over trace rows indexed by state (row(t)[s]) from the
// best end state s of column t; returns the first position written (t + 1
// when none).
template <typename Row>
int TraceBack(const Model *m, Row row, int t, int s, int *path) {
  TraceCursor c = StartTrace(t, s);
  TraceBackTo(
      m, [&](int u, int j) { return static_cast<int>(row(u)[j]); }, 0, path, c);
  return c.first;
}

// Tests only: the fast pass uses its step without vector instructions (on) or
// the fastest step the machine runs (off, the default); the results are the
// same bit for bit.
void UseScalarStep(bool on);

inline void PrepareCosts(Model *m) {
  if (m->log_mark != 1) MakeLogProbs(m);
}

inline void ClearPath(Sequence *seq) {
  const size_t len = static_cast<size_t>(seq->length);
  if (!seq->path)
    seq->path = CallocArray<int>(len);
  else
    std::memset(seq->path, 0, len * sizeof(int));
}

inline char LabelAt(const Sequence *seq, int restrict_labels, int t) {
  return restrict_labels && seq->labels ? seq->labels[t] : 0;
}

inline const int *ContextsAt(const Model *m, const Sequence *seq, int t) {
  return ContextIndex(reinterpret_cast<const char *>(seq->codes) + t, t, m->alphabet->K, m->max_order);
}

// The start column: the begin state at 0 and its own null targets.
template <typename T>
void StartColumn(const Model *m, double *a, T *trace) {
  const int n = m->nstates;
  a[0] = 0.0;
  for (int j = 1; j < n; ++j) a[j] = kImp;
  const State *b = m->state[0];
  for (int k = b->nemit; k < b->ntrans; ++k) {
    int tg = b->target[k];
    double c = b->trans_log[k];
    if (c < a[tg]) {
      a[tg] = c;
      trace[tg] = 0;
    }
  }
}

}  // namespace viterbi_detail
