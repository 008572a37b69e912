// The letter side of the model-file format: "letter" and "only" lists, the
// contexts and "?" patterns that letter items name, and the letter tables that
// states take from the last generic block. Works on the parse context of the
// model reader.
#pragma once

#include <cstdint>

#include "model.h"

// Starts a letter list in the working state: -1 for "letter", 0 for "only".
void StartLetters(double fill);

// One letter item: text or null, probability p and prior q (-1 = not given).
void AddLetter(const char *text, double p, double q);

// Stores value * K^e / K^d into every entry of the order-n table that the text
// names as a pattern: its last n+1 characters, padded on the left with "?";
// "?" runs over the K letters, "0" is the none index.
void SetLetterPattern(const char *text, double *table, int n, int d, int e, double value);

// Fill the state's letter values, or letter priors, from the generic state's
// (same or lower order; a higher generic order ends the process, status 10).
void InheritLetterProbs(State *s, const State *generic, int64_t size);
void InheritLetterPriors(State *s, const State *generic, int64_t size);

// The index of a letter among the K letters; any other character ends the
// process (status 10).
int char2alph(char c);
