#include "statistics.h"

#include <cmath>

namespace ormisk {

float pearson(const PearsonSums& s, double n) {
  float root = static_cast<float>(std::sqrt((s.t2 - s.t * s.t / n) * (s.o2 - s.o * s.o / n)));
  if (!(root >= 0.0001)) return 0.0f;
  return static_cast<float>((s.tx - s.t * s.o / n) / root);
}

bool COR(int32_t h1, int32_t h2, int32_t m1, int32_t m2, float& r) {
  double H1 = static_cast<float>(h1), H2 = static_cast<float>(h2);
  double M1 = static_cast<float>(m1), M2 = static_cast<float>(m2);
  double v = (H2 + M2) * (H2 + M1) * (H1 + M2) * (H1 + M1);
  if (v < 0.0) return false;
  if (v == 0.0) {
    r = 0.0f;
    return true;
  }
  float root = static_cast<float>(std::sqrt(v));
  r = static_cast<float>((H1 * H2 - M1 * M2) / root);
  return true;
}

void OneCellCounts::add(float target, float output, float theta) {
  if (target < theta) {
    ++low;
    if (output < theta) ++low_hits;
  } else if (target > theta) {
    ++high;
    if (output > theta) ++high_hits;
  }
}

namespace {
bool wins(const float* v, int32_t c)  // c = 1..3
{
  int32_t a = c % 3 + 1, b = (c + 1) % 3 + 1;
  return v[c - 1] > v[a - 1] && v[c - 1] > v[b - 1];
}
}  // namespace

int32_t target_class(const float* t) {
  for (int32_t c = 1; c <= 3; ++c)
    if (wins(t, c)) return c;
  return 0;
}

int32_t output_class(int32_t k, const float* o) {
  // Preference orders: target 1 -> 1, 2, else 3; target 2 -> 2, 1, else 3;
  // target 3 -> 3, 1, else 2.
  static const int32_t order[4][3] = {{0, 0, 0}, {1, 2, 3}, {2, 1, 3}, {3, 1, 2}};
  if (wins(o, order[k][0])) return order[k][0];
  if (wins(o, order[k][1])) return order[k][1];
  return order[k][2];
}

void ThreeCellCounts::add(const float* target, const float* output) {
  int32_t k = target_class(target);
  if (k == 0) return;
  ++N[k];
  ++K[k][output_class(k, output)];
}

}  // namespace ormisk
