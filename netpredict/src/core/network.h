#pragma once
// The network of VELDRA without I/O: its layout, the letter and category
// tables, the random initial weights and the sigmoid table. The synapse file,
// SETNET and the sigmoid table's report are in io/routines.h.
#include "core/fault.h"
#include "core/run_state.h"

namespace veldra {

// NETSET: the window step (ISKIP, NBASE and IFULL rewritten to 3 x its sign when
// |IFULL| > 2), the layer sizes NCELL with the offsets ICELL and the weight index
// table ISYN, MOMENTUM_TERM, LETIDX and CATIDX (after copying LETIN over LETOUT
// when IPRIM > 0), the composition vectors through COMPOS when LCOMPO > 0, and the
// best correlation sums set to 0. The parameters must have passed INPUT's checks
// (NLAYER 2..5, every size within the limits). Returns the fault of COMPOS, after
// which the layout is incomplete and the run must stop.
[[nodiscard]] Fault NETSET(RunState& s);

// RANSYN: every weight and threshold 1..NSYN becomes -SYNFAC (a draw below 0.5)
// or +SYNFAC, drawn from a seed that starts at SYNAPS SEED on every call; with
// IDIST > 0 the 202 distance-matrix weights follow from the same seed.
void RANSYN(RunState& s);

// The sigmoid table without its report: STEP := CUTOFF / NTABLE as a float and
// SIGFCT(k) := 1 / (1 + e), e = exp(-k x STEP) rounded to float. CUTOFF > 0.
void fill_sigmoid(RunState& s);

}  // namespace veldra
