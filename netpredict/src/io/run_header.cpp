// RUNHDR: the run header on standard output. Every record goes to the library
// with its format text as written, so tab stops, format reversion (an odd
// number of layers ends the LAYER lines with an empty one), the ':' that ends a
// format early (IRPEAT), F fields without a leading zero and asterisks on
// overflow all come from the library.
#include "io/report.h"
#include "io/routines.h"
#include "netshared/f2c_io.h"

#include <cstdint>

namespace veldra {
namespace {

// Every record of the header goes to standard output.
constexpr int out = f2c::kStdout;

// Writes all kTextLength characters of a blank-padded Text under one format with a single A field.
void text_record(const char* format, const Text& t) { f2c::FmtWrite(out, format).chars(t.data(), kTextLength); }

// 3, 4 or 5 for the window steps NBASE 1, 2 and 0, with the sign of IFULL.
int32_t shown_ifull(const RunState& s) {
  // Example: NBASE 2 gives k = 4, and IFULL -3 gives sign -1, so -4 is shown. IFULL 0 always shows
  // 0, whatever NBASE is.
  const int32_t k = s.NBASE == 1 ? 3 : s.NBASE == 2 ? 4 : 5;
  const int32_t sign = (s.p.IFULL > 0) - (s.p.IFULL < 0);
  return k * sign;
}

// Three empty lines, then the title framed by two star lines above and two below.
void banner() {
  for (int i = 0; i < 3; ++i) report::empty();
  constexpr const char* kStars =
      "(' ************************************************','******************************')";
  f2c::FmtWrite(out, kStars);
  f2c::FmtWrite(out, kStars);
  f2c::FmtWrite(out, "('     NEURAL NETWORK MOLECULAR STRUCTURE',' PREDICTER *VELDRA*')");
  f2c::FmtWrite(out, kStars);
  f2c::FmtWrite(out, kStars);
}

// The network section: layers, windows, input and output alphabets, then synapse and threshold
// counts derived from the run state.
void architecture(const RunState& s) {
  const Params& p = s.p;
  {
    // Items go in as NETS, then a (layer number, cells) pair for each layer 1..NL. Each pass of
    // the repeated group consumes two layers, the second after the '/'.
    f2c::FmtWrite w(out,
                    "(/,/,/,/,/,' NETWORK ARCHITECTURE: ',T25,'NETS = ',I4,/,(T25,'LAYER',I2,':',2X,I4,"
                    "' CELLS'),/,:,T25,'LAYER',I2,':',2X,I4,' CELLS')");
    w.integer(s.NETS);
    // 2 × NL integers follow NETS. Their order must match the I2, I4 pairs of the format.
    for (int32_t l = 1; l <= s.NL; ++l) w.integer(l).integer(s.NCELL[l]);
  }
  f2c::FmtWrite(out, "(T25,'ICOVER:',2X,I4,' CELLS')").integer(p.ICOVER);
  f2c::FmtWrite(out, "(T25,'IHOLEL = ',I4,/,T25,'IHOLER = ',I4)").integer(p.IHOLEL).integer(p.IHOLER);
  f2c::FmtWrite(out, "(T25,'LENPOS = ',I4,/,T25,'MAXLEN = ',I5)").integer(p.LENPOS).integer(p.MAXLEN);
  f2c::FmtWrite(out, "(T25,'LSIZE = ',I4,/,T25,'LCOMPO = ',I5,/)").integer(p.LSIZE).integer(p.LCOMPO);
  // The distance-matrix layer appears only with IDIST > 0 and always shows the fixed kDmUnits.
  if (p.IDIST > 0) f2c::FmtWrite(out, "(T25,'DM LAYER:',2X,I4,' CELLS',/)").integer(kDmUnits);
  f2c::FmtWrite(out, "(T25,'NIALPH = ',I4,/,T25,'NOALPH = ',I4,/,T25,'NWSIZE = ',I4,/)")
      .integer(p.NIALPH)
      .integer(p.NOALPH)
      .integer(p.NWSIZE);

  // Every cell above the input layer has one threshold; the rest of NSYN are weights.
  const int32_t thresholds = s.NTCELL - s.NCELL[1];
  // Example: NTCELL 100, NCELL[1] 60 and NSYN 2000 give 40 thresholds and 1960 weights.
  const int32_t weights = s.NSYN - thresholds;
  f2c::FmtWrite(out, "(T25,'SYNAPSES = ',I8,/,T25,'THRESHOLDS = ',I5,/)").integer(weights).integer(thresholds);
  if (p.IDIST > 0)
    f2c::FmtWrite(out, "(T25,'DM SYNAPSES = ',I8,/,T25,'DM THRESHOLDS = ',I5,/)")
        .integer(kDmWeights - kDmUnits)
        .integer(kDmUnits);
  if (p.ICOVER > 0) {
    // The weights outside the receptive fields; INPUT's checks keep this in range.
    const int64_t outside = (int64_t{p.NWSIZE} - p.ICOVER) * p.N2HID * p.NIALPH;
    f2c::FmtWrite(out, "(T25,'ACTIVE SYNAPSES IN FIRST LAYER = ',I8,/)")
        .integer(static_cast<int32_t>(weights - outside));
  }
}

// Mode flags, both alphabets, the merge rules, the saturation and on/off values, and the patterns
// when LENPAT is positive.
void modes_and_coding(const RunState& s) {
  const Params& p = s.p;
  // The A3 field gets "YES" or "NO " padded to three characters, so the field width stays fixed.
  f2c::FmtWrite(out,
                "(' MODE SELECTION: ',T25,'MODE = ',I4,/,T25,'PRIMARY HOMOLOGY = ',I4,/,T25,'NORMAL  = ',I4,/,"
                "T25,'DISTANCE MATRIX MODE = ',A3,/,T25,'IVIRGN = ',I4,/)")
      .integer(p.MODE)
      .integer(p.IPRIM)
      .integer(p.NORMAL)
      .chars(p.IDIST > 0 ? "YES" : "NO ", 3)
      .integer(p.IVIRGN);
  // LETIN is indexed from 1, so NIALPH letters are written starting at LETIN[1].
  f2c::FmtWrite(out, "(' CODING: ',T25,'INPUT ALPHABET = ',80A1)").each_char(&p.LETIN[1], p.NIALPH);
  f2c::FmtWrite(out, "(T25,'OUTPUT ALPHABET = ',80A1)").each_char(&p.LETOUT[1], p.NOALPH);
  // One line per merge rule 1..NRULES. No line is written when NRULES is 0.
  for (int32_t r = 1; r <= p.NRULES; ++r) text_record("(24X,'MERGE RULE ',A50)", p.RULES[r]);
  f2c::FmtWrite(out,
                "(/,T25,'SATMIN = ',F10.5,/,T25,'SATMAX = ',F10.5,/,T25,'ONNUM = ',F10.5,/,"
                "T25,'OFFNUM = ',F10.5,/,T25,'LENPAT = ',I8,/)")
      .real(p.SATMIN)
      .real(p.SATMAX)
      .real(p.ONNUM)
      .real(p.OFFNUM)
      .integer(p.LENPAT);
  // One line per input letter: the letter, then LENPAT consecutive values read from pattrn(j, 1)
  // onward.
  if (p.LENPAT > 0) {
    f2c::FmtWrite(out, "(' PATTERNS: ',T25,/)");
    for (int32_t j = 1; j <= p.NIALPH; ++j)
      f2c::FmtWrite(out, "(T25,A1,1X,40(F3.1,1X))").each_char(&p.LETIN[j], 1).reals(&s.pattrn(j, 1), p.LENPAT);
    f2c::ListWrite(out).integer(s.LETIDX[1]);
  }
}

// Initiation and learning parameters. MOMENTUM_TERM and the NCODES and MAXLET limits come from the
// run state, not from Params.
void learning(const RunState& s) {
  const Params& p = s.p;
  f2c::FmtWrite(out, "(' NETWORK INITIATION: ',T25,'SYNFAC = ',F10.5,/)").real(p.SYNFAC);
  // Items are chained in the exact order of the format's fields. IRPEAT gives NOALPH values
  // starting at IRPEAT[1].
  f2c::FmtWrite(out,
                "(' LEARNING PARAMETERS: ',T25,'ETA = ',F10.5,T55,'ICETA = ',I4,/,T25,'ALPHA = ',F10.5,/,"
                "T25,'LEARNING CYCLES = ',I8,T55,'SYNAPS INTERVALS = ',I6,/,T25,'SYNAPS SEED = ',I12,/,"
                "T25,'BACKPROP LIMIT = ',F8.4,T55,'TEST FREQUENCE = ',I8,/,"
                "T25,'LIMIT SECONDARY = ',F5.1,T55,'LIMIT DISTANCE = ',F5.1,/,"
                "T25,'MOMENTUM TERM = ',I3,T55,'RANDOMIZE = ',I3,/,T25,'IPIECE = ',I3,T55,'EPOCH UPDATE = ',I3,/,"
                "T25,'NCODES = ',I6,T55,'MAXLET = ',I6,/,T25,'IRPEAT = ',21I2,/)")
      .real(p.ETA)
      .integer(p.ICETA)
      .real(p.ALPHA)
      .integer(p.LEARNING_CYCLES)
      .integer(kSynapsIntervals)
      .integer(p.SYNAPS_SEED)
      .real(p.BACKPROP_LIMIT)
      .integer(p.TEST_FREQUENCE)
      .real(p.LIMIT_SECONDARY)
      .real(p.LIMIT_DISTANCE)
      .integer(s.MOMENTUM_TERM)
      .integer(p.RANDOMIZE)
      .integer(p.IPIECE)
      .integer(p.IEUP)
      .integer(s.L.NCODES)
      .integer(s.L.MAXLET)
      .integers(&p.IRPEAT[1], p.NOALPH);
  // An empty line separates the learning block from the sample section.
  report::empty();
}

// Sample sizes with their skip counts, the reduction settings, the evaluation mode, input handling
// and the output flags.
void samples_and_output(const RunState& s) {
  const Params& p = s.p;
  f2c::FmtWrite(out,
                "(' SEQUENCE SAMPLES: ',T25,'LEARNING SAMPLE = ',I6,T55,'SKIPPED SEQUENCES = ',I6,/,"
                "T25,'TEST SAMPLE = ',I6,T55,'SKIPPED SEQUENCES = ',I6,/)")
      .integer(p.LEARNC)
      .integer(p.LSKIP)
      .integer(p.TESTC)
      .integer(p.ITSKIP);
  // IFULLO is not a stored parameter: it shows shown_ifull, derived from NBASE and the sign of
  // IFULL, next to IFULL itself.
  f2c::FmtWrite(out,
                "(' SEQUENCE REDUCTION: ',T25,'IFULL = ',I4,/,T25,'IFULLO = ',I4,/,T25,'NBASE = ',I4,/,"
                "T25,'IREDUC = ',I4,/,T25,'ILEFT = ',I4,/,T25,'IRIGHT = ',I4,/,T25,'LREDUC = ',A1,/)")
      .integer(p.IFULL)
      .integer(shown_ifull(s))
      .integer(s.NBASE)
      .integer(p.IREDUC)
      .integer(p.ILEFT)
      .integer(p.IRIGHT)
      .each_char(&p.LREDUC, 1);
  f2c::FmtWrite(out, "(' EVALUATION MODE: ',T25,'MEVAL = ',I4,/,T25,'EVAL = ',F10.5,/,T25,'IWIN = ',I4,/)")
      .integer(p.MEVAL)
      .real(p.EVAL)
      .integer(p.IWIN);
  f2c::FmtWrite(out, "(' INPUT HANDLING: ',T25,'IDNA = ',I4,/,T25,'TEST INPUT MODE = ',I4,/)")
      .integer(p.IDNA)
      .integer(p.ITMODE);
  // Fifteen values are filled in order, one per labelled field. Adding a flag means adding both a
  // label and an item at the same place.
  f2c::FmtWrite(out,
                "(' OUTPUT HANDLING: ',T25,'DUMP FREQUENCE = ',I8,/,T25,'HISTOGRAM FREQUENCE = ',I6,/,"
                "T25,'SINGLE CODE PERCENTAGE OUTPUT = ',I4,/,T25,'SINGLE CODE SEQUENCE OUTPUT = ',I4,/,"
                "T25,'SINGLE CODE ANSWER DISTRIBUTION = ',I4,/,T25,'SAMPLE ANSWER DISTRIBUTION = ',I4,/,"
                "T25,'FIRST LETTER DEVIATION = ',I4,/,T25,'CORRELATION COEFFICIENTS = ',I4,/,"
                "T25,'SINGLE WINDOW OUTPUT ACTIVITIES = ',I4,/,T25,'LOCALIZATION OF MATCH = ',I4,/,"
                "T25,'LOCALIZATION OF QUALITY = ',I4,/,T25,'WRITE ACTIVITY LEVELS ON FILE = ',I4,/,"
                "T25,'WRITE CATEGORY ASSIGNMENTS ON FILE = ',I4,/,T25,'WRITE LEARNT SUBSEQUENCES ON FILE = ',I4,/,"
                "T25,'DISTANCE MATRIX OUTPUT = ',I4,/)")
      .integer(p.DUMP_FREQUENCE)
      .integer(p.HISTOGRAM_FREQUENCE)
      .integer(p.SINGLE_CODE_PERCENTAGE_OUTPUT)
      .integer(p.SINGLE_CODE_SEQUENCE_OUTPUT)
      .integer(p.SINGLE_CODE_ANSWER_DISTRIBUTION)
      .integer(p.SAMPLE_ANSWER_DISTRIBUTION)
      .integer(p.FIRST_LETTER_DEVIATION)
      .integer(p.CORRELATION_COEFFICIENTS)
      .integer(p.SINGLE_WINDOW_OUTPUT_ACTIVITIES)
      .integer(p.LOCALIZATION_OF_MATCH)
      .integer(p.LOCALIZATION_OF_QUALITY)
      .integer(p.WRITE_ACTIVITY_LEVELS_ON_FILE)
      .integer(p.WRITE_CATEGORY_ASSIGNMENTS_ON_FILE)
      .integer(p.WRITE_LEARNT_SUBSEQUENCES_ON_FILE)
      .integer(p.DISTANCE_MATRIX_OUTPUT);
}

void files_and_title(const RunState& s) {
  const Params& p = s.p;
  // Input and output are the standard streams, so their names are fixed texts rather than
  // parameters.
  f2c::FmtWrite(out, "(' IN DATA FILE NAME: ',T25,'STANDARD INPUT')");
  f2c::FmtWrite(out, "(' OUT DATA FILE NAME: ',T25,'STANDARD OUTPUT')");
  // Each file name is written whole as a padded Text into an A80 field.
  text_record("(' SYNAPS FILE NAME: ',T25,A80)", p.SYNAPS_FILE_NAME);
  text_record("(' TEST DATA FILE NAME: ',T25,A80)", p.TEST_DATA_FILE_NAME);
  text_record("(' LEARN DATA FILE NAME: ',T25,A80)", p.LEARN_DATA_FILE_NAME);
  text_record("(' LEVELS FILE NAME: ',T25,A80)", p.LEVELS_FILE_NAME);
  text_record("(' ASSIGNMENT FILE NAME: ',T25,A80)", p.ASSIGNMENT_FILE_NAME);
  text_record("(' SUBSEQUENCE FILE NAME: ',T25,A80)", p.SUBSEQUENCE_FILE_NAME);
  text_record("(' PATTERN FILE NAME: ',T25,A80)", p.PATTERN_FILE_NAME);
  report::empty();
  // The run title comes last, after an empty line.
  text_record("(' RUN IDENTIFICATION: ',T25,A80)", p.RUN_IDENTIFICATION);
}

}  // namespace

// Sections are written in a fixed order. The function only reads the state, so it may be called
// once NETSET has set IFULL.
void RUNHDR(const RunState& s) {
  banner();
  architecture(s);
  modes_and_coding(s);
  learning(s);
  samples_and_output(s);
  files_and_title(s);
}

}  // namespace veldra
