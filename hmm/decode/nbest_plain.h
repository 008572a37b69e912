// The N-best step done literally, as the reference the fast decoding in
// nbest.cpp is checked against bit for bit, and the pruned decoding built on it.
#pragma once

#include "nbest.h"

// One position: ranks, branches, restricts, rescales and prunes (threshold 0 =
// none). The forward vectors must hold the unscaled step; each table is filled
// state by state with every cost computed, and a branch copies its parent's
// forward vector and active list. Returns the new list (null when N < 1; the
// old list is then freed).
Hypothesis *NbestStep(Hypothesis *list, int N, Model *model, int t, int last, double threshold);

// NbestDecode done with NbestStep: every hypothesis advanced by the forward
// pass's ForwardStepList. NbestDecode must agree with it bit for bit. The
// caller frees the list with FreeNbest.
Hypothesis *NbestDecodePlain(Model *model, Sequence *seq, int N, int restrict_labels);

// As NbestDecodePlain with the full ForwardStep, an initial hypothesis
// without active states, and a score threshold (0 = none). The caller frees
// the list with FreeNbest.
Hypothesis *NbestDecodePruned(Model *model, Sequence *seq, int N, int restrict_labels, double threshold);
