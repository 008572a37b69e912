#include "core/sparse_path.hpp"

#include "core/coding.hpp"
#include "core/training.hpp"

#include <bit>
#include <cmath>

namespace veldra {

namespace {

// A layer-2 weight the sparse loops cannot skip over: infinite, NaN or -0.
bool unskippable(float w)
{
  const uint32_t b = std::bit_cast<uint32_t>(w);
  return b == 0x80000000u || (b & 0x7f800000u) == 0x7f800000u;
}

} // namespace

SparsePath::SparsePath(RunState& s) : s_(s)
{
  layer2_end_ = s.NCELL[2] * (s.NCELL[1] + 1);
  for (int32_t n = 1; n <= layer2_end_; ++n)
    if (unskippable(s.SYNAPS[n])) {
      usable_ = false;
      break;
    }
  candidates_.reserve(static_cast<std::size_t>(s.p.NWSIZE) + 4 + kCompositionCells);
  lit_.reserve(candidates_.capacity());
}

Fault SparsePath::code(int32_t iseq, int32_t ipos)
{
  const Fault f = RCODEW(s_, iseq, ipos, &candidates_);
  lit_.clear();
  for (const int32_t c : candidates_)
    if (s_.ACTIV[c] != 0.0f) lit_.push_back(c); // the centre slot or a hole may have cleared it
  return f;
}

void SparsePath::forward()
{
  RunState& s = s_;
  const float* a = s.ACTIV.data(); // the input layer starts the cell vector
  const float* w = s.SYNAPS.data();
  const int32_t below = s.NCELL[1];
  const int32_t* lit = lit_.data();
  const std::size_t n = lit_.size();
  for (int32_t j = 1; j <= s.NCELL[2]; ++j) {
    const float* cell = w + s.ISYN[2][j];
    double sum = 0.0;
    for (std::size_t t = 0; t < n; ++t) sum += static_cast<double>(a[lit[t]]) * cell[lit[t]];
    sum += cell[below + 1];
    s.ACTIV[s.ICELL[2] + j] = sigmoid(s, sum);
  }
  for (int32_t l = 3; l <= s.NL; ++l) forward_layer(s, w, l);
}

Fault SparsePath::bpas(float* w)
{
  RunState& s = s_;
  if (s.MOMENTUM_TERM > 0) return {Fault::Kind::momentum};
  backward_deltas(s);
  const double eta = s.p.ETA;
  const float* d2 = &s.DELVEC[s.ICELL[2]];
  for (int32_t j = 1; j <= s.NCELL[2]; ++j)
    if (!std::isfinite(eta * d2[j])) {
      // g x 0 is NaN here: every input's weight changes, as in the plain loops.
      usable_ = false;
      for (int32_t l = s.NL; l >= 2; --l) change_layer(s, w, l);
      return {};
    }
  for (int32_t l = s.NL; l >= 3; --l) change_layer(s, w, l);

  const float* a = s.ACTIV.data();
  const int32_t below = s.NCELL[1];
  bool broken = false;
  for (int32_t j = 1; j <= s.NCELL[2]; ++j) {
    const double g = eta * d2[j];
    float* cell = w + s.ISYN[2][j];
    for (const int32_t i : lit_) {
      cell[i] = static_cast<float>(cell[i] + g * a[i]);
      broken |= unskippable(cell[i]);
    }
    cell[below + 1] = static_cast<float>(cell[below + 1] + g);
    broken |= unskippable(cell[below + 1]);
  }
  // Only the weights themselves must stay skippable; the changes of the batch
  // update are checked when update() adds them.
  if (w == s.SYNAPS.data() && broken) usable_ = false;
  return {};
}

void SparsePath::update()
{
  RunState& s = s_;
  float* syn = s.SYNAPS.data();
  float* dsyn = s.DSYNAP.data();
  const int32_t below = s.NCELL[1];
  bool broken = false;
  auto add = [&](int32_t n) {
    syn[n] = static_cast<float>(static_cast<double>(syn[n]) + dsyn[n]);
    dsyn[n] = 0.0f;
    broken |= unskippable(syn[n]);
  };
  for (int32_t j = 1; j <= s.NCELL[2]; ++j) {
    const int32_t base = s.ISYN[2][j];
    for (const int32_t i : lit_) add(base + i);
    add(base + below + 1);
  }
  // The layers above take every entry, as UPDATE does.
  for (int32_t n = layer2_end_ + 1; n <= s.NSYN; ++n) {
    syn[n] = static_cast<float>(static_cast<double>(syn[n]) + dsyn[n]);
    dsyn[n] = 0.0f;
  }
  if (broken) usable_ = false;
}

} // namespace veldra
