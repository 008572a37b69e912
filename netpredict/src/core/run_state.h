#pragma once
// The one run state of VELDRA: every run parameter, the sequence store, the
// network, the coding and counting tables, and the values the routines share.
// Arrays are indexed from 1 as the routines describe them (element 0 is unused
// unless a comment says otherwise) and sized from the build's Limits when the
// state is made; nothing is resized later. Every number starts at 0; reals are
// single precision. In the sanitizer build every accessor below checks its
// indexes against its row and table (netshared/index_check.h) and aborts on
// one outside them.
#include "core/limits.h"
#include "netshared/index_check.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace veldra {

using Text = std::array<char, kTextLength>;                     // blank padded, as read with (A80)
using Name = std::array<char, kNameLength>;                     // a sequence name, blank padded
using Alphabet = std::array<unsigned char, kAlphabetRoom + 1>;  // letters 1..n

// The items of the run-parameter file, in file order, under the names the
// program prints (spaces become underscores).
struct Params {
  Text RUN_IDENTIFICATION{};  // columns 20 on are rewritten with the alphabets
  int32_t NIALPH = 0, NOALPH = 0, NWSIZE = 0, N2HID = 0, N3HID = 0, N4HID = 0, NLAYER = 0;
  int32_t ICOVER = 0, IHOLEL = 0, IHOLER = 0, LENPOS = 0, LSIZE = 0, MAXLEN = 0, LCOMPO = 0;
  int32_t MODE = 0, NORMAL = 0, IPRIM = 0, IDIST = 0, IVIRGN = 0;
  Alphabet LETIN{};   // replaced by the pattern file's letters when LENPAT > 0
  Alphabet LETOUT{};  // with IPRIM > 0, NETSET copies LETIN over it
  int32_t NRULES = 0;
  std::array<Text, kMaxRules + 1> RULES{};  // column 1: letter to replace; column 3: its replacement
  float SATMIN = 0, SATMAX = 0, OFFNUM = 0, ONNUM = 0;
  int32_t LENPAT = 0;
  float SYNFAC = 0, CUTOFF = 0;
  int32_t IDNA = 0, ITMODE = 0;
  float ETA = 0;
  int32_t ICETA = 0;
  float ALPHA = 0;
  int32_t LEARNING_CYCLES = 0;
  std::array<int32_t, kAlphabetRoom + 1> IRPEAT{};  // presentations per output category
  int32_t TEST_FREQUENCE = 0;
  float BACKPROP_LIMIT = 0, LIMIT_SECONDARY = 0, LIMIT_DISTANCE = 0;
  int32_t RANDOMIZE = 0, IPIECE = 0, IEUP = 0, SYNAPS_SEED = 0;
  int32_t LEARNC = 0, LSKIP = 0, IFULL = 0, IREDUC = 0, ILEFT = 0, IRIGHT = 0;
  unsigned char LREDUC = 0;
  int32_t TESTC = 0, ITSKIP = 0;
  int32_t MEVAL = 0;
  float EVAL = 0;
  int32_t IWIN = 0;
  int32_t DUMP_FREQUENCE = 0, HISTOGRAM_FREQUENCE = 0;
  int32_t SINGLE_CODE_PERCENTAGE_OUTPUT = 0, SINGLE_CODE_SEQUENCE_OUTPUT = 0, SINGLE_CODE_ANSWER_DISTRIBUTION = 0;
  int32_t SAMPLE_ANSWER_DISTRIBUTION = 0, FIRST_LETTER_DEVIATION = 0, CORRELATION_COEFFICIENTS = 0;
  int32_t SINGLE_WINDOW_OUTPUT_ACTIVITIES = 0, LOCALIZATION_OF_MATCH = 0, LOCALIZATION_OF_QUALITY = 0;
  int32_t WRITE_ACTIVITY_LEVELS_ON_FILE = 0, WRITE_CATEGORY_ASSIGNMENTS_ON_FILE = 0;
  int32_t WRITE_LEARNT_SUBSEQUENCES_ON_FILE = 0, DISTANCE_MATRIX_OUTPUT = 0;
  Text SYNAPS_FILE_NAME{}, TEST_DATA_FILE_NAME{}, LEARN_DATA_FILE_NAME{}, LEVELS_FILE_NAME{};
  Text ASSIGNMENT_FILE_NAME{}, SUBSEQUENCE_FILE_NAME{}, PATTERN_FILE_NAME{};
};

struct RunState {
  // Sizes every array from the limits, all zero. The state is large (several
  // megabytes in its vectors); make one per run.
  explicit RunState(const Limits& limits);

  const Limits L;
  Params p;

