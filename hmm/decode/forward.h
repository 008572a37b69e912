// The forward pass, its steps on the model records, the flat read-only view
// of a model that the forward and backward passes share, and helpers of both.
// The passes rebuild the view at their start, so it always reflects the
// model's current probabilities.
//
// The model must be complete (read and finished, or built in that form:
// emitting targets before null targets, null states feeding only higher null
// states, letter tables with their none entries); sequences must use its
// alphabet. Nothing here ends the process except where said.
#pragma once

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "cost.h"
#include "fbwork.h"
#include "sequence.h"
#include "utils.h"

struct Model;

enum : unsigned char { kEmits = 1, kNull = 2, kEnd = 4 };

struct DecodeLayout {
  int n = 0;
  int K = 0;
  int max_order = 0;
  // Transitions of state i are first[i] .. first[i+1]-1; those before
  // null_from[i] go to emitting targets, the rest to null targets.
  std::vector<int> first, null_from, target;
  std::vector<double> prob;
  std::vector<char> label;
  std::vector<unsigned char> kind;  // kEmits (type > 0), kNull (type 0), kEnd
  std::vector<int> order;
  std::vector<const double *> letters;  // letter table of each state, or none
  // With highest order 0: letter probability of state j for code c at
  // emis[c * n + j] (c = 0..K, K the none entry).
  std::vector<double> emis;
  std::vector<double *> trans_count, letter_count;  // count arrays, or none
  // The emitting-target transitions again, grouped by target: those into
  // state j are in_first[j] .. in_first[j+1]-1, in ascending source order.
  std::vector<int> in_first, in_source;
  std::vector<double> in_prob;
  // The targets ordered by their number of incoming emitting-target
  // transitions, in runs of equal number: run r holds the states
  // by_degree[run_first[r] .. run_first[r+1]-1], each with run_degree[r].
  std::vector<int> by_degree, run_first, run_degree;
  bool no_null_targets = true;  // no transition anywhere goes to a null target
  // The same sums four targets at a time: group g holds the targets
  // quad_target[4g .. 4g+3] (-1 for an empty lane), all with quad_degree[g]
  // sources; term e of lane l is at quad_first[g] + 4e + l (source, probability;
  // an empty lane has source 0 and probability 0). Each lane adds its own
  // target's terms in ascending source order, as the plain sum does.
  std::vector<int> quad_target, quad_degree, quad_first, quad_source;
  std::vector<double> quad_prob;
  // The same sums over four consecutive targets 4g .. 4g+3 (states beyond n-1
  // empty): seq_degree[g] terms, seq_lanes[4g + l] of them real for lane l
  // (the rest source 0, probability 0, and not added); term e of lane l at
  // seq_first[g] + 4e + l.
  std::vector<int> seq_degree, seq_first, seq_source;
  std::vector<long long> seq_lanes;
  std::vector<double> seq_prob;
  // The emitting-target sums of the backward pass, four sources at a time:
  // group g holds the sources back_state[4g .. 4g+3] (-1: empty), each with
  // back_degree[g] emitting targets; term e of lane l at back_first[g] + 4e + l
  // (target, probability), in the order of the source's transitions.
  std::vector<int> back_state, back_degree, back_first, back_target;
  std::vector<double> back_prob;
  bool no_counts = true;     // no state has a count array
  bool finite_probs = true;  // every transition probability is finite
  // Per state, all bits set or none: emits (and is not the begin state); ends.
  std::vector<long long> emit_bits, end_bits;
  mutable std::vector<double> letter_row;  // the step's letter probabilities
  // Slot of each state's label among the model's label letters; unlabelled
  // states (and any label not among them) get slot nlabels.
  std::vector<int> label_slot;
  int nlabels = 0;
  // States 1.. of each slot in ascending order: slot k holds
  // slot_member[slot_first[k] .. slot_first[k+1]-1].
  std::vector<int> slot_first, slot_member;
  std::vector<int> scratch;  // working room of the builder
};

// Fills the view from the model (reusing the view's storage; it points into
// the model's arrays, so it is valid until they change or are freed). Without full,
// only what the single backward steps read (no sources per target, degree
// runs or label slots).
void BuildDecodeLayout(const Model *model, DecodeLayout &layout, bool full = true);
// The workspace's view of the model, rebuilt from it (owned by ws, freed with it).
DecodeLayout &WorkLayout(FBWork *ws, const Model *model, bool full = true);

