#pragma once
// Random orders without I/O: the order of the learning sequences and the
// random letters of a window. The refusal of RANSEQ is in io/routines.h.
#include "core/run_state.h"

#include <cstdint>

namespace veldra {

// The order seed RANSEQ starts from while the epoch counter is at most 1.
constexpr int32_t kOrderSeed = 19999833;

// RANSEQ without its block. While ILEARN <= 1 the order seed restarts at
// kOrderSeed; later calls continue from it. iway > 0: SEQORD(1..LEARNC) becomes
// a random order of 1..LEARNC, each entry drawn as the integer part of
// RAN x (LEARNC + 1) until it is an unused number in 1..LEARNC (every draw
// advances the seed); iway < 0: SEQORD(j) := j. iway 0: returns false and
// changes nothing. LEARNC must lie in 0..NCODES, as INPUT leaves it.
[[nodiscard]] bool order_sequences(RunState& s, int32_t iway);

// RANWIN: SEQIN(1..NWSIZE) become random input letters. For each position
// r := RAN(seed); of the letters i = 1..min(NIALPH, 4) every one whose quarter
// [(i - 1) / 4, i / 4] holds r is written, the last one winning, so r = 0.25
// gives letter 2. With fewer than four input letters a draw in a quarter
// without a letter leaves the position as it was.
void RANWIN(RunState& s, int32_t& seed);

}  // namespace veldra