  // Set by INPUT from the parameters.
  int32_t NETS = 0;    // networks: always 1
  int32_t NFEED = 0;   // cells of the layer below the output layer
  int32_t NSYN = 0;    // weights and thresholds in use
  int32_t NTCELL = 0;  // cells of all layers
  Text COMMENT{};      // the comment line of the parameter file read last

  // Sequence store: learning sequences 1..LEARNC, test sequences after them.
  std::vector<int32_t> LCODES;        // length, 1..NCODES
  std::vector<int32_t> SEQSTART;      // offset in SEQIN/SEQOUT, 1..NCODES
  std::vector<Name> SEQNAM;           // 1..NCODES
  std::vector<unsigned char> SEQIN;   // input letters, 1..MAXDAT
  std::vector<unsigned char> SEQOUT;  // output (category) letters, 1..MAXDAT
  std::vector<float> DMVAL;           // two distance-matrix values per stored position
  std::array<char, 11> QDIGIT{};      // '0'..'9' at 1..10 when LOCALIZATION OF QUALITY > 0
  std::vector<float> PATTRN;          // values 1..100 of input letters 1..MNIA

  // Letter pos (1..LCODES(i)) of sequence i.
  unsigned char& seqin(int32_t i, int32_t pos) { return SEQIN[index(i, pos)]; }
  unsigned char& seqout(int32_t i, int32_t pos) { return SEQOUT[index(i, pos)]; }
  // Value of distance-matrix unit u (1, 2) at position pos of sequence i.
  float& dmval(int32_t i, int32_t pos, int32_t u) { return DMVAL[dm_index(i, pos, u)]; }
  float& pattrn(int32_t j, int32_t v) { return PATTRN[pattern_index(j, v)]; }
  const float& pattrn(int32_t j, int32_t v) const { return PATTRN[pattern_index(j, v)]; }
  unsigned char seqin(int32_t i, int32_t pos) const { return SEQIN[index(i, pos)]; }
  unsigned char seqout(int32_t i, int32_t pos) const { return SEQOUT[index(i, pos)]; }
  float dmval(int32_t i, int32_t pos, int32_t u) const { return DMVAL[dm_index(i, pos, u)]; }

  // Network layout (NETSET).
  int32_t NL = 0;                               // layers
  std::array<int32_t, kMaxLayers + 1> NCELL{};  // cells of layer 1..NL
  std::array<int32_t, kMaxLayers + 1> ICELL{};  // cells before layer 1..NL
  // ISYN[l][j]: the position after which the weights of cell j of layer l begin.
  std::array<std::vector<int32_t>, kMaxLayers + 1> ISYN;
  int32_t ISKIP = 0, NBASE = 0;              // half window of IFULL > 0; the window step's remainder
  int32_t MOMENTUM_TERM = 0;                 // 1 when ALPHA > 0, else -1
  std::array<int32_t, kCharCodes> LETIDX{};  // input-letter index by byte; 0 outside the alphabet
  std::array<int32_t, kCharCodes> CATIDX{};  // category index by byte; 0 outside the alphabet

  // Weights.
  std::vector<float> SYNAPS, DSYNAP;  // 1..MNSYN and 1..MNSYNB; NSYN in use
  std::vector<float> DMSYN, DDMSYN;   // distance-matrix weights and their changes, 1..202
  std::array<float, kDmUnits + 1> DMACT{}, DMDELTA{};
  std::vector<float> SIGFCT;  // sigmoid table, 1..NTABLE
  float STEP = 0;             // its step, CUTOFF / NTABLE
  int32_t stored_epochs = 0;  // epoch count of the synapse file read, else 0

  // Cell vectors over all layers in layer order: cell j of layer l is ICELL(l) + j.
  // They hold more than any layout of the build needs, so that the pattern
  // coding's spill past the input layer stays inside them.
  std::vector<float> ACTIV, DELVEC, ERRSUM;

  // Coding and counting.
  std::vector<float> TARGET;    // target of output cell j at position p: target(j, p)
  std::vector<float> COMPVC;    // composition of sequence s: compvc(s, 1..20)
  std::vector<int32_t> SEQCAT;  // counted windows of sequence s per category k
  std::vector<int32_t> CATTOT;  // per category k: learning (1) and test (2) totals
  std::vector<int32_t> DMCNT;   // per sequence: distance-matrix values below 0.5 (1), others (2)
  std::array<std::array<int32_t, 3>, kDmUnits + 1> DMTOT{};  // DMTOT[entry][set]

