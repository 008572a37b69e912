#pragma once
// Window coding and the preparation of the category letters, without I/O: the
// letter coding RCODEW, the pattern coding CODING, the composition vectors, the
// category counts per sequence and per set, the clean-up of the output letters
// and the graded targets. A routine that finds a fault returns it; its caller
// writes the block and stops the run (io/routines.h, stop_on).
//
// All of them read the layout and tables of NETSET and the sequence store of
// INPUT; sequence numbers run 1..LEARNC + TESTC and positions 1..LCODES(s).
#include "core/fault.h"
#include "core/run_state.h"

#include <cstdint>
#include <vector>

namespace veldra {

// RCODEW: the window of sequence iseq centred at ipos into the input cells
// ACTIV(1..NCELL(1)) and the target row TARGET(., ipos). Slot j (1..NWSIZE)
// holds position ipos + NWSIZE/2 + 1 - j, NIALPH cells per slot; a position
// outside the sequence sets only the slot's last cell. Then the centre slot is
// cleared with IPRIM > 0, the hole IHOLEL..IHOLER with IHOLEL > 0, and the
// position, size and composition cells follow the slots when switched on.
// Faults: a window letter other than 'X' and 'x' outside the input alphabet
// (every position ipos - NWSIZE/2 .. ipos + NWSIZE/2 inside the sequence is
// examined, left to right), then a centre output letter other than 'X' and 'x'
// outside the output alphabet.
// With `lit` (the sparse loops, core/sparse_path.h), see LitCells.
struct LitCells;
[[nodiscard]] Fault RCODEW(RunState& s, int32_t iseq, int32_t ipos, LitCells* lit = nullptr);

// What the sparse loops ask of the letter coding and tell it.
struct LitCells {
  // Cleared and filled, in ascending order, with every input cell the coding
  // may have set to a value other than OFFNUM: the ONNUM cell of each slot and
  // the position, size and composition cells.
  std::vector<int32_t> cells;
  // When not null, the caller vouches that every letter cell outside it holds
  // OFFNUM (it is what `cells` received from the previous coding, with nothing
  // else written to the input layer since): only its cells are set back to
  // OFFNUM instead of every slot.
  const std::vector<int32_t>* reset = nullptr;
  // The caller vouches that every letter of the sequence is an input letter,
  // 'X' or 'x' (letters_known_good), so no window letter needs checking.
  bool good_letters = false;
};

// Whether every input letter of sequence iseq is in the input alphabet or is
// 'X' or 'x': then no window of it fails the letter check of RCODEW.
bool letters_known_good(const RunState& s, int32_t iseq);

// CODING: the window in LENPAT pattern values per slot, slots from left to
// right over positions ipos - NWSIZE/2 .. ipos + NWSIZE/2 (an even window writes
// one slot past its cells, into the cells that follow). Positions outside the
// sequence, and letters outside the input alphabet, take the pattern of letter
// NIALPH. Fault: a centre output letter other than 'X' outside the output alphabet.
[[nodiscard]] Fault CODING(RunState& s, int32_t iseq, int32_t ipos);

// The coding the run uses: CODING when LENPAT > 0, else RCODEW.
[[nodiscard]] Fault code_window(RunState& s, int32_t iseq, int32_t ipos);

// COMPOS: COMPVC(s, 1..20), the shares of the first 20 input letters among the
// positions ISKIP + 1 .. LCODES(s) - ISKIP whose output letter is not '-'. A
// counted letter outside those 20 (its index 0 or above 20) adds to no share but
// still counts. Fault: a sequence without any counted position (pos is then 0).
[[nodiscard]] Fault COMPOS(RunState& s);

// Whether position pos of a sequence of length len is a counted window: inside
// ISKIP < pos <= len - ISKIP, on the window step (pos mod |IFULL| = NBASE) and
// with an output letter other than '-'. IFULL 0 counts nothing.
bool counted_window(const RunState& s, int32_t len, int32_t pos, unsigned char out);

// CATCNT: adds the counted windows of sequences 1..nl + nt to SEQCAT per
// category (every category whose letter matches; SEQCAT is never cleared) and,
// with IDIST > 0, counts their distance-matrix values into DMCNT (cleared per
// sequence).
void CATCNT(RunState& s, int32_t nl, int32_t nt);

// CATSUM: CATTOT(., 1) := the sum of SEQCAT over sequences 1..nl, CATTOT(., 2)
// := the sum over nl + 1..nl + nt (when nt > 0), and likewise DMTOT with IDIST > 0.
void CATSUM(RunState& s, int32_t nl, int32_t nt);

// CLEAN: with IPRIM > 0 every output letter := its input letter; otherwise an
// output letter that is neither 'X' nor '-' nor in the output alphabet becomes
// the last output letter.
void CLEAN(RunState& s);

// RAMPTG: graded targets for two output cells around the segments of the first
// output letter of sequence iseq (no caller in the run). Rows outside the
// sequence are never written.
void RAMPTG(RunState& s, int32_t iseq);

}  // namespace veldra
