/*
 * Runs the two distance-matrix units on top of layer NL - 1. DMPROP sets DMACT, DELTDM sets
 * DMDELTA from the targets, and DMGRAD passes those raw deltas back into ERRSUM. DMBPAS then
 * scales them by the sigmoid derivative and steps the weights, and DMUPDT folds DDMSYN into DMSYN.
 * DMGRAD must run before DMBPAS, since DMBPAS overwrites DMDELTA in place.
 */
#include "core/distance_units.h"

#include "core/training.h"

#include <cmath>

namespace veldra {

namespace {

// Position of unit m's first weight, less one.
int32_t unit_base(const RunState& s, int32_t m) { return (m - 1) * (s.NFEED + 1); }

// a[1] is the layer's first cell: with ICELL(NL - 1) = 40, a[1] reads ACTIV(41).
const float* feeding_cells(const RunState& s) { return &s.ACTIV[s.ICELL[s.NL - 1]]; }

}  // namespace

void DMPROP(RunState& s, const float* dw) {
  const float* a = feeding_cells(s);
  const int32_t f = s.NCELL[s.NL - 1];
  for (int32_t m = 1; m <= kDmUnits; ++m) {
    const float* w = dw + unit_base(s, m);
    double sum = 0.0;
    for (int32_t i = 1; i <= f; ++i) sum += static_cast<double>(a[i]) * w[i];
    // With NFEED 10, unit 1 uses weights 1..10 and threshold 11, and unit 2 uses weights 12..21
    // and threshold 22.
    sum += dw[m * (s.NFEED + 1)];
    s.DMACT[m] = sigmoid(s, sum);
  }
}

int32_t DELTDM(RunState& s, int32_t iseq, int32_t ipos) {
  int32_t flag = 0;
  for (int32_t m = 1; m <= kDmUnits; ++m) {
    const double e = static_cast<double>(s.dmval(iseq, ipos, m)) - s.DMACT[m];
    const double den = 1.0 - e * e;
    // e = 0.5 gives 0.5 / 0.75, about 0.667; the loop goes on after a large delta, so both units
    // always get one.
    const double d = den == 0.0 ? e : e / den;
    s.DMDELTA[m] = static_cast<float>(d);
    if (std::fabs(d) > s.p.BACKPROP_LIMIT) flag = 1;
  }
  return flag;
}

void DMGRAD(RunState& s) {
  float* errsum = &s.ERRSUM[s.ICELL[s.NL - 1]];
  const int32_t f = s.NCELL[s.NL - 1];
  for (int32_t i = 1; i <= f; ++i)
    for (int32_t m = 1; m <= kDmUnits; ++m)
      errsum[i] = static_cast<float>(errsum[i] + static_cast<double>(s.DMDELTA[m]) * s.DMSYN[unit_base(s, m) + i]);
}

Fault DMBPAS(RunState& s, float* dw) {
  if (s.MOMENTUM_TERM >= 0) return {Fault::Kind::dm_momentum};
  const float* a = feeding_cells(s);
  const int32_t f = s.NCELL[s.NL - 1];
  for (int32_t m = 1; m <= kDmUnits; ++m) {
    const double act = s.DMACT[m];
    s.DMDELTA[m] = static_cast<float>(s.DMDELTA[m] * act * (1.0 - act));
    const double g = static_cast<double>(s.p.ETA) * s.DMDELTA[m];
    float* w = dw + unit_base(s, m);
    for (int32_t i = 1; i <= f; ++i) w[i] = static_cast<float>(w[i] + g * a[i]);
    // The threshold's input counts as 1, so it moves by g alone.
    float& threshold = dw[m * (s.NFEED + 1)];
    threshold = static_cast<float>(threshold + g);
  }
  return {};
}

void DMUPDT(RunState& s) {
  for (int32_t n = 1; n <= kDmWeights; ++n) {
    s.DMSYN[n] = static_cast<float>(static_cast<double>(s.DMSYN[n]) + s.DDMSYN[n]);
    s.DDMSYN[n] = 0.0f;
  }
}

DmHits DMHITS(const RunState& s, int32_t iseq, int32_t ipos) {
  DmHits h;
  for (int32_t m = 1; m <= kDmUnits; ++m) {
    const float v = s.dmval(iseq, ipos, m);
    if (v < 0.5f && s.DMACT[m] < 0.5f) ++h.low;
    if (v > 0.5f && s.DMACT[m] > 0.5f) ++h.high;
  }
  return h;
}

}  // namespace veldra