  float& target(int32_t j, int32_t pos) { return TARGET[category_row("TARGET", j, pos, L.MAXLET)]; }
  float& compvc(int32_t s, int32_t m) { return COMPVC[composition_index(s, m)]; }
  int32_t& seqcat(int32_t s, int32_t k) { return SEQCAT[category_row("SEQCAT", k, s, L.NCODES)]; }
  int32_t& cattot(int32_t k, int32_t set) { return CATTOT[pair_index("CATTOT", k, L.MNOA, set)]; }
  int32_t& dmcnt(int32_t s, int32_t entry) { return DMCNT[pair_index("DMCNT", s, L.NCODES, entry)]; }
  float target(int32_t j, int32_t pos) const { return TARGET[category_row("TARGET", j, pos, L.MAXLET)]; }
  int32_t seqcat(int32_t s, int32_t k) const { return SEQCAT[category_row("SEQCAT", k, s, L.NCODES)]; }
  int32_t cattot(int32_t k, int32_t set) const { return CATTOT[pair_index("CATTOT", k, L.MNOA, set)]; }
  int32_t dmcnt(int32_t s, int32_t entry) const { return DMCNT[pair_index("DMCNT", s, L.NCODES, entry)]; }

  // Training: the window list and the balancing state.
  int32_t NWIN = 0;
  std::vector<int32_t> WINSEQ, WINPOS;  // 1..MAXDAT
  std::vector<float> ACCEPT;            // per category, 1..MNOA
  int32_t sampling_seed = 0;

  // Testing: the per-position strings of the sequence under test (1..MAXLET).
  std::vector<char> PRDLET, MATLET, QUALET;
  std::vector<char> DMLET;    // two characters per position
  std::vector<float> OUTACT;  // output activity k at position p: outact(k, p)
  float& outact(int32_t k, int32_t pos) { return OUTACT[category_row("OUTACT", k, pos, L.MAXLET)]; }

  // Best correlation sums and the epochs that reached them.
  float best_learn_sum = 0, best_test_sum = 0;
  int32_t best_learn_epoch = 0, best_test_epoch = 0;
  bool assignment_file_made = false;  // the run has created the assignment file once
  bool plain_arithmetic = false;      // tests: the plain loops instead of the sparse ones

  // Learnt-window marks of the subsequence file: one per sequence and letter a
  // sequence can hold (MAXLET), so a window centred anywhere in it has a mark.
  std::vector<bool> LRNWIN;
  bool lrnwin_valid = false;
  std::vector<bool>::reference lrnwin(int32_t s, int32_t pos) {
    netshared::check_index("LRNWIN sequence", s, 1, L.NCODES);
    netshared::check_index("LRNWIN position", pos, 1, L.MAXLET);
    return LRNWIN[static_cast<std::size_t>(s) * (L.MAXLET + 1) + pos];
  }

  // Sequence order of RANSEQ.
  std::vector<int32_t> SEQORD;  // 1..NCODES
  int32_t order_seed = 0;

  int32_t ILEARN = 0;  // the epoch counter

  // Cells the cell vectors hold in a build: the largest input layer of either
  // coding, the largest hidden and output layers, and room for the spill.
  static int32_t cell_room(const Limits& l);

 private:
  // The store index of letter pos of sequence i: inside the sequence and the store.
  std::size_t index(int32_t i, int32_t pos) const {
    netshared::check_index("sequence", i, 1, L.NCODES);
    netshared::check_index("letter", pos, 1, LCODES[i]);
    const int64_t at = int64_t{SEQSTART[i]} + pos;
    netshared::check_index("store", at, 1, L.MAXDAT);
    return static_cast<std::size_t>(at);
  }
  std::size_t dm_index(int32_t i, int32_t pos, int32_t u) const {
    netshared::check_index("DMVAL unit", u, 1, kDmUnits);
    return 2 * index(i, pos) + (u - 1);
  }
  std::size_t pattern_index(int32_t j, int32_t v) const {
    netshared::check_index("PATTRN letter", j, 1, L.MNIA);
    netshared::check_index("PATTRN value", v, 1, kPatternValues);
    return static_cast<std::size_t>(j) * (kPatternValues + 1) + v;
  }
  std::size_t composition_index(int32_t s, int32_t m) const {
    netshared::check_index("COMPVC sequence", s, 1, L.NCODES);
    netshared::check_index("COMPVC letter", m, 1, kCompositionCells);
    return static_cast<std::size_t>(s) * (kCompositionCells + 1) + m;
  }
  // Entry k (1..MNOA) of row r (1..rows) of a table of MNOA + 1 columns.
  std::size_t category_row(const char* what, int32_t k, int32_t r, int32_t rows) const {
    netshared::check_index(what, k, 1, L.MNOA);
    netshared::check_index(what, r, 1, rows);
    return static_cast<std::size_t>(r) * (L.MNOA + 1) + k;
  }
  // Entry e (1, 2) of row r (1..rows) of a table of three columns.
  static std::size_t pair_index(const char* what, int32_t r, int32_t rows, int32_t e) {
    netshared::check_index(what, r, 1, rows);
    netshared::check_index(what, e, 1, 2);
    return static_cast<std::size_t>(r) * 3 + e;
  }
};

}  // namespace veldra
