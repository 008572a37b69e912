// Viterbi decoding: the cheapest state path of a sequence in -ln costs, and the
// choice of the best-scoring stretches of a sequence with log-odds costs.
#pragma once

#include "cost.h"  // kCostImpossible: costs at or above it are never extended from

struct Model;
struct Sequence;
struct SequenceSet;

// One column: fills next[1..n-1] and trace[0..n] from prev (next[0] is left as
// the caller set it, except where a transition into state 0 improves it).
// contexts are ContextIndex's entries for the position, or null for a column
// that consumes no letter. label (0 = none) restricts the emitting targets.
// trace[j] is j's predecessor (column t-1 for emitting targets, the same column
// for null targets); trace[n] the best end state, -1 when none is below 1e300.
// Returns the lowest end-state cost, 1e300 when none.
double ViterbiStep(Model *model, const int *contexts, double *next, const double *prev, int *trace, char label);

// Fills seq->path with the cheapest path (0 where no path reaches a position)
// and returns its cost in nats, or 1e300 when no path ends in an end state.
// The -ln probability tables are rebuilt when the model's mark is not 1.
// Memory grows with the square root of a long record's length (kept columns,
// recomputed stretches); running out of memory ends the process with status 1
// where the program installs OutOfMemory (utils.h).
double ViterbiDecode(Model *model, Sequence *seq, int start_anywhere, int restrict_labels);

// Frees the storage ViterbiDecode keeps from one record to the next (it is
// made again when needed): for a caller that must leave no memory behind, or
// that caught an exit in the middle of a run and frees that run's blocks.
void ReleaseViterbiWork();

// ViterbiDecode keeping every interval-th column (interval < 1 counts as 1)
// whatever the record's length; the same path and cost bit for bit.
double ViterbiDecodeCheckpointed(Model *model, Sequence *seq, int start_anywhere, int restrict_labels, int interval);

// The same decoding done one ViterbiStep at a time over the model records,
// every trace row kept; ViterbiDecode must agree with it bit for bit.
double ViterbiDecodePlain(Model *model, Sequence *seq, int start_anywhere, int restrict_labels);

// qsort order of two positions (pointers to ints) by the cost array that
// ChooseSubseqs has made current: -1, 0 or 1, ascending.
int CompareScores(const void *a, const void *b);

// The stretches of seq whose best log-odds path (against background, K
// probabilities, or uniform without one) ends at a cost <= threshold, best
// first, chosen ends at least width apart. The members point into seq (which
// must outlive them) and own only their state path and predicted labels.
// seq's state path and predicted labels are freed afterwards.
SequenceSet *ChooseSubseqs(Model *model, Sequence *seq, int set_labels, int width, const double *background,
                           double threshold);
