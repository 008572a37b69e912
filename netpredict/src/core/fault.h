#pragma once
// A failure found by a routine without I/O: which block its caller writes before
// it stops the run (io/routines.h, stop_on), and the values the block shows.
#include <cstdint>

namespace veldra {

struct Fault {
  enum class Kind {
    none,
    input_letter,       // RCODEW: a window letter outside the input alphabet
    output_letter,      // RCODEW: a centre output letter outside the output alphabet
    coding_category,    // CODING: a centre output letter outside the output alphabet
    empty_composition,  // COMPOS: a sequence without counted positions
    momentum,           // BPAS: momentum asked for (ALPHA > 0)
    dm_momentum,        // DMBPAS: the same, met by the distance-matrix units
    bad_method,         // CONTRL: MEVAL not 1, 2 or 3
    identification,     // CONTRL: no category (champ 0) or an observed letter outside it (out 0)
    correlation_kind,   // COR: KIND not 1 or 2 (champ holds KIND)
    correlation,        // COR: a negative product under the square root
  };
  Kind kind = Kind::none;
  int32_t seq = 0;           // the sequence number (ISEQ, ICODE)
  int32_t pos = 0;           // the letter's position (LETTER NUMBER); NSEEN for COMPOS
  unsigned char letter = 0;  // the letter refused
  int32_t champ = 0;         // CONTRL: the assigned category JCHAMP
  int32_t out = 0;           // CONTRL: the observed letter's category JOUT

  explicit operator bool() const { return kind != Kind::none; }
};

}  // namespace veldra
