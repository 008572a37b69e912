// The cost tables of a finished model (-log probabilities, log-odds letter
// costs) and the plain normalisers of its probability vectors.
#pragma once

#include "model.h"

// Fills every owned trans_log and letter_log with CostOf of the probabilities
// (allocating missing arrays, owned by the state and freed with it), points tied
// states at their roots' arrays and sets the model's mark to 1. The model must
// be finished (ties resolved, letter tables sized by order).
void MakeLogProbs(Model *m);
// MakeLogProbs, then letter costs less the cost of the background letter
// (background: K probabilities, or 1/K each when null); mark -1.
void MakeLogOdds(Model *m, const double *background);

// Values below 1e-20 become 0, then the vector is scaled to sum 1 (if not 0).
void NormalizeVector(double *values, int n);
// Block by block for a table of order n and second order m, none contexts
// included; a's power table must reach order n.
void NormalizeLetters(double *table, int n, int m, const Alphabet *a);
// Every transition vector and letter table that a state owns.
void NormalizeTrans(Model *m);
