#pragma once
// INPUT, second half (io/sequence_input.cpp), called once the run-parameter
// file has passed its checks and refusals.
#include "core/run_state.h"

namespace veldra {

// Reads the learning file (when LEARNC > 0), then the test file (when TESTC > 0)
// into the store; then merge rules, DNA recoding and reduction (when asked),
// distance-matrix targets, the levels and subsequence files, quality digits, run
// title and pattern file. A broken sequence file ends in its block and a stop.
void read_sequence_input(RunState& s);

}  // namespace veldra
