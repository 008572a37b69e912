// State annotation: one letter per state number (0 = none), shown in place of
// predicted labels by the decoder program's PrintStates output.
#pragma once

struct Model;

// Reads "state-name letter" lines; the first state numbered 1 or more with the
// name gets the letter, other lines are passed over. Returns state-count + 1
// bytes (0 = none, 0-ended) that the caller frees (free). A file that cannot be
// opened stops the run (OpenRead: FatalError, status 1).
char* ReadAnnotation(const Model* model, const char* filename);

// Default letters by the model's state order: digits, letters, punctuation,
// then stars, in state-count + 1 bytes the caller frees. Null when the model
// has 126 states or more.
char* DefaultAnnotation(const Model* model);
