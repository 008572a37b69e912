// The decoder program's settings and its option table.
#pragma once

#include <string>
#include <vector>

#include "options.h"

struct VitraneOptions {
  std::string modelfile;  // first positional argument
  std::string obsfile;    // second positional argument (empty: standard input)
  std::string optionfile, statefile, parsefile, plpfile, workdir;
  int N = 0, NBEST = 0, ZeroBorder = 0;
  std::vector<double> background;  // empty: no background given
  std::string nullmodel, PosteriorStates, NullLab;
  int viterbi = 0, posterior = 0, onestate = 0, PostLabProb = 0;
  int PrintID = 1, PrintPred = 1, PrintSeq = 0, PrintLab = 0, PrintTag = 1, PrintStates = 0;
  int PrintScore = 0, PrintStat = 0, PrintNumbers = 0;
  int bits = 1, normalize = 1, printnull = 0, printusage = 0, labels = 0, zero2zero = 1;
  int breakl = 75;
};

// The 53 entries of the decoder's table (in their fixed order) and the end entry.
// The table points into `o`, which must outlive it.
std::vector<CLoption> VitraneOptionTable(VitraneOptions& o);

// Tags of the fixed line slots of a record, in the order in which a record
// takes them; the N-best slots follow them, one per hypothesis.
std::vector<std::string> FixedLineTags(const VitraneOptions& o);
// The tag of the line of N-best hypothesis j (from 0): "?j ".
std::string NbestLineTag(int j);

// Refuses settings the decoder cannot serve, before any file is read: a
// negative N, NBEST or breakl, printnull without a null model, a line width
// that leaves no room beside the tags, and a background value that is not a
// finite number of at least 0. Each ends the run through FatalError (status 1).
void CheckVitraneSettings(const VitraneOptions& o);
