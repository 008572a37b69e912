#pragma once
// The network of ORMISK: layout, initial weights, sigmoid table, forward pass,
// error terms, back-propagation, example order and one training epoch. Pure
// arithmetic over the run state; the report and the stops are the caller's.
#include "run_state.h"

#include <cstdint>
#include <vector>

namespace ormisk {

// NETSET: layers, cells, offsets and weight counts from NIN, NH1, NH2, NOUT;
// also sizes the network arrays (zeroed).
void NETSET(RunState& s);

// The weights SETNET draws (DSYNAP cleared too). positive_sense: the KIND > 0
// rule (r < 0.5 gives -SYNFAC); otherwise the IVIRGN > 0 rule (r > 0.5 gives -SYNFAC).
void random_weights(RunState& s, bool positive_sense);

// SIGTAB without its report: the table step and both tables.
void fill_tables(RunState& s);

// Index into SIGFCT for a net input s (1..NTABLE).
int32_t table_index(double net, float step);

// ACTIV(1..NIN) and TARGET(1..NOUT) from example ex.
void load_example(RunState& s, int32_t ex);

void FORWRD(RunState& s);
// Output error terms into DELVEC; returns FLAG (1 when some term exceeds the limit).
int32_t DELTA(RunState& s);
// Back-propagation; W is SYNAPS or DSYNAP.
void BPAS(RunState& s, std::vector<float>& W);
void UPDATE(RunState& s);

// RANSEQ for IWAY != 0 (the caller refuses 0).
void RANSEQ(RunState& s, int32_t iway);

// The target bin of the balanced sampling (1..nbin).
int32_t target_bin(int32_t nbin, float t);
// ACCEPT from the first targets of the learning examples.
void set_acceptance(RunState& s);

// TRAIN for IWAY != 0 and without the NOUT > 1 refusal, which the caller makes.
void TRAIN(RunState& s, int32_t iway);

}  // namespace ormisk
