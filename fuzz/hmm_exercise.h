// What the model library's fuzz targets share: putting the library back after
// a run that ended the process, and a model put through everything vitrane
// does with one (with the fast decoders checked against their plain twins).
#pragma once

struct Model;

// Makes the library's lazily made process-wide state (the scanner's C locale)
// before the first guarded run, and installs ResetHmmLibrary as the guard's
// reset. Call once, from LLVMFuzzerInitialize.
void InitHmmFuzzing();

// Reads a model given as text (written to the fuzz folder first); for the
// fixed model of a target, from LLVMFuzzerInitialize.
Model *ReadModelText(const char *text);

// The scanner, the sequence reader and the context cache drop what they hold.
void ResetHmmLibrary();

// Decodes a short sequence over the model's letters and wildcards with every
// decoder (posterior, one-state, Viterbi, N-best, posterior label table), writes
// the model as text and as an image, and reads the image back. Aborts when a
// fast decoder and its plain twin disagree, or when the image of an accepted
// model is refused or does not come back the same.
void ExerciseModel(Model *m);

// Whether a model is small enough to exercise within a fuzzing run: letter
// tables of up to 2^24 entries per state are within the format's limits, but
// decoding and imaging hundreds of megabytes would only make runs time out.
bool SmallEnough(const Model *m);

// Frees a model read by the library together with its own alphabet.
void FreeModelAndAlphabet(Model *m);
