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
#include <vector>

#include "cost.h"
#include "fbwork.h"

struct Model;
struct Sequence;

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
void ForwardStep(Model *model, const int *contexts, char label, double *next,
                 const double *prev, double *sum, double *end_sum);
// ForwardStep from ws->previous into ws->current, then scaled by 1/sum (or,
// when last, only end states kept and scaled by 1/end_sum); the scale is
// stored and added to ws->forward_total as a cost. Returns the forward total.
double ForwardScaledStep(Model *model, const int *contexts, char label, int last, FBWork *ws);
// ForwardStep over the states listed in active (ended by a negative entry) as
// sources; active becomes the list of states with mass in next (ended by -10).
// active needs room for n + 1 entries.
void ForwardStepList(Model *model, const int *contexts, char label, double *next,
                     const double *prev, int *active, double *sum, double *end_sum);
// The forward pass over seq (sized and run in ws): returns -ln P(seq) in nats,
// kCostImpossible for an empty sequence, an empty model or a column that
// becomes impossible. restrict_labels clears, at each position, states whose
// label differs from the read label; start_anywhere lets every position start
// in state 0. With post, its rows get the -ln forward values of its states
// (post too short, or naming no state, stops the run through FatalError,
// status 1). The columns stay in ws for the backward pass when it keeps them.
double Forward(Model *model, Sequence *seq, FBWork *ws, int restrict_labels,
               int start_anywhere, PostStates *post);
// Forward without posterior rows.
double ForwardScore(Model *model, Sequence *seq, FBWork *ws, int restrict_labels,
                    int start_anywhere);
