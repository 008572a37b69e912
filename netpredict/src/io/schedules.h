#pragma once
// The learning schedules of VELDRA and the choice between them.
#include "core/run_state.h"

namespace veldra {

// The schedule the parameters ask for, run to its end: with MODE > 0 the sample
// schedule when NORMAL > 0 and the incremental schedule when NORMAL < 0; with
// MODE < 0 the homology schedule; none with MODE 0, or MODE > 0 and NORMAL 0
// (no synapse file is then opened). Every schedule builds the sigmoid table
// before its first forward pass. Needs CHECK to have passed. A failure of a
// routine it calls, an IPIECE the incremental schedule cannot stage, and epoch
// numbers beyond 32 bits (a stored epoch count near 2^31) write their block and
// stop the run.
void run_schedule(RunState& s);

// LEARN, the sample schedule: SETNET(-1), SIGTAB and the category counts; with
// no learning sequences one test of the test set and nothing else. Otherwise a
// test before training, then LEARNING CYCLES epochs numbered on from the stored
// epoch count, with tests, dumps and HISTO by their frequencies (DUMP FREQUENCE
// < 0: a dump whenever the best test-set sum has grown), HISTO, a final dump
// when DUMP FREQUENCE > 0 and, with CORRELATION COEFFICIENTS > 0, the best sums.
// Leaves ILEARN at the number of the last epoch run.
void LEARN(RunState& s);

// The two lines of the best learning-set and test-set correlation sums with
// the epochs that reached them (0 for a sum never above 0).
void write_best_sums(const RunState& s);

// HISTO: the histogram hook the sample schedule calls; it does nothing.
void HISTO(RunState& s);

}  // namespace veldra
