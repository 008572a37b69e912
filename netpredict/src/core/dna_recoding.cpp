#include "core/dna_recoding.h"

namespace veldra {

std::string_view dna_code(unsigned char c) {
  switch (c) {
  case 'A':
  case 'I':
  case 'T':
  case 'V': return "RYN";
  case 'C':
  case 'H':
  case 'Y': return "YRY";
  case 'D':
  case 'N': return "RRY";
  case 'E':
  case 'K': return "RRR";
  case 'F': return "YYY";
  case 'G': return "RRN";
  case 'L':
  case 'P': return "YYN";
  case 'M': return "RYR";
  case 'Q':
  case 'W': return "YRR";
  case 'R': return "NRN";
  case 'S': return "NNN";
  default: return "NNN";  // outside the table: neither class
  }
}

DnaRecoding recode_dna(RunState& s) {
  const int32_t n = s.p.LEARNC + s.p.TESTC;
  if (n <= 0) return {true, 0};
  const int64_t total = int64_t{s.SEQSTART[n]} + s.LCODES[n];
  const DnaRecoding result{3 * total <= s.L.MAXLET, 3 * total};
  if (!result.done) return result;

  // From the end of the store backwards: letter g goes to 3g - 2 .. 3g, never
  // below g, so every letter is read before anything overwrites it.
  for (int64_t g = total; g >= 1; --g) {
    const std::string_view code = dna_code(s.SEQIN[g]);
    const unsigned char out = s.SEQOUT[g];
    for (int64_t k = 0; k < 3; ++k) {
      s.SEQIN[3 * g - 2 + k] = static_cast<unsigned char>(code[k]);
      s.SEQOUT[3 * g - 2 + k] = out;
    }
  }
  for (int32_t i = 1; i <= n; ++i) {
    s.LCODES[i] *= 3;
    s.SEQSTART[i] = i == 1 ? 0 : s.SEQSTART[i - 1] + s.LCODES[i - 1];
  }
  return result;
}

}  // namespace veldra
