// Writing a model in the text model format.
#pragma once

#include <cstdio>

#include "model.h"

// Writes the model to the named file (created or emptied), or to standard
// output when filename is null; a comment text, when given, is the first
// line. With counts, the transition and letter counts are written too. Only a
// file opened here is closed; standard output is flushed.
void PrintModelText(const Model *m, const char *filename, const char *comment, int with_counts);

// PrintModelText without comment and without counts.
void PrintModel(const Model *m, const char *filename);

// One letter list: the keyword, then "context:value[:prior]" items, values in
// the given printf format. Entries below 1e-20 and none contexts are left out.
void PrintLetterProbs(const double *values, const double *priors, const char *format, const Alphabet *a, int order,
                      const char *keyword, FILE *f);
