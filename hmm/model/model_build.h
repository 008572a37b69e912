// Reading a text model file into an unfinished Model: the parse driver and the
// actions that the grammar's rules call to build the alphabet and the states.
#pragma once

#include "model.h"

// Parses the model file. With an alphabet (a null model that must use the main
// model's letters) the model gets its own copy of it. Returns the model with
// one state per name, the state order map and the version text; the kept
// generic state sits in the slot after the last state. A syntax error is
// reported and reading goes on with the finished blocks; a name without a
// block ends the process ("State %s not specified", status 1).
Model *ParseModelFile(const char *filename, const Alphabet *alphabet);

// Runs the parser over the scanner's tokens: 0 for a whole model file, 1
// after a syntax error, 2 when the parser stack is exhausted.
int ParseModel();

// Flushes standard output and prints "\n%s on line %d at column %d\n" there,
// with the scanner's current line and token start column.
void ParseError(const char *msg);

// Rule actions. They work on the parse context (parse_context.h) and are
// called only by the grammar while ParseModelFile runs; texts are copied.
// Errors that the model format cannot recover from end the process with a
// message (status 10 for letter-list faults, 1 otherwise).
// The version line (kept as the model's version text).
void SetVersion(const char *line);
// The letters, and the wildcards that follow them.
void SetAlphabet(const char *text);
void SetWildcards(const char *text);
// Opens the block of the named state, or of the generic state.
void StartState(const char *name);
void StartGeneric();
// Closes the open block: completes its letter table and copies it into the model.
void FinishState();
// Keeps a copy of the block just finished as the generic state.
void KeepGeneric();
// One transition item: target name, probability p and prior q (-1 = not given).
void AddTrans(const char *name, double p, double q);
// The open block's order and second order.
void SetOrder(int order, int order2);

// The number of a state name, entering it when new.
int StateNumber(const char *name);
// Adds 100 to the capacity of the name table, the model and the order map.
void GrowNameTable();