// Letter probability of state j at the position whose context indices are ctx.
inline double LetterProb(const DecodeLayout &d, const int *ctx, int j) {
  if (d.max_order == 0) return d.emis[static_cast<size_t>(ctx[0]) * d.n + j];
  const double *t = d.letters[j];
  return t ? t[ctx[d.order[j]]] : 0.0;
}

// Whether state j keeps its mass under the restriction label (0 = none).
inline bool PassesLabel(const DecodeLayout &d, char label, int j) {
  return label == 0 || d.label[j] == 0 || d.label[j] == label;
}

// Whether every entry of the column v[0..n-1] is finite and not below 0.
// Over such a column a term whose source value fails the > 0 test is 0 times
// a finite probability, which adds nothing to a sum that starts at +0.0, so
// the vector steps can skip the test (and padding lanes need no mask).
bool CleanColumn(const double *v, int n);

// Whether the passes may use the machine's vector instructions (on by
// default where the processor has them; off gives the plain loops, for checks).
bool DecodeVectors();
void SetDecodeVectors(bool on);

// The letter probability at ctx of every emitting state 1..n-1, in state
// order (other entries are not to be used): the order-0 row of the view, or
// the view's letter row filled for the position.
const double *LetterRow(const DecodeLayout &d, const int *ctx);

// Context indices of position t of a sequence (ContextIndex's table: valid
// until the next call).
int *SequenceContexts(const Model *model, const Sequence *seq, int t);
// The read label at t when restricting and the sequence has read labels, else 0.
char RestrictLabel(const Sequence *seq, int restrict_labels, int t);

// The start column (position -1) in ws->previous: state 0 at 1, spread
// through the begin state's null targets and scaled when the model has null
// states. Advances the position to 0.
void ForwardStart(Model *model, FBWork *ws);
// One unscaled column next from prev (n doubles each, not aliased), on the
// model records: emitting targets from prev, states failing label (0 = none)
// cleared, letter probabilities at contexts, then null targets. *sum gets the
// column's sum, *end_sum that of end states.
void ForwardStep(Model *model, const int *contexts, char label, double *next, const double *prev, double *sum,
                 double *end_sum);
// ForwardStep from ws->previous into ws->current, then scaled by 1/sum (or,
// when last, only end states kept and scaled by 1/end_sum); the scale is
// stored and added to ws->forward_total as a cost. Returns the forward total.
double ForwardScaledStep(Model *model, const int *contexts, char label, int last, FBWork *ws);
// ForwardStep over the states listed in active (ended by a negative entry) as
// sources; active becomes the list of states with mass in next (ended by -10).
// active needs room for n + 1 entries.
void ForwardStepList(Model *model, const int *contexts, char label, double *next, const double *prev, int *active,
                     double *sum, double *end_sum);
// The forward pass over seq (sized and run in ws): returns -ln P(seq) in nats,
// kCostImpossible for an empty sequence, an empty model or a column that
// becomes impossible. restrict_labels clears, at each position, states whose
// label differs from the read label; start_anywhere lets every position start
// in state 0. With post, its rows get the -ln forward values of its states
// (post too short, or naming no state, stops the run through FatalError,
// status 1). The columns stay in ws for the backward pass when it keeps them.
double Forward(Model *model, Sequence *seq, FBWork *ws, int restrict_labels, int start_anywhere, PostStates *post);
// Forward without posterior rows.
double ForwardScore(Model *model, Sequence *seq, FBWork *ws, int restrict_labels, int start_anywhere);

// An allocator whose vectors leave new elements of plain types unset: for
// arrays every element of which is written before it is read, so that their
// fresh pages are first touched by whoever writes them.
template <typename T>
struct UnsetAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <typename U>
  UnsetAllocator(const UnsetAllocator<U> &) {}
  template <typename U>
  void construct(U *p) noexcept {
    ::new (static_cast<void *>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U *p, Args &&...args) {
    ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
  }
};
template <typename T>
using UnsetVector = std::vector<T, UnsetAllocator<T>>;

