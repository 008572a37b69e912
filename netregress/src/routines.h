#pragma once
// The routines of ORMISK that read, print or stop, over the one run state.
#include "run_state.h"

#include <cstdint>

namespace ormisk {

// Parameter file (unit 5), parameter check, example files, letter coding.
void INPUT(RunState& s);
void RCODEW(RunState& s);
// Report header.
void RUNHDR(RunState& s);
// Initial weights: random, or read from the synapse file.
void SETNET(RunState& s, int32_t kind);
// Sigmoid and linear tables and their report.
void SIGTAB(RunState& s);
// Writes the synapse file.
void DUMP(RunState& s);
// One epoch, with the refusals of RANSEQ and of balanced sampling with NOUT > 1.
void train_epoch(RunState& s, int32_t iway);
// RANSEQ with its refusal of IWAY = 0.
void order_examples(RunState& s, int32_t iway);
// Evaluates examples and prints the report; cc, pearson and terr are written
// only where the evaluation produces them.
void TEST(RunState& s, int32_t kind, float& cc, float& pearson, float& terr);
// Pearson correlation per output cell over examples first..last; outputs holds
// their output activities (NOUT values each) when TEST has them already, else
// null and PEARSN runs its own forward passes.
void PEARSN(RunState& s, int32_t first, int32_t last, const float* outputs, float& r);

}  // namespace ormisk
