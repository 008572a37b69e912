#include "core/sparse_path.h"

#include "core/coding.h"
#include "core/training.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace veldra {

namespace {

// A layer-2 weight the sparse loops cannot skip over: infinite, NaN or -0.
bool unskippable(float w) {
  const uint32_t b = std::bit_cast<uint32_t>(w);
  return b == 0x80000000u || (b & 0x7f800000u) == 0x7f800000u;
}

// Layer-2 cells handled together: their sums stay in registers. The lanes past
// the last cell hold weights of 0 and are never read back.
constexpr int32_t kLanes = 16;

// The kernels work on eight lanes at a time (GCC vector types, one IEEE
// operation per lane) and are compiled for the wider vector units too, chosen
// when the program starts. The build forbids contracting a product and a sum
// into one, in vector code as in scalar code. Vector values never cross a call
// (the helpers are always inlined), so GCC's notes on how such values would be
// passed (-Wpsabi) do not apply: this file alone is built with -Wno-psabi.
#define VELDRA_KERNEL [[gnu::target_clones("avx512f", "avx2", "default")]]
using Floats = float __attribute__((vector_size(32)));
using Bits = int32_t __attribute__((vector_size(32)));
using Doubles = double __attribute__((vector_size(64)));
using Longs = int64_t __attribute__((vector_size(64)));
constexpr int32_t kVector = 8;
static_assert(kLanes % kVector == 0);

[[gnu::always_inline]] inline Doubles widen(const float* p) {
  Floats f;
  std::memcpy(&f, p, sizeof f);
  return __builtin_convertvector(f, Doubles);
}

// Stores d rounded to float; returns the lanes that hold a weight the sparse
// loops cannot skip (all bits set in such a lane). The lanes past the last
// cell take part: they stay 0 unless an input activity is not finite, and
// then giving up the sparse loops is only slower, never different.
[[gnu::always_inline]] inline Bits narrow(float* p, Doubles d) {
  const Floats f = __builtin_convertvector(d, Floats);
  std::memcpy(p, &f, sizeof f);
  Bits b;
  std::memcpy(&b, &f, sizeof b);
  const Bits exponent = b & static_cast<int32_t>(0x7f800000);
  return (b == static_cast<int32_t>(0x80000000u)) | (exponent == static_cast<int32_t>(0x7f800000));
}

[[gnu::always_inline]] inline bool any(Bits b) {
  int32_t r = 0;
  for (int32_t k = 0; k < kVector; ++k) r |= b[k];
  return r != 0;
}

[[gnu::always_inline]] inline Doubles splat(double x) { return Doubles{} + x; }

// The table lookup of the sigmoid (sigmoid() in core/training.h) for eight
// sums at once: the same division, truncation and clamp per lane.
[[gnu::always_inline]] inline Floats lane_sigmoid(Doubles sum, const float* table, double step, int32_t ntable) {
  const Doubles magnitude = sum < 0.0 ? -sum : sum;  // NaN stays NaN
  const Doubles q = magnitude / splat(step);
  const Longs wide_inside = q < splat(static_cast<double>(ntable));
  const Bits inside = __builtin_convertvector(wide_inside, Bits);
  const Bits truncated = __builtin_convertvector(wide_inside ? q : Doubles{}, Bits) + 1;
  const Bits k = inside ? truncated : Bits{} + ntable;
  Floats f;
  for (int32_t lane = 0; lane < kVector; ++lane) f[lane] = table[k[lane]];
  const Doubles wide = __builtin_convertvector(f, Doubles);
  const Longs above = sum > 0.0;
  return __builtin_convertvector(above ? wide : 1.0 - wide, Floats);
}

// The activities of the kLanes layer-2 cells from `first`: each lane adds the
// terms of the lit inputs in order, then its threshold (row below + 1), and
// looks the sum up in the sigmoid table.
VELDRA_KERNEL void lane_activities(const float* a, const int32_t* lit, std::size_t nlit, const float* weights,
                                   std::size_t stride, int32_t first, int32_t below, const float* table, double step,
                                   int32_t ntable, float* out) {
  Doubles low{}, high{};
  for (std::size_t t = 0; t < nlit; ++t) {
    const Doubles ai = splat(a[lit[t]]);
    const float* w = weights + lit[t] * stride + first;
    low += ai * widen(w);
    high += ai * widen(w + kVector);
  }
  const float* thresholds = weights + (below + 1) * stride + first;
  low += widen(thresholds);
  high += widen(thresholds + kVector);
  const Floats lo = lane_sigmoid(low, table, step, ntable), hi = lane_sigmoid(high, table, step, ntable);
  std::memcpy(out, &lo, sizeof lo);
  std::memcpy(out + kVector, &hi, sizeof hi);
}

// rows[i] += g x a[i] for the lit inputs, and the thresholds' row += g, over
// width lanes (a multiple of kVector). Returns whether a lane now holds a
// weight the sparse loops cannot skip.
VELDRA_KERNEL bool change_rows(float* rows, std::size_t stride, const float* a, const int32_t* lit, std::size_t nlit,
                               int32_t below, const double* g, int32_t width) {
  Bits broken{};
  for (std::size_t t = 0; t <= nlit; ++t) {
    const bool threshold = t == nlit;
    const Doubles ai = splat(threshold ? 1.0 : static_cast<double>(a[lit[t]]));
    float* v = rows + (threshold ? below + 1 : lit[t]) * stride;
    for (int32_t j = 0; j < width; j += kVector) {
      Doubles gj;
      std::memcpy(&gj, g + j, sizeof gj);
      broken |= narrow(v + j, widen(v + j) + gj * ai);
    }
  }
  return any(broken);
}

// rows[i] += changes[i], changes[i] := 0, for the lit inputs and the
// thresholds. Returns as change_rows.
VELDRA_KERNEL bool add_rows(float* rows, float* changes, std::size_t stride, const int32_t* lit, std::size_t nlit,
                            int32_t below, int32_t width) {
  Bits broken{};
  const Floats zero{};
  for (std::size_t t = 0; t <= nlit; ++t) {
    const std::size_t at = (t < nlit ? lit[t] : below + 1) * stride;
    for (int32_t j = 0; j < width; j += kVector) {
      broken |= narrow(rows + at + j, widen(rows + at + j) + widen(changes + at + j));
      std::memcpy(changes + at + j, &zero, sizeof zero);
    }
  }
  return any(broken);
}

}  // namespace

