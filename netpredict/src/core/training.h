#pragma once
// The learning core of VELDRA without I/O: the forward pass through the
// sigmoid table, the output deltas, back-propagation with its weight changes,
// the batch update and one training epoch over the shuffled, category-balanced
// window list. A failure comes back as a Fault; the caller writes its block and
// stops the run (io/routines.h: TRAIN, stop_on).
//
// Arithmetic: every run-state value is a float; a routine forms its sums and
// products in double from the floats and rounds to float when it stores. A sum
// over a cell's fan-in runs in ascending input order and adds the threshold
// last; a change W += g x a rounds W once. Sums held in run-state arrays (the
// error sums) are rounded at every addition.
//
// Two ways of computing give the same bits: the plain loops below, over every
// input of every cell, and the sparse path (core/sparse_path.h), which skips
// input cells that hold 0. RunState::plain_arithmetic forces the plain loops.
#include "core/fault.h"
#include "core/run_state.h"

#include <cmath>
#include <cstdint>

namespace veldra {

// The activity for a net input `sum`: k = trunc(|sum| / STEP) + 1, at most
// NTABLE (a NaN or infinite sum takes NTABLE), then SIGFCT(k) for sum > 0, else
// 1 - SIGFCT(k). Needs SIGTAB's table (STEP > 0).
inline float sigmoid(const RunState& s, double sum) {
  const int32_t ntable = s.L.NTABLE;
  // The stored float step, as the table was built with it; a NaN fails the test.
  const double q = std::fabs(sum) / static_cast<double>(s.STEP);
  const int32_t k = q < ntable ? static_cast<int32_t>(q) + 1 : ntable;
  const float f = s.SIGFCT[k];
  return sum > 0.0 ? f : static_cast<float>(1.0 - f);
}

// The first and last input cell of cell j of layer l: every cell of layer l - 1,
// or, for layer 2 with ICOVER > 0, the receptive field of ICOVER window slots of
// NIALPH cells starting at slot j (never past the layer below).
struct FanIn {
  int32_t first, last;
};
FanIn fan_in(const RunState& s, int32_t l, int32_t j);

// The activities of layer l (2..NL) from layer l - 1 with the weights w (a
// 1-based vector laid out as SYNAPS).
void forward_layer(RunState& s, const float* w, int32_t l);

// FORWRD: layers 2..NL in order from the input cells in ACTIV.
void FORWRD(RunState& s, const float* w);

// DELTA: DELVEC of every output cell for the target row of position ipos,
// d = e / (1 - e x e) with e = target - activity (d = e when 1 - e x e is 0).
// Returns 1 when some |d| > BACKPROP LIMIT (the double d, before it is stored),
// else 0.
int32_t DELTA(RunState& s, int32_t ipos);

// The deltas of BPAS without any change: the output deltas times a(1 - a),
// then for each hidden layer from NL - 1 down to 2 the error sums through the
// weights SYNAPS (DMGRAD adding the distance-matrix units' share at layer
// NL - 1), then their deltas.
void backward_deltas(RunState& s);

// The changes of layer l's weights into w: g = ETA x DELVEC for each cell;
// w += g x activity over the cell's fan-in, then the threshold += g.
void change_layer(RunState& s, float* w, int32_t l);

// BPAS: back-propagation with the changes added to w (SYNAPS, or DSYNAP for the
// batch update): every delta first, then the layers' changes from the output
// layer down. Fault: MOMENTUM TERM > 0, before anything changes.
[[nodiscard]] Fault BPAS(RunState& s, float* w);

// UPDATE: SYNAPS += DSYNAP over 1..NSYN, and DSYNAP := 0.
void UPDATE(RunState& s);

// The window list of an epoch: for sequences first..last, positions ISKIP + 1 ..
// LCODES - ISKIP whose output letter is not '-' (NWIN, WINSEQ, WINPOS); the
// sampling seed reset to 1977733; ACCEPT(k) = m / FREQ(k) with FREQ(k) =
// CATTOT(k, 1) / NWIN and m the smallest of 10 and every FREQ (0 when FREQ(k)
// is 0, and every FREQ is 0 for an empty list).
void build_window_list(RunState& s, int32_t first, int32_t last);

// The shuffle of an epoch: for i = NWIN down to 1, j = trunc(i x RAN) and
// windows i and j + 1 change places (both lists).
void shuffle_windows(RunState& s);

// Which loops an epoch or a test pass uses.
enum class Arithmetic { plain, sparse };
// The sparse loops when the run allows them: letter coding with OFFNUM 0, no
// receptive fields, and not RunState::plain_arithmetic.
Arithmetic arithmetic_for(const RunState& s);

// TRAIN without its stop: one epoch. The range is sequences 1..LEARNC (MODE > 0) or iseq alone
// (MODE < 0). The window list and balancing state are rebuilt when ILEARN <
// stored epochs + 2; with irand > 0 the list is shuffled. Then for each listed
// window, iseq := its sequence; windows off the window step are skipped; with
// ICETA > 0 one draw per remaining window skips it when the draw exceeds ACCEPT
// of its category (or it has none). Each other window is coded and presented
// IRPEAT(k) times (FORWRD, DELTA, the distance-matrix units with IDIST > 0, and
// when a delta flags, BPAS into SYNAPS (IEUP < 0) or DSYNAP (IEUP > 0) followed
// by DMBPAS); with IEUP > 0, UPDATE and DMUPDT follow the window. Faults: the
// coding's, and the momentum stops. Needs SIGTAB, CATSUM and the weights.
[[nodiscard]] Fault train_epoch(RunState& s, int32_t& iseq, int32_t irand);

}  // namespace veldra
