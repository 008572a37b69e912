// Label-clamped expected counts: the per-position subtraction.
#pragma once

struct Model;
struct FBWork;

// At the workspace's position t, with the kept forward column of t, the
// backward values of t in the current column and those of t+1 in the previous
// column: takes from the count arrays the counts of t among the states that
// pass label, and returns -ln of their normaliser (no 1e300 rule). Without
// contexts it handles the start: the begin state's transitions lose the
// previous column's values, and the result is 0. The counts must exist
// (ZeroCounts) and the workspace must keep its columns.
double AccumulateCounts(Model *model, FBWork *ws, const int *contexts, char label, char next_label);
