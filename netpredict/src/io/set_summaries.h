#pragma once
// The set summaries that end a test pass (io: TEST).
#include "core/evaluation.h"
#include "core/run_state.h"

#include <cstdint>
#include <vector>

namespace veldra {

// The learning summary (MODE >= 0, kind 1 or 2, LEARNC > 0) from the learning
// snapshot, then the test summary (kind 2 or 3, TESTC >= 1) from the pass minus
// the snapshot: windows, hits, percentage and error, the distribution, the
// correlation coefficients (which update the best sums and their epochs), the
// first-letter deviation and the distance-matrix figures, as the output flags
// ask. A percentage over a count of 0 is 0. In sample mode the learning summary
// sets hit and, with IDIST > 0, dm_hit. COR's faults stop the run.
void set_summaries(RunState& s, int32_t kind, const PassTallies& pass, const PassTallies& snapshot, float& hit,
                   float& dm_hit);

// 100 x part / whole as a float, 0 when whole is 0.
float percentage(double part, double whole);

// The DISTRIBUTION line of a sequence or a set: for each output letter k, the
// letter, counts[k], the integer part of correct[k] and 100 x correct[k] over
// counts[k] (1 when it is 0).
void distribution_line(const RunState& s, const std::vector<int32_t>& counts, const std::vector<float>& correct);

// The DM ERROR line and its DM DISTRIBUTION line: the error, the hit
// percentage, the hits out of `values`, then the count, hits and percentage of
// the values below 0.5 and of the others (a count of 0 shows 0 per cent).
void dm_error_lines(float error, float percent, int32_t hits, int32_t values, int32_t low, int32_t low_hits,
                    int32_t high, int32_t high_hits);

}  // namespace veldra
