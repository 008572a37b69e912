// Label-clamped expected counts: the per-position subtraction and the older
// label-clamped backward pass built around it.
#pragma once

struct Model;
struct FBWork;
struct Sequence;

// At the workspace's position t, with the kept forward column of t, the
// backward values of t in the current column and those of t+1 in the previous
// column: takes from the count arrays the counts of t among the states that
// pass label, and returns -ln of their normaliser (no 1e300 rule). Without
// contexts it handles the start: the begin state's transitions lose the
// previous column's values, and the result is 0. The counts must exist
// (ZeroCounts) and the workspace must keep its columns.
double AccumulateCounts(Model *model, FBWork *ws, const int *contexts, char label, char next_label);

// Label-clamped backward pass over a sequence with read labels, on the
// keep-columns workspace of a Forward with the label restriction on. The
// backward columns are clamped to the read labels as they are made, so the
// counting steps add weight times the expected counts of the paths that agree
// with the labels; AccumulateCounts then takes away, per position, the
// letter counts of those paths and their transition counts divided by the
// transition probabilities. Returns the sum of the AccumulateCounts results,
// or 0 when a column sum is 0 (with two messages on standard error). A
// workspace without kept columns or a sequence without read labels stops the
// run with FatalError.
double Backward(Model *model, Sequence *seq, FBWork *ws);
