/*
 * Describes the 80 items of the parameter file as data and checks their values. kItems gives, in
 * file order, how each item is read and which Params member it fills. checks_after_item names the
 * numbered checks due after an item, and check_fails evaluates one of them. derived_sizes turns
 * the parameters into layer sizes and weight counts in 64 bits, which check 14 and refusals read.
 * refusals then rejects the combinations and values that no numbered check covers.
 */
#include "core/params.h"

#include <algorithm>

namespace veldra {

namespace {

using P = Params;
using K = ItemKind;

// Each entry holds the item number, the comment lines before it, how it is read, its printed name
// and its member. The alphabet, rule and repeat items carry no member because each fills several
// values. checks_after_item refers to items by these numbers.
const std::array<Item, 80> kItems{{
    {1, 6, K::text, "RUN IDENTIFICATION", &P::RUN_IDENTIFICATION},
    {2, 4, K::integer, "NIALPH", &P::NIALPH},
    {3, 1, K::integer, "NOALPH", &P::NOALPH},
    {4, 1, K::integer, "NWSIZE", &P::NWSIZE},
    {5, 1, K::integer, "N2HID", &P::N2HID},
    {6, 1, K::integer, "N3HID", &P::N3HID},
    {7, 1, K::integer, "N4HID", &P::N4HID},
    {8, 1, K::integer, "NLAYER", &P::NLAYER},
    {9, 1, K::integer, "ICOVER", &P::ICOVER},
    {10, 1, K::integer, "IHOLEL", &P::IHOLEL},
    {11, 1, K::integer, "IHOLER", &P::IHOLER},
    {12, 1, K::integer, "LENPOS", &P::LENPOS},
    {13, 1, K::integer, "LSIZE", &P::LSIZE},
    {14, 1, K::integer, "MAXLEN", &P::MAXLEN},
    {15, 1, K::integer, "LCOMPO", &P::LCOMPO},
    {16, 4, K::integer, "MODE", &P::MODE},
    {17, 1, K::integer, "NORMAL", &P::NORMAL},
    {18, 1, K::integer, "IPRIM", &P::IPRIM},
    {19, 1, K::integer, "IDIST", &P::IDIST},
    {20, 1, K::integer, "IVIRGN", &P::IVIRGN},
    {21, 4, K::input_alphabet, "INPUT ALPHABET", {}},
    {22, 3, K::output_alphabet, "OUTPUT ALPHABET", {}},
    {23, 1, K::integer, "NRULES", &P::NRULES},
    {24, 1, K::rules, "MERGE RULE", {}},
    {25, 1, K::real, "SATMIN", &P::SATMIN},
    {26, 1, K::real, "SATMAX", &P::SATMAX},
    {27, 1, K::real, "OFFNUM", &P::OFFNUM},
    {28, 1, K::real, "ONNUM", &P::ONNUM},
    {29, 1, K::integer, "LENPAT", &P::LENPAT},
    {30, 4, K::real, "SYNFAC", &P::SYNFAC},
    {31, 1, K::real, "CUTOFF", &P::CUTOFF},
    {32, 4, K::integer, "IDNA", &P::IDNA},
    {33, 1, K::integer, "ITMODE", &P::ITMODE},
    {34, 4, K::real, "ETA", &P::ETA},
    {35, 1, K::integer, "ICETA", &P::ICETA},
    {36, 1, K::real, "ALPHA", &P::ALPHA},
    {37, 1, K::integer, "LEARNING CYCLES", &P::LEARNING_CYCLES},
    {38, 1, K::repeats, "IRPEAT", {}},
    {39, 1, K::integer, "TEST FREQUENCE", &P::TEST_FREQUENCE},
    {40, 1, K::real, "BACKPROP LIMIT", &P::BACKPROP_LIMIT},
    {41, 1, K::real, "LIMIT SECONDARY", &P::LIMIT_SECONDARY},
    {42, 1, K::real, "LIMIT DISTANCE", &P::LIMIT_DISTANCE},
    {43, 1, K::integer, "RANDOMIZE", &P::RANDOMIZE},
    {44, 1, K::integer, "IPIECE", &P::IPIECE},
    {45, 1, K::integer, "IEUP", &P::IEUP},
    {46, 1, K::integer, "SYNAPS SEED", &P::SYNAPS_SEED},
    {47, 4, K::integer, "LEARNC", &P::LEARNC},
    {48, 1, K::integer, "LSKIP", &P::LSKIP},
    {49, 1, K::integer, "IFULL", &P::IFULL},
    {50, 1, K::integer, "IREDUC", &P::IREDUC},
    {51, 1, K::integer, "ILEFT", &P::ILEFT},
    {52, 1, K::integer, "IRIGHT", &P::IRIGHT},
    {53, 1, K::letter, "LREDUC", &P::LREDUC},
    {54, 1, K::integer, "TESTC", &P::TESTC},
    {55, 1, K::integer, "ITSKIP", &P::ITSKIP},
    {56, 4, K::integer, "MEVAL", &P::MEVAL},
    {57, 1, K::real, "EVAL", &P::EVAL},
    {58, 1, K::integer, "IWIN", &P::IWIN},
    {59, 4, K::integer, "DUMP FREQUENCE", &P::DUMP_FREQUENCE},
    {60, 1, K::integer, "HISTOGRAM FREQUENCE", &P::HISTOGRAM_FREQUENCE},
    {61, 1, K::integer, "SINGLE CODE PERCENTAGE OUTPUT", &P::SINGLE_CODE_PERCENTAGE_OUTPUT},
    {62, 1, K::integer, "SINGLE CODE SEQUENCE OUTPUT", &P::SINGLE_CODE_SEQUENCE_OUTPUT},
    {63, 1, K::integer, "SINGLE CODE ANSWER DISTRIBUTION", &P::SINGLE_CODE_ANSWER_DISTRIBUTION},
    {64, 1, K::integer, "SAMPLE ANSWER DISTRIBUTION", &P::SAMPLE_ANSWER_DISTRIBUTION},
    {65, 1, K::integer, "FIRST LETTER DEVIATION", &P::FIRST_LETTER_DEVIATION},
    {66, 1, K::integer, "CORRELATION COEFFICIENTS", &P::CORRELATION_COEFFICIENTS},
    {67, 1, K::integer, "SINGLE WINDOW OUTPUT ACTIVITIES", &P::SINGLE_WINDOW_OUTPUT_ACTIVITIES},
    {68, 1, K::integer, "LOCALIZATION OF MATCH", &P::LOCALIZATION_OF_MATCH},
    {69, 1, K::integer, "LOCALIZATION OF QUALITY", &P::LOCALIZATION_OF_QUALITY},
    {70, 1, K::integer, "WRITE ACTIVITY LEVELS ON FILE", &P::WRITE_ACTIVITY_LEVELS_ON_FILE},
    {71, 1, K::integer, "WRITE CATEGORY ASSIGNMENTS ON FILE", &P::WRITE_CATEGORY_ASSIGNMENTS_ON_FILE},
    {72, 1, K::integer, "WRITE LEARNT SUBSEQUENCES ON FILE", &P::WRITE_LEARNT_SUBSEQUENCES_ON_FILE},
    {73, 1, K::integer, "DISTANCE MATRIX OUTPUT", &P::DISTANCE_MATRIX_OUTPUT},
    {74, 4, K::text, "SYNAPS FILE NAME", &P::SYNAPS_FILE_NAME},
    {75, 1, K::text, "TEST DATA FILE NAME", &P::TEST_DATA_FILE_NAME},
    {76, 1, K::text, "LEARN DATA FILE NAME", &P::LEARN_DATA_FILE_NAME},
    {77, 1, K::text, "LEVELS FILE NAME", &P::LEVELS_FILE_NAME},
    {78, 1, K::text, "ASSIGNMENT FILE NAME", &P::ASSIGNMENT_FILE_NAME},
    {79, 1, K::text, "SUBSEQUENCE FILE NAME", &P::SUBSEQUENCE_FILE_NAME},
    {80, 1, K::text, "PATTERN FILE NAME", &P::PATTERN_FILE_NAME},
}};

// A count lies outside when it is above most or below 0: NWSIZE 72 against MNWS 71 fails, and so
// does -1. A value of 0 passes here; refusals rejects empty alphabets later.
bool outside(int32_t v, int32_t most) { return v > most || v < 0; }

}  // namespace

const std::array<Item, 80>& parameter_items() { return kItems; }

int64_t input_cells(const Params& p) {
  int64_t c1;
  if (p.LENPAT > 0) {
    // With pattern coding each window letter takes LENPAT cells: LENPAT 20 with NWSIZE 13 gives
    // 260.
    c1 = int64_t{p.LENPAT} * p.NWSIZE;
  } else {
    c1 = int64_t{p.NIALPH} * p.NWSIZE;
    // The position and size cells exist only under letter coding. NIALPH 21, NWSIZE 13 and both
    // flags set give 273 + 4 = 277; LCOMPO then adds 20, for 297.
    if (p.LENPOS > 0) c1 += 2;
    if (p.LSIZE > 0) c1 += 2;
  }
  if (p.LCOMPO > 0) c1 += kCompositionCells;
  return c1;
}

Sizes derived_sizes(const Params& p) {
  Sizes z;
  const int32_t nl = p.NLAYER;
  // Outside 2..5 every size stays zero, so a layer count that check 7 refuses cannot also trip
  // check 14.
  if (nl < 2 || nl > kMaxLayers) return z;
  z.cells[1] = input_cells(p);
  const int32_t hidden[] = {p.N2HID, p.N3HID, p.N4HID};
  // Hidden layers are filled in order: NLAYER 3 takes only N2HID. Check 8 is therefore needed to
  // tie NLAYER to the nonzero hidden counts.
  for (int32_t l = 2; l < nl; ++l) z.cells[l] = hidden[l - 2];
  z.cells[nl] = p.NOALPH;
  z.nfeed = z.cells[nl - 1];
  for (int32_t l = 1; l <= nl; ++l) z.ntcell += z.cells[l];
  // Each cell has one weight per cell below it plus a threshold. 277 inputs, 100 hidden and 3
  // outputs give 278 x 100 + 101 x 3 = 28103.
  for (int32_t l = 2; l <= nl; ++l) z.nsyn += (z.cells[l - 1] + 1) * z.cells[l];
  return z;
}

// Check numbers outside 1..16 never fail.
bool check_fails(int32_t n, const Params& p, const Limits& l, const Sizes& z) {
  switch (n) {
  case 1: return outside(p.NIALPH, l.MNIA);
  case 2: return outside(p.NOALPH, l.MNOA);
  case 3: return outside(p.NWSIZE, l.MNWS);
  case 4: return outside(p.N2HID, l.MN2H);
  case 5: return outside(p.N3HID, l.MN3H);
  case 6: return outside(p.N4HID, l.MN4H);
  case 7: return p.NLAYER < 2 || p.NLAYER > kMaxLayers;
  // The bools add as 0 or 1, so N2HID 100 with N3HID and N4HID both 0 demands NLAYER 3.
  case 8: return p.NLAYER != 2 + (p.N2HID != 0) + (p.N3HID != 0) + (p.N4HID != 0);
  // Checks 9 and 10 keep the nonzero hidden layers at the front, as derived_sizes takes them in
  // that order.
  case 9: return p.N2HID == 0 && (p.N3HID != 0 || p.N4HID != 0);
  case 10: return p.N3HID == 0 && p.N4HID != 0;
  case 11: return p.IHOLEL > p.NWSIZE || p.IHOLER > p.NWSIZE;
  // IHOLEL..IHOLER must form an ordered range inside the window.
  case 12: return p.IHOLER < p.IHOLEL;
  // Each second-layer cell covers ICOVER window positions, one cell per start position, so NWSIZE
  // 13 with ICOVER 3 needs N2HID 11. The arithmetic is in 64 bits so the subtraction cannot
  // overflow.
  case 13: return p.ICOVER > 0 && int64_t{p.N2HID} != int64_t{p.NWSIZE} - p.ICOVER + 1;
  // This check runs after item 29 (LENPAT), the last item input_cells reads.
  case 14: return z.nsyn > l.MNSYN;
  // With IEUP > 0 the batch accumulator must be exactly as large as the weight table.
  case 15: return p.IEUP > 0 && l.MNSYNB != l.MNSYN;
  // The sum is taken in 64 bits so that two large counts cannot wrap below the limit.
  case 16: return int64_t{p.LEARNC} + p.TESTC > l.NCODES;
  default: return false;
  }
}

std::vector<int32_t> checks_after_item(int32_t item) {
  switch (item) {
  case 2:
  case 3:
  case 4:
  case 5:
  case 6:
  // Items 2..7 each run the bound check numbered one below them: item 2, NIALPH, runs check 1.
  case 7: return {item - 1};
  // Item 8, NLAYER, is the first point at which the layer count and all three hidden counts are
  // known.
  case 8: return {7, 8, 9, 10};
  // Item 15 comes after ICOVER, IHOLEL and IHOLER (items 9 to 11) have been read.
  case 15: return {11, 12, 13};
  case 29: return {14};
  // LEARNC, TESTC and IEUP are all known only once the last item has been read.
  case 80: return {15, 16};
  default: return {};
  }
}

std::vector<Refusal> refusals(const Params& p, const Sizes& z) {
  std::vector<Refusal> out;
  auto refuse = [&](std::string rule, std::vector<RefusedValue> values) {
    out.push_back({std::move(rule), std::move(values)});
  };
  // Tables indexed by a letter's number: letter 0 has no row.
  if (p.NIALPH < 1) refuse(" THE RUN-TIME PARAMETER *NIALPH* MUST BE AT LEAST 1", {{" NIALPH = ", p.NIALPH}});
  if (p.NOALPH < 1) refuse(" THE RUN-TIME PARAMETER *NOALPH* MUST BE AT LEAST 1", {{" NOALPH = ", p.NOALPH}});
  // NRULES and LENPAT are bounded by fixed tables, the same in every build, not by the preset.
  if (p.NRULES > kMaxRules)
    refuse(" THE MERGE-RULE TABLE HOLDS 20 RULES: *NRULES* IS TOO LARGE", {{" NRULES = ", p.NRULES}});
  if (p.LENPAT > kPatternRecord)
    refuse(" A PATTERN RECORD HOLDS 40 VALUES: *LENPAT* IS TOO LARGE", {{" LENPAT = ", p.LENPAT}});
  // Check 16 bounds only the sum, so LEARNC -5 with TESTC 2005 would pass it against NCODES 2000;
  // each count is refused here on its own.
  if (p.LEARNC < 0) refuse(" THE RUN-TIME PARAMETER *LEARNC* IS NEGATIVE", {{" LEARNC = ", p.LEARNC}});
  if (p.TESTC < 0) refuse(" THE RUN-TIME PARAMETER *TESTC* IS NEGATIVE", {{" TESTC = ", p.TESTC}});
  // Divisors of the schedules, of the sigmoid table's index and of the size cells.
  if (p.TEST_FREQUENCE == 0)
    refuse(" THE RUN-TIME PARAMETER *TEST FREQUENCE* MUST NOT BE 0", {{" TEST FREQUENCE = ", p.TEST_FREQUENCE}});
  // Only 0 is refused; negative frequencies pass this function.
  if (p.HISTOGRAM_FREQUENCE == 0)
    refuse(" THE RUN-TIME PARAMETER *HISTOGRAM FREQUENCE* MUST NOT BE 0",
           {{" HISTOGRAM FREQUENCE = ", p.HISTOGRAM_FREQUENCE}});
  // Written as not-greater-than-zero so that a NaN CUTOFF is refused as well.
  if (!(p.CUTOFF > 0.0f)) refuse(" THE RUN-TIME PARAMETER *CUTOFF* MUST BE POSITIVE", {{" CUTOFF = ", p.CUTOFF}});
  // MAXLEN matters only when size cells exist, and input_cells adds them only under letter coding.
  if (p.LSIZE > 0 && p.LENPAT <= 0 && p.MAXLEN == 0)
    refuse(" WITH *LSIZE* > 0 THE RUN-TIME PARAMETER *MAXLEN* MUST NOT BE 0", {{" MAXLEN = ", p.MAXLEN}});
  // Receptive fields are laid out in NIALPH cells per window position and must
  // stay inside the input layer, or they would reach other cells' weights.
  if (p.ICOVER > 0 && p.LENPAT > 0 && p.LENPAT != p.NIALPH)
    refuse(" RECEPTIVE FIELDS (*ICOVER*) WITH PATTERN CODING NEED *LENPAT* = *NIALPH*",
           {{" ICOVER = ", p.ICOVER}, {" LENPAT = ", p.LENPAT}, {" NIALPH = ", p.NIALPH}});
  else if (p.ICOVER > 0 && p.NLAYER >= 2 && z.cells[2] > 0 && (z.cells[2] - 1 + p.ICOVER) * p.NIALPH > z.cells[1])
    refuse(" THE RECEPTIVE FIELDS (*ICOVER*) REACH BEYOND THE INPUT LAYER",
           {{" ICOVER = ", p.ICOVER}, {" NWSIZE = ", p.NWSIZE}, {" NLAYER = ", p.NLAYER}});
  // Each distance-matrix unit takes kDmFeed cells plus a threshold in DMSYN, so NFEED above 100
  // cannot fit. The value shown is clamped to int32.
  if (p.IDIST > 0) {
    if (z.nfeed > kDmFeed)
      refuse(" DISTANCE MATRIX MODE TAKES AT MOST 100 CELLS BELOW THE OUTPUT LAYER",
             {{" NFEED = ", static_cast<int32_t>(std::min<int64_t>(z.nfeed, INT32_MAX))}});
    // The values are read per letter and would no longer line up with the letters.
    if (p.IDNA > 0) refuse(" DISTANCE MATRIX MODE CANNOT BE COMBINED WITH DNA RECODING", {{" IDNA = ", p.IDNA}});
    if (p.IREDUC > 0)
      refuse(" DISTANCE MATRIX MODE CANNOT BE COMBINED WITH SEQUENCE REDUCTION", {{" IREDUC = ", p.IREDUC}});
  }
  // Flanks count letters before and after a site; they are refused only when reduction is on.
  if (p.IREDUC > 0 && (p.ILEFT < 0 || p.IRIGHT < 0))
    refuse(" THE FLANKS OF THE SEQUENCE REDUCTION MUST NOT BE NEGATIVE",
           {{" ILEFT = ", p.ILEFT}, {" IRIGHT = ", p.IRIGHT}});
  // Every refusal is collected rather than only the first, so a single run reports them all.
  return out;
}

}  // namespace veldra