// v holds n elements, those beyond its former size unset; a vector that must
// grow gets fresh storage that prefers huge pages.
template <typename T>
void FreshSize(UnsetVector<T> &v, size_t n) {
  if (v.capacity() < n) {
    UnsetVector<T>().swap(v);
    v.reserve(n);
    PreferHugePages(v.data(), n * sizeof(T));
  }
  v.resize(n);
}

// What a Forward with checkpoints leaves for the backward pass (FBWork's
// checkpoint fields), and what the posterior decoders found for the record.
struct ColumnCheckpoints {
  int active = 0;    // the last Forward on the workspace kept checkpoints
  int n = 0;         // states
  int length = 0;    // letters of the record
  int interval = 0;  // positions per segment; segment s starts at s * interval
  int segments = 0;
  int reached = 0;  // positions 0..reached-1 were computed (the pass may stop early)
  int restrict_labels = 0;
  double score = 0.0;   // the Forward result
  int gave_up_at = -1;  // where the last backward pass gave up, or -1
  // Column s * interval - 1 of every segment s (segment 0: the start column).
  std::vector<double> saved;
  // The columns of one segment, recomputed: position t at (t - first) * n.
  std::vector<double> rows;
  int first = 0, count = 0;  // the segment now in rows (count 0: none)
  // With recompute_ahead: the segment the second thread recomputes for the
  // backward pass.
  std::vector<double> ahead;
  // Posterior results of the record (reuse_posterior): the letters and model
  // they belong to, the Forward result, where the backward pass gave up (-1:
  // it did not), and per position the best state, the posterior label and
  // the label sums (labels of the model, in their order).
  struct Found {
    int valid = 0;
    const Model *model = nullptr;
    UnsetVector<unsigned char> codes;
    double score = 0.0;
    int gave_up = -1;
    UnsetVector<int> best;
    UnsetVector<char> label;
    UnsetVector<double> sums;  // nlabels per position, or empty
    int nlabels = 0;
  } found;
};

// Context indices of the positions of one sequence, for the passes: the
// current letter alone for models of order 0, else SequenceContexts (its
// shared table, valid until the next call). The model, view and sequence must
// outlive it.
struct Contexts {
  const Model *model;
  const Sequence *seq;
  int K, max_order;
  int one[1] = {0};
  Contexts(const Model *m, const Sequence *s, const DecodeLayout &d)
      : model(m), seq(s), K(d.K), max_order(d.max_order) {}
  const int *at(int t) {
    if (max_order == 0) {
      one[0] = seq->codes[t] < K ? seq->codes[t] : K;
      return one;
    }
    return SequenceContexts(model, seq, t);
  }
};

// Context indices of the positions of one sequence, the same as
// SequenceContexts gives, but in a table of its own: a second thread may use
// one while the calling thread uses SequenceContexts. The sequence must stay
// unchanged, and a forward pass over it on the same model (which checks the
// table's size) must have run first.
class OwnContexts {
 public:
  OwnContexts(const Sequence *seq, int K, int max_order);
  // Valid until the next call on this object.
  const int *at(int t);

 private:
  const unsigned char *codes_;
  int K_, order_;
  std::vector<int> rows_, result_;
};

// Whether a Forward of this many letters over n states keeps checkpoints.
bool UsesCheckpoints(const FBWork *ws, int n, int length);
// Recomputes segment s of the last checkpointed Forward into the rows
// (positions the pass never reached come out 0).
void LoadSegment(Model *model, Sequence *seq, FBWork *ws, int s);
// Kept forward column t (-1..length-1): a kept row, or with checkpoints the
// loaded segment's row (-1: the start column).
double *KeptColumn(FBWork *ws, int t);
// Positions in segment s of the last checkpointed Forward.
int SegmentCount(const ColumnCheckpoints &ck, int s);
// Rows one segment needs (interval x states).
inline size_t SegmentRoom(const ColumnCheckpoints &ck) { return static_cast<size_t>(ck.interval) * ck.n; }
// LoadSegment's recompute of segment s into rows (room for SegmentRoom),
// reading only own, seq, the checkpoints' saved columns and sizes, and cx:
// with a copy of the workspace's view of the model and contexts of its own,
// it may run on a second thread while the caller's thread goes on with the
// backward pass (nothing here may change the checkpoints meanwhile).
void RecomputeSegment(const DecodeLayout &own, const Sequence *seq, const ColumnCheckpoints &ck, int s, double *rows,
                      OwnContexts &cx);
