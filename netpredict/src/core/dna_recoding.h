#pragma once
// The DNA recoding of the sequence store without I/O: every residue becomes
// three letters out of R, Y and N. Its block is written by P2DNA
// (io/routines.h).
#include "core/run_state.h"

#include <cstdint>
#include <string_view>

namespace veldra {

// The three letters residue c becomes. The twenty amino-acid letters of the
// table (upper case) have their own code; every other byte (X, B, Z, lower
// case, '-', ...) becomes "NNN", the code that commits to neither class.
std::string_view dna_code(unsigned char c);

// How a recoding went: the letters the recoded store holds (three per stored
// letter) and whether they fitted into MAXLET.
struct DnaRecoding {
  bool done = false;
  int64_t letters = 0;
};

// P2DNA without its block: when three times the letters of sequences
// 1..LEARNC + TESTC fit into MAXLET (the total, not each sequence), every
// letter becomes its three-letter code in place, its output letter goes to all
// three positions, and LCODES and SEQSTART are tripled. Names, counts and
// every other per-sequence value stay. Otherwise nothing changes and done is
// false. An empty store is left as it is (done, 0 letters).
[[nodiscard]] DnaRecoding recode_dna(RunState& s);

}  // namespace veldra
