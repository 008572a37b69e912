// The learning schedules and the choice between them.
#include "io/schedules.hpp"

namespace veldra {
namespace {

// ============================================================================
// NOT BUILT YET: the three schedules need the training epoch (TRAIN) and the
// test pass (TEST), and are filled in here once those exist. Until then each
// returns at once, so every run ends after CHECK, as a run with MODE 0 does.
//   LEARN   sample: SETNET(-1), SIGTAB, CATCNT, CATSUM; a test before
//           training; epochs numbered on from the stored count, tests, dumps
//           and HISTO by their frequencies; the final dump and the summary.
//   INCREM  incremental: the IPIECE blocks, then stages of a growing learning
//           set, each trained until the hit criterion holds; a dump per stage.
//   HOMOL   homology: one learning sequence at a time, each from the set-up
//           (first) or fresh random weights, then a test of the test set.
void LEARN(RunState&) {}
void INCREM(RunState&) {}
void HOMOL(RunState&) {}
// ============================================================================

} // namespace

void run_schedule(RunState& s)
{
  const Params& p = s.p;
  if (p.MODE > 0 && p.NORMAL > 0) LEARN(s);
  if (p.MODE > 0 && p.NORMAL < 0) INCREM(s);
  if (p.MODE < 0) HOMOL(s);
}

void HISTO(RunState&) {}

} // namespace veldra
