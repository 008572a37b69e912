// Costs: the -ln of a probability, as every pass and table of the library
// stores it, and the two constants that bound it.
#pragma once

#include <cmath>

// A probability at or below this is treated as 0.
constexpr double kCostTiny = 9.86e-305;
// The cost of an impossible step; costs at or above it are never extended from.
constexpr double kCostImpossible = 1e300;

// -ln p, or kCostImpossible for p at or below kCostTiny. A NaN is no
// probability at all and costs kCostImpossible too (the passes rely on this:
// a column sum that is NaN ends a forward pass as impossible).
inline double CostOf(double p) { return p > kCostTiny ? -std::log(p) : kCostImpossible; }

// (1/K)^e by repeated multiplication (e >= 0, K >= 1): the value of a none
// context in a letter table of second order e-1. Every table uses this one
// product, so the bits agree wherever it is computed.
inline double InvPowK(int K, int e) {
  double r = 1;
  for (int i = 0; i < e; ++i) r *= 1.0 / K;
  return r;
}
