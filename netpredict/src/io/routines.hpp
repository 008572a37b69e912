#pragma once
// The routines of VELDRA that read, print or stop, over the one run state.
// Every error block is written on standard output and ends the run with status
// 1; failures of the library itself (a missing file opened as old, an existing
// file created as new, a read without a branch for what it met) are its report
// on standard error and an abort.
#include "core/fault.hpp"
#include "core/run_state.hpp"

#include <cstdint>

namespace veldra {

// INPUT: reads the run-parameter file from standard input (its comment lines,
// items and checks, and the refusals of what the run could not hold), then the
// learning and test sequences, the merge rules, the distance-matrix targets, the
// levels and subsequence files (opened new, left open), the run title and the
// pattern file. Sets NETS, NFEED, NSYN and NTCELL. The state must be fresh.
void INPUT(RunState& s);

// Returns when there is no fault; otherwise writes the fault's block
// (RCODEW, CODING or COMPOS) and stops the run.
void stop_on(const RunState& s, const Fault& f);

// SETNET: the starting weights. kind > 0: fresh random weights (RANSYN). Else by
// IVIRGN: > 0 random weights after checking that the synapse file exists, and
// the stored epoch count 0; < 0 the weights read from the synapse file, whose
// layer sizes must be the network's (else the mismatch block and a stop); 0 the
// IVIRGN block and a stop. DSYNAP is cleared first when IEUP >= 0. Needs NETSET.
void SETNET(RunState& s, int32_t kind);

// SIGTAB: the sigmoid table (fill_sigmoid) and its block on standard output.
void SIGTAB(RunState& s);

// DUMP: announces the dump on standard output and rewrites the synapse file,
// which must exist: title, cells per layer, ILEARN with NWSIZE and ICOVER, the
// NSYN weights and, with IDIST > 0, the 202 distance-matrix weights.
void DUMP(RunState& s);

// The preparation steps INPUT calls on the filled store: the DNA recoding with
// IDNA > 0 and the sequence reduction with IREDUC > 0. Not built yet: each
// refuses its option with a block and stops the run.
void P2DNA(RunState& s);
void REDUCE(RunState& s);

} // namespace veldra
