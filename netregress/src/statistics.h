#pragma once
// Correlation arithmetic of TEST: Pearson sums, class coefficients and the
// class rules for one and three output cells.
#include <array>
#include <cstdint>

namespace ormisk {

// The five sums PEARSN keeps per output cell, carried in double.
struct PearsonSums {
  double tx = 0, t = 0, t2 = 0, o = 0, o2 = 0;
  void add(float target, float output) {
    double td = target, od = output;
    tx += td * od;
    t += td;
    t2 += td * td;
    o += od;
    o2 += od * od;
  }
};

// The coefficient over n examples; 0 when the root is below 0.0001 or undefined.
float pearson(const PearsonSums& s, double n);

// COR: false when the product under the root is negative (the caller stops).
bool COR(int32_t h1, int32_t h2, int32_t m1, int32_t m2, float& r);

// Counts of one output cell against the threshold ONNUM.
struct OneCellCounts {
  int32_t low = 0, high = 0, low_hits = 0, high_hits = 0;
  void add(float target, float output, float theta);
};

// Counts of three output cells: N[k] examples of target class k, K[t][o] examples
// of target class t assigned output class o (indexes 1..3).
struct ThreeCellCounts {
  std::array<int32_t, 4> N{};
  std::array<std::array<int32_t, 4>, 4> K{};
  void add(const float* target, const float* output);  // target[0..2], output[0..2]
};

// Target class of three values: the cell strictly above both others, else 0.
int32_t target_class(const float* t);
// Output class for target class k, in that class's order of preference.
int32_t output_class(int32_t k, const float* o);

}  // namespace ormisk
