// The decoder program's option table. Its order is part of the interface: it
// decides positional order, the usage listing and tie-breaks in matching.
#include "vitrane_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "utils.h"

// Each entry holds a type code, a name, a pointer into o and a help text. The two entries with a
// null name are the positional arguments, modelfile first and then obsfile. An alias entry carries
// the same pointer as the entry it names, so v and viterbi set the same field o.viterbi, and the
// modelfile and obsfile aliases let the positional values also be given by name. The all-zero
// entry closes the table. The vector itself is returned by value, but its pointers still lead into
// o.
std::vector<CLoption> VitraneOptionTable(VitraneOptions& o) {
  return {
      {'s', nullptr, &o.modelfile, "ARG: Name of file containing model"},
      {'s', nullptr, &o.obsfile, "ARG: Data file (if not given: stdin)"},
      {'s', "optionfile", &o.optionfile, "Name of file containing more options"},
      {'s', "statefile", &o.statefile, "Name of file with state annotation"},
      {'s', "parsefile", &o.parsefile, "Print predicted labels etc in file with the ending given here"},
      {'s', "plpfile", &o.plpfile, "Print out put from -PostLabProb (-plp) in file ending with this"},
      {'s', "workdir", &o.workdir, "Directory in which output files are written (must exist)"},
      {'i', "N", &o.N, "Number of final hyphotheses in the N-best algorithm"},
      {'i', "NBEST", &o.NBEST, "Internal N in N-best (defaults to N)"},
      {'i', "ZeroBorder", &o.ZeroBorder, "Number of border labels set to zero"},
      {'F', "background", &o.background, "Background distribution (VECTOR!)"},
      {'s', "nullmodel", &o.nullmodel, "Name of file containing null model"},
      {'s', "PosteriorStates", &o.PosteriorStates, "Calc. post. prob for these states. Names separated by #"},
      {'s', "NullLab", &o.NullLab, "String of labels that are converted to zero"},
      {CL_SWITCH, "viterbi", &o.viterbi, "Do Viterbi decoding"},
      {CL_SWITCH, "posterior", &o.posterior, "Posterior decoding (max prob label)"},
      {CL_SWITCH, "onestate", &o.onestate, "Do one state decoding"},
      {CL_SWITCH, "PostLabProb", &o.PostLabProb, "Posterior probs of labels"},
      {CL_SWITCH, "PrintID", &o.PrintID, "Print the fasta ID ('>id'). Used with -plp for backward compatibility"},
      {CL_SWITCH, "PrintPred", &o.PrintPred, "Print predicted labels"},
      {CL_SWITCH, "PrintSeq", &o.PrintSeq, "Print sequence"},
      {CL_SWITCH, "PrintLab", &o.PrintLab, "Print labels (as read)"},
      {CL_SWITCH, "PrintTag", &o.PrintTag, "Print a tag in front of each line"},
      {CL_SWITCH, "PrintStates", &o.PrintStates, "Print state annotation"},
      {CL_SWITCH, "PrintScore", &o.PrintScore, "Print score"},
      {CL_SWITCH, "PrintStat", &o.PrintStat, "Print statistics for each sequence"},
      {CL_SWITCH, "PrintNumbers", &o.PrintNumbers, "Prediction with stop/start"},
      {CL_SWITCH, "bits", &o.bits, "Use log base 2 for scores instead of natural log"},
      {CL_SWITCH, "normalize", &o.normalize, "Normalize model after reading."},
      {CL_SWITCH, "printnull", &o.printnull, "Print null model and exit"},
      {CL_SWITCH, "printusage", &o.printusage, "Prints all arguments with values"},
      {CL_SWITCH, "labels", &o.labels, "Data are labeled -- use labels in Nbest"},
      // The no-label character is a 0 byte, so the listing ends the text there.
      {CL_SWITCH, "zero2zero", &o.zero2zero, "Change labels '0' to '\0' internally"},
      {'i', "breakl", &o.breakl, "Length of lines (if 0, no line breaking)"},
      {CL_ALIAS, "f", &o.optionfile, "Alias for optionfile"},
      {CL_ALIAS, "h", &o.printusage, "Alias for printusage"},
      {CL_ALIAS, "Nbest", &o.NBEST, "Alias for NBEST"},
      {CL_ALIAS, "a", &o.statefile, "Alias for statefile"},
      {CL_ALIAS, "bg", &o.background, "Alias for background"},
      {CL_ALIAS, "fb", &o.posterior, "Alias for posterior"},
      {CL_ALIAS, "v", &o.viterbi, "Alias for viterbi"},
      {CL_ALIAS, "one", &o.onestate, "Alias for onestate"},
      {CL_ALIAS, "n", &o.normalize, "Alias for normalize"},
      {CL_ALIAS, "ps", &o.PrintSeq, "Alias for PrintSeq"},
      {CL_ALIAS, "pscore", &o.PrintScore, "Alias for PrintScore"},
      {CL_ALIAS, "pl", &o.PrintLab, "Alias for PrintLab"},
      {CL_ALIAS, "pt", &o.PrintTag, "Alias for PrintTag"},
      {CL_ALIAS, "pa", &o.PrintStates, "Alias for PrintStates"},
      {CL_ALIAS, "pp", &o.PrintPred, "Alias for PrintPred"},
      {CL_ALIAS, "l", &o.labels, "Alias for labels"},
      {CL_ALIAS, "plp", &o.PostLabProb, "Alias for PostLabProb"},
      {CL_ALIAS, "modelfile", &o.modelfile, "Option form for argument modelfile"},
      {CL_ALIAS, "obsfile", &o.obsfile, "Option form for argument obsfile"},
      {0, nullptr, nullptr, nullptr},
  };
}