SparsePath::SparsePath(RunState& s) : s_(s) {
  below_ = s.NCELL[1];
  cells_ = s.NCELL[2];
  batch_ = s.p.IEUP > 0;
  stride_ = (cells_ + kLanes - 1) / kLanes * kLanes;
  layer2_end_ = cells_ * (below_ + 1);
  const std::size_t size = static_cast<std::size_t>(below_ + 2) * stride_;
  weights_.assign(size, 0.0f);
  changes_.assign(size, 0.0f);
  steps_.assign(stride_, 0.0);
  for (int32_t j = 1; j <= cells_; ++j) {
    const int32_t base = s.ISYN[2][j];
    for (int32_t i = 1; i <= below_ + 1; ++i) {
      const float w = s.SYNAPS[base + i];
      if (unskippable(w)) usable_ = false;
      row(weights_, i)[j - 1] = w;
      // The batch changes are 0 between windows; the sparse update relies on
      // it. Only the batch update uses them (a build may give them less room).
      if (batch_) {
        const float d = s.DSYNAP[base + i];
        if (d != 0.0f || std::signbit(d)) usable_ = false;
      }
    }
  }
  const Params& p = s.p;
  // Then every cell the coding lists holds ONNUM: no centre slot or hole is
  // cleared and there are no extra cells.
  all_lit_ = p.ONNUM != 0.0f && p.IPRIM <= 0 && p.IHOLEL <= 0 && p.LENPOS <= 0 && p.LSIZE <= 0 && p.LCOMPO <= 0;
  const std::size_t most = static_cast<std::size_t>(s.p.NWSIZE) + 4 + kCompositionCells;
  candidates_.cells.reserve(most);
  previous_.reserve(most);
  good_.assign(static_cast<std::size_t>(s.L.NCODES) + 1, 0);
  lit_.reserve(most);
}

SparsePath::~SparsePath() {
  if (usable_) give_up();
}

