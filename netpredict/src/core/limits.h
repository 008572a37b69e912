#pragma once
// The sizes VELDRA is built with. A build picks one preset when it is compiled
// (VELDRA, VELDRA55 and VELDRA51 differ in MNWS, MAXLET, MNSYN and MNSYNB); the
// run state sizes every array from it, and every message that names a limit
// prints the preset's value. The fixed tables below are the same in every build.
#include <cstdint>

namespace veldra {

// The build settings, under the names the messages print ("COMPILE-TIME PARAMETER").
struct Limits {
  int32_t MNIA;    // input letters (NIALPH)
  int32_t MNOA;    // output letters (NOALPH)
  int32_t MNWS;    // window size (NWSIZE)
  int32_t MN2H;    // cells of the first hidden layer
  int32_t MN3H;    // cells of the second hidden layer
  int32_t MN4H;    // cells of the third hidden layer
  int32_t MNSYN;   // weights and thresholds (NSYN)
  int32_t MNSYNB;  // entries of the change accumulator of the batch update
  int32_t NCODES;  // learning plus test sequences
  int32_t MAXLET;  // letters of one sequence
  int32_t MAXDAT;  // letters of all sequences together
  int32_t MAXRED;  // letters of a reduced subsequence
  int32_t NTABLE;  // entries of the sigmoid table
};

constexpr Limits kLimitsDefault{21, 21, 71, 100, 0, 0, 300000, 300000, 2000, 6000, 200000, 101, 10000};
constexpr Limits kLimits55{21, 21, 55, 100, 0, 0, 100000, 100000, 2000, 4000, 200000, 101, 10000};
constexpr Limits kLimits51{21, 21, 51, 100, 0, 0, 100000, 100000, 2000, 4000, 200000, 101, 10000};

// Fixed tables.
constexpr int32_t kTextLength = 80;        // titles, merge rules, file names
constexpr int32_t kNameLength = 20;        // SEQNAM
constexpr int32_t kAlphabetRoom = 80;      // letters an alphabet record holds
constexpr int32_t kMaxRules = 20;          // RULES
constexpr int32_t kPatternValues = 100;    // PATTRN values per input letter
constexpr int32_t kPatternRecord = 40;     // values a pattern-file record holds
constexpr int32_t kCompositionCells = 20;  // COMPVC entries, input cells of LCOMPO
constexpr int32_t kDmUnits = 2;            // distance-matrix output units
constexpr int32_t kDmFeed = 100;           // cells below the output layer a unit takes
constexpr int32_t kDmWeights = 202;        // DMSYN: kDmUnits x (kDmFeed + 1)
constexpr int32_t kSynapsIntervals = 10;   // printed in the run header only
constexpr int32_t kMaxLayers = 5;          // NLAYER, input and output layer included
constexpr int32_t kCharCodes = 256;        // LETIDX and CATIDX, by unsigned byte
constexpr int32_t kMaxFileName = 255;      // longest name the library's open takes

// Whether a preset keeps within the fixed tables: alphabets fit their records
// and the run title, no table is empty, and a reduced subsequence fits where
// any sequence does.
constexpr bool fits_fixed_tables(const Limits& l) {
  return l.MNIA >= 1 && l.MNOA >= 1 && l.MNIA <= kAlphabetRoom && l.MNOA <= kAlphabetRoom &&
         23 + l.MNIA + 7 + l.MNOA <= kTextLength && l.MNWS >= 0 && l.MN2H >= 0 && l.MN3H >= 0 && l.MN4H >= 0 &&
         l.MNSYN >= 1 && l.MNSYNB >= 1 && l.NCODES >= 1 && l.MAXLET >= 1 && l.MAXDAT >= l.MAXLET && l.MAXRED >= 1 &&
         l.MAXRED <= l.MAXLET && l.NTABLE >= 1;
}
static_assert(fits_fixed_tables(kLimitsDefault) && fits_fixed_tables(kLimits55) && fits_fixed_tables(kLimits51));
static_assert(kTextLength <= kMaxFileName, "every file name fits the library's open");

}  // namespace veldra