// The tags come in a fixed order: sequence, labels as read, posterior, one-state and Viterbi, and
// each is three characters wide. With PrintSeq and viterbi set and the rest at their defaults, the
// result is {"   ", "?V "}. With the defaults alone it is empty, since all five flags start at 0.
std::vector<std::string> FixedLineTags(const VitraneOptions& o) {
  std::vector<std::string> tags;
  if (o.PrintSeq) tags.push_back("   ");
  // The label line is left out whenever PrintNumbers is on, even if PrintLab is set.
  if (o.PrintLab && !o.PrintNumbers) tags.push_back("#  ");
  if (o.posterior) tags.push_back("?P ");
  if (o.onestate) tags.push_back("?O ");
  if (o.viterbi) tags.push_back("?V ");
  return tags;
}

// The tag grows with the digits of j: j = 0 gives "?0 " (3 characters) and j = 12 gives "?12 " (4
// characters). Any int, sign included, fits in the 32-byte buffer.
std::string NbestLineTag(int j) {
  char tag[32];
  snprintf(tag, sizeof tag, "?%d ", j);
  return tag;
}

// The checks run in this order, and the first one that fails ends the run, so only one fault is
// reported per run.
void CheckVitraneSettings(const VitraneOptions& o) {
  if (o.N < 0) FatalErrorFormat("N must not be negative (%d given)", o.N);
  if (o.NBEST < 0) FatalErrorFormat("NBEST must not be negative (%d given)", o.NBEST);
  if (o.breakl < 0) FatalErrorFormat("breakl must not be negative (%d given)", o.breakl);
  if (o.printnull && o.nullmodel.empty()) FatalError("printnull needs a null model (option nullmodel)");
  // The width check applies only when lines are both broken and tagged. The N-best tag only grows
  // with j, so the tag for N - 1 stands for all of them. For N = 100 the tag "?99 " is 4 wide, so
  // breakl 4 is refused and 5 passes. With N = 0 and no fixed tag, widest stays 0 and any breakl
  // above 0 passes.
  if (o.breakl > 0 && o.PrintTag) {
    // N is at least 0 here, because a negative N has already ended the run. N = 0 skips the call
    // rather than asking for tag -1.
    size_t widest = o.N > 0 ? NbestLineTag(o.N - 1).size() : 0;
    for (const auto& t : FixedLineTags(o)) widest = std::max(widest, t.size());
    // breakl must be larger than the widest tag, so that at least one character of each line fits
    // beside it.
    if (static_cast<size_t>(o.breakl) <= widest)
      FatalErrorFormat("breakl %d leaves no room beside the line tags of %zu characters", o.breakl, widest);
  }
  // A background value is a letter probability: NaN, infinity or a negative
  // value would only make every score meaningless.
  for (size_t i = 0; i < o.background.size(); ++i) {
    // Positions in the message count from 1, so the first value is reported as value 1.
    const double v = o.background[i];
    // isfinite is needed because NaN < 0 is false, so the second test alone would let NaN through.
    // Zero passes, and so does -0.0, since -0.0 < 0 is false.
    if (!std::isfinite(v) || v < 0)
      FatalErrorFormat("background value %zu (%g) is not a finite number of at least 0", i + 1, v);
  }
}