void SparsePath::give_up() {
  usable_ = false;
  if (!changed_) return;
  for (int32_t j = 1; j <= cells_; ++j) {
    const int32_t base = s_.ISYN[2][j];
    for (int32_t i = 1; i <= below_ + 1; ++i) {
      s_.SYNAPS[base + i] = row(weights_, i)[j - 1];
      if (batch_) s_.DSYNAP[base + i] = row(changes_, i)[j - 1];
    }
  }
  changed_ = false;
}

Fault SparsePath::code(int32_t iseq, int32_t ipos) {
  std::swap(candidates_.cells, previous_);
  candidates_.reset = reset_known_ ? &previous_ : nullptr;
  int8_t& good = good_[iseq];
  if (good == 0) good = letters_known_good(s_, iseq) ? 1 : -1;
  candidates_.good_letters = good > 0;
  const Fault f = RCODEW(s_, iseq, ipos, &candidates_);
  reset_known_ = !f;
  if (all_lit_) {
    lit_.assign(candidates_.cells.begin(), candidates_.cells.end());
    return f;
  }
  lit_.clear();
  for (const int32_t c : candidates_.cells)
    if (s_.ACTIV[c] != 0.0f) lit_.push_back(c);  // the centre slot or a hole may have cleared it
  return f;
}

void SparsePath::forward() {
  RunState& s = s_;
  const float* a = s.ACTIV.data();  // the input layer starts the cell vector
  float* out = &s.ACTIV[s.ICELL[2] + 1];
  const int32_t* lit = lit_.data();
  const std::size_t nlit = lit_.size();
  const std::size_t stride = static_cast<std::size_t>(stride_);
  const float* weights = weights_.data();
  for (int32_t first = 0; first < cells_; first += kLanes) {
    float activities[kLanes];
    lane_activities(a, lit, nlit, weights, stride, first, below_, s.SIGFCT.data(), s.STEP, s.L.NTABLE, activities);
    std::copy_n(activities, std::min(kLanes, cells_ - first), out + first);
  }
  for (int32_t l = 3; l <= s.NL; ++l) forward_layer(s, s.SYNAPS.data(), l);
}

Fault SparsePath::bpas(float* w) {
  RunState& s = s_;
  if (s.MOMENTUM_TERM > 0) return {Fault::Kind::momentum};
  backward_deltas(s);
  const double eta = s.p.ETA;
  const float* d2 = &s.DELVEC[s.ICELL[2] + 1];
  double* g = steps_.data();
  const int32_t n = cells_;
  bool finite = true;
  for (int32_t j = 0; j < n; ++j) {
    g[j] = eta * d2[j];
    finite &= std::isfinite(g[j]);
  }
  const bool into_weights = w == s.SYNAPS.data();
  if (!finite) {
    // g x 0 is NaN here: every input's weight changes, as in the plain loops.
    give_up();
    for (int32_t l = s.NL; l >= 2; --l) change_layer(s, w, l);
    return {};
  }
  for (int32_t l = s.NL; l >= 3; --l) change_layer(s, w, l);

  std::vector<float>& target = into_weights ? weights_ : changes_;
  const float* a = s.ACTIV.data();
  // Whole groups of lanes; the lanes past n change by 0 x a.
  const bool broken = change_rows(target.data(), stride_, a, lit_.data(), lit_.size(), below_, g, stride_);
  changed_ = true;
  // Only the weights themselves must stay skippable; the batch changes are
  // checked when update() adds them.
  if (into_weights && broken) give_up();
  return {};
}

void SparsePath::update() {
  RunState& s = s_;
  const bool broken = add_rows(weights_.data(), changes_.data(), stride_, lit_.data(), lit_.size(), below_, stride_);
  changed_ = true;
  // The layers above take every entry, as UPDATE does.
  float* syn = s.SYNAPS.data();
  float* dsyn = s.DSYNAP.data();
  for (int32_t k = layer2_end_ + 1; k <= s.NSYN; ++k) {
    syn[k] = static_cast<float>(static_cast<double>(syn[k]) + dsyn[k]);
    dsyn[k] = 0.0f;
  }
  if (broken) give_up();
}

}  // namespace veldra
