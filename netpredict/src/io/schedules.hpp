#pragma once
// The learning schedules of VELDRA and the choice between them.
#include "core/run_state.hpp"

namespace veldra {

// The schedule the parameters ask for, run to its end: with MODE > 0 the sample
// schedule when NORMAL > 0 and the incremental schedule when NORMAL < 0; with
// MODE < 0 the homology schedule; none with MODE 0, or MODE > 0 and NORMAL 0
// (no synapse file is then opened). Needs CHECK to have passed. A failure of a
// routine it calls stops the run from inside that routine.
void run_schedule(RunState& s);

// HISTO: the histogram hook the sample schedule calls; it does nothing.
void HISTO(RunState& s);

} // namespace veldra
