#pragma once
// A failure found by a routine without I/O: which block its caller writes before
// it stops the run (io/routines.hpp, stop_on), and the values the block shows.
#include <cstdint>

namespace veldra {

struct Fault {
  enum class Kind {
    none,
    input_letter,      // RCODEW: a window letter outside the input alphabet
    output_letter,     // RCODEW: a centre output letter outside the output alphabet
    coding_category,   // CODING: a centre output letter outside the output alphabet
    empty_composition, // COMPOS: a sequence without counted positions
  };
  Kind kind = Kind::none;
  int32_t seq = 0;          // the sequence number (ISEQ, ICODE)
  int32_t pos = 0;          // the letter's position (LETTER NUMBER); NSEEN for COMPOS
  unsigned char letter = 0; // the letter refused

  explicit operator bool() const { return kind != Kind::none; }
};

} // namespace veldra
