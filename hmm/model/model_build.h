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

// Rule actions.
void SetVersion(const char *line);
void SetAlphabet(const char *text);
void SetWildcards(const char *text);
void StartState(const char *name);
void StartGeneric();
void FinishState();
void KeepGeneric();
void AddTrans(const char *name, double p, double q);
void SetOrder(int order, int order2);

// The number of a state name, entering it when new.
int StateNumber(const char *name);
// Adds 100 to the capacity of the name table, the model and the order map.
void GrowNameTable();
