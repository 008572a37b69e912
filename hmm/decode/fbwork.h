// Forward-backward workspace and per-state posterior rows. The passes that
// use them are in forward.h, backward.h and label_counts.h.
#pragma once

struct Model;
struct Sequence;
struct DecodeLayout;
struct ColumnCheckpoints;

// Workspace carried between the steps of a pass and from the forward to the
// backward pass. Position-indexed arrays are stored so that index -1 (the
// start column) is valid: scale[-1], columns[-1].
struct FBWork {
  int alloc_states = 0;
  int alloc_length = 0;
  int position = 0;         // -1 start column, 0..length-1 sequence positions
  int keep_columns = 1;     // keep every forward column for the backward pass
  double *scale = nullptr;  // factor each column was multiplied by, -1..length-1
  double unit_value = 1.0;
  double forward_total = 0.0;  // -ln of the column sums accumulated so far
  // -ln of the backward pass's column scaling so far: kept by RealBackward
  // (its per-state rows read it), not by the posterior decoders and the table.
  double backward_total = 0.0;
  double *current = nullptr;   // column being computed
  double *previous = nullptr;  // column of the preceding position
  double **columns = nullptr;  // kept columns, -1..length-1 (keep columns only)

  // Storage behind the pointers above; the column pointers themselves are
  // only ever pointed into it (or at a caller's arrays, as N-best does).
  double *scale_block = nullptr;
  double **row_block = nullptr;
  double *kept_block = nullptr;
  int kept_rows = 0;        // rows allocated in row_block / kept_block
  double *own_a = nullptr;  // the two columns used without keep columns
  double *own_b = nullptr;
  double *back_a = nullptr;  // the backward pass's two columns
  double *back_b = nullptr;
  int back_states = 0;
  int previous_clean = 0;          // the backward pass knows its previous column clean (CleanColumn)
  DecodeLayout *layout = nullptr;  // flat view of the model, rebuilt per pass (see fixed_model)

  // Long records. With keep columns, a record whose columns would take more
  // than checkpoint_above bytes (0: never) keeps only one column in every
  // checkpoint_interval (0: about the square root of the length) and the
  // backward pass and the posterior decoders recompute the columns between
  // two of them as they need them, with the same code in the same order.
  // The per-column views (columns, PrintTrace, the label-clamped counts) then
  // are not available; the decoders and RealBackward are.
  long long checkpoint_above = 0;
  int checkpoint_interval = 0;
  // With checkpoints: the caller does not change the model while it decodes
  // one record, so the posterior decoders keep what they found for the record
  // and a second Forward over the same letters, or a second decoder, reuses
  // it instead of running the passes again.
  int reuse_posterior = 0;
  ColumnCheckpoints *checkpoints = nullptr;  // owned; see forward.h
  // With checkpoints of more than one segment, the backward pass may run on
  // two threads taking turns: each recomputes a segment while the other runs
  // the backward steps over the segment after it, so that on a machine with a
  // processor to spare the recompute costs no time. The steps run in the
  // plain order, one segment after the other: the same bits as on one
  // thread. 0: one thread; 1: two when the process may run on two processors
  // or more; 2: two always. The second thread ends before the pass returns.
  int recompute_ahead = 1;
  // The caller does not change the model (its states, tables or count
  // arrays) between the passes run on this workspace, so the flat view is
  // built once per model and kept rather than rebuilt for every pass.
  int fixed_model = 0;
  const Model *layout_model = nullptr;  // the model the kept view was built for
  int layout_full = 0;                  // whether it is the full view
};

// Per-state -ln forward and backward values for a chosen list of states.
struct PostStates {
  int length = 0;
  int n = 0;
  int *states = nullptr;
  int *extra = nullptr;        // only freed; always empty here
  double **forward = nullptr;  // n rows of length
  double **backward = nullptr;
};

// A new empty workspace; freed with FreeFBWork.
FBWork *NewFBWork();
// Makes the workspace ready for a pass over length positions of a model of
// states states: arrays grow (never shrink) as needed and are owned by the
// workspace; kept columns when keep_columns is set, else two columns; with
// start_value, state 0 of every kept column from 1 on is 1 (starting
// anywhere). Position -1, totals 0.
void SizeFBWork(FBWork *ws, int states, int length, int start_value);
// Frees the workspace and every array it owns (not columns it was pointed at); null is allowed.
void FreeFBWork(FBWork *ws);

// Rows for n chosen states over length positions: post itself reused (its
// rows freed and made anew, its state list kept when n is unchanged) or, when
// null, a new record. The state list is the caller's to fill; freed with
// FreePostStates.
PostStates *NewPostStates(int length, int n, PostStates *post);
// Frees the rows, the state list and the record; null is allowed.
void FreePostStates(PostStates *post);
