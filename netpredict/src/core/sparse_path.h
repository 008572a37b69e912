#pragma once
// The sparse loops of the forward pass, back-propagation and batch update.
//
// With the letter coding and OFFNUM 0 only a handful of input cells of a window
// hold a value other than 0 (one per window slot, plus the extra cells). A term
// 0 x w of a layer-2 sum is then +0 or -0 as long as w is finite, and adding it
// changes nothing but perhaps the sign of a zero sum, which no activity sees
// (only |sum| and sum > 0 are read). A change g x 0 leaves a weight as it was
// as long as g is finite and the weight is not -0 (-0 + +0 is +0). So the
// layer-2 sums and changes may skip the zero input cells, and the batch update
// may skip the layer-2 entries no window touched, with the same bits in every
// weight and activity as the plain loops, under these conditions:
//   - every layer-2 weight is finite and none is -0: checked when the object is
//     made, and after each change of a layer-2 weight;
//   - every g of a layer-2 cell is finite: checked before the changes; a window
//     that breaks it takes the plain BPAS.
// When a condition breaks, usable() turns false for good and the caller goes on
// with the plain loops (core/training.h). Every other layer runs the plain
// loops in both ways.
//
// While the object lives it keeps the layer-2 weights (and their batch changes)
// input by input, the weights of all layer-2 cells for one input side by side,
// so that one input's terms of every cell are formed together; each cell's sum
// still adds its terms one by one in input order. It writes them back into
// SYNAPS and DSYNAP when it ends and before it gives up; in between, nothing
// else may read or write the layer-2 entries of SYNAPS and DSYNAP.
#include "core/coding.h"
#include "core/fault.h"
#include "core/run_state.h"

#include <cstdint>
#include <vector>

namespace veldra {

class SparsePath {
 public:
  // Checks the layer-2 weights of s, which the object then works on. Only for
  // runs whose arithmetic_for() is sparse.
  explicit SparsePath(RunState& s);
  ~SparsePath();
  SparsePath(const SparsePath&) = delete;
  SparsePath& operator=(const SparsePath&) = delete;

  bool usable() const { return usable_; }

  // The window coding (code_window), which also lists the input cells that
  // hold a value other than 0.
  [[nodiscard]] Fault code(int32_t iseq, int32_t ipos);
  // FORWRD on SYNAPS over the listed cells.
  void forward();
  // BPAS into w (SYNAPS or DSYNAP): the same deltas, the layer-2 changes over the
  // listed cells. Same fault.
  [[nodiscard]] Fault bpas(float* w);
  // UPDATE after a window whose changes went into DSYNAP: the layer-2 entries of
  // the listed cells and thresholds, every entry of the layers above.
  void update();

 private:
  // Writes the layer-2 weights and changes back and gives up the sparse loops.
  void give_up();
  float* row(std::vector<float>& v, int32_t input) { return &v[static_cast<std::size_t>(input) * stride_]; }

  RunState& s_;
  bool usable_ = true;
  bool changed_ = false;      // the layer-2 copies differ from SYNAPS and DSYNAP
  bool reset_known_ = false;  // previous_ lists every input cell not at OFFNUM
  bool all_lit_ = false;
  bool batch_ =
      false;  // IEUP > 0: changes go to DSYNAP            // every cell the coding lists holds a value other than 0
  int32_t below_ = 0;              // input cells; row below_ + 1 holds the thresholds
  int32_t cells_ = 0;              // layer-2 cells
  int32_t stride_ = 0;             // floats per row
  int32_t layer2_end_ = 0;         // last weight of layer 2 in SYNAPS
  std::vector<float> weights_;     // weights_[input x stride + cell - 1]
  std::vector<float> changes_;     // the same for DSYNAP
  std::vector<double> steps_;      // g of each layer-2 cell, 0 past the last
  LitCells candidates_;            // input cells the coding may have lit
  std::vector<int32_t> previous_;  // the candidates of the coding before
  std::vector<int8_t> good_;       // per sequence: letters unknown (0), good (1), not (-1)
  std::vector<int32_t> lit_;       // candidates that hold a value other than 0
};

}  // namespace veldra
