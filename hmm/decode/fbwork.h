// Forward-backward workspace, per-state posterior rows and the forward pass.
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
  int position = 0;        // -1 start column, 0..length-1 sequence positions
  int keep_columns = 1;    // keep every forward column for the backward pass
  double *scale = nullptr; // factor each column was multiplied by, -1..length-1
  double unit_value = 1.0;
  double forward_total = 0.0;   // -ln of the column sums accumulated so far
  double backward_total = 0.0;
  double *current = nullptr;    // column being computed
  double *previous = nullptr;   // column of the preceding position
  double **columns = nullptr;   // kept columns, -1..length-1 (keep columns only)

  // Storage behind the pointers above; the column pointers themselves are
  // only ever pointed into it (or at a caller's arrays, as N-best does).
  double *scale_block = nullptr;
  double **row_block = nullptr;
  double *kept_block = nullptr;
  int kept_rows = 0;            // rows allocated in row_block / kept_block
  double *own_a = nullptr;      // the two columns used without keep columns
  double *own_b = nullptr;
  double *back_a = nullptr;     // the backward pass's two columns
  double *back_b = nullptr;
  int back_states = 0;
  DecodeLayout *layout = nullptr;  // flat view of the model, rebuilt per pass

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

FBWork *NewFBWork();
void SizeFBWork(FBWork *ws, int states, int length, int start_value);
void FreeFBWork(FBWork *ws);

void ForwardStart(Model *model, FBWork *ws);
void ForwardStep(Model *model, const int *contexts, char label, double *next,
                 const double *prev, double *sum, double *end_sum);
double ForwardScaledStep(Model *model, const int *contexts, char label, int last, FBWork *ws);
void ForwardStepList(Model *model, const int *contexts, char label, double *next,
                     const double *prev, int *active, double *sum, double *end_sum);
double Forward(Model *model, Sequence *seq, FBWork *ws, int restrict_labels,
               int start_anywhere, PostStates *post);
double ForwardScore(Model *model, Sequence *seq, FBWork *ws, int restrict_labels,
                    int start_anywhere);

PostStates *NewPostStates(int length, int n, PostStates *post);
void FreePostStates(PostStates *post);
