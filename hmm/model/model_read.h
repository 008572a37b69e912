// Reading a model file and completing it into the form the decoders need:
// repaired and normalised probability vectors, default letter tables, the
// power table, resolved ties, label letters and emitting-before-null
// transition order. (The -log tables are made on demand: model_logprobs.h.)
#pragma once

#include "model.h"

// Parses the file and completes the model (FinishModel with the switch, then
// CheckNullStates when the model has null states).
Model *ReadModel(const char *filename, int normalize);
// The same for a model that must use the given alphabet (a null model); the
// model gets its own copy of it.
Model *ReadModelAlph(const char *filename, int normalize, const Alphabet *alphabet);

// Completes a freshly parsed model; normalize repairs and normalises vectors.
void FinishModel(Model *m, int normalize);

// Repairs one probability vector in which negative values were not given.
void FixProbVector(double *values, int n);

// Puts every state's emitting targets before its null targets (each group in
// ascending number) and refuses a null state that leads to a null state of
// equal or lower number.
void CheckNullStates(Model *m);
