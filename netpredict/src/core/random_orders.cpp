/*
 * Draws the random orders of a run from RAN. order_sequences keeps its seed in the run state, so
 * later epochs continue the stream. RANWIN uses a seed its caller owns.
 */
#include "core/random_orders.h"

#include "netshared/ran.h"

#include <algorithm>
#include <array>
#include <vector>

namespace veldra {

bool order_sequences(RunState& s, int32_t iway) {
  if (iway == 0) return false;
  // The restart makes the order drawn in the first epoch the same in every run.
  if (s.ILEARN <= 1) s.order_seed = kOrderSeed;
  const int32_t n = s.p.LEARNC;
  if (iway < 0) {
    for (int32_t j = 1; j <= n; ++j) s.SEQORD[j] = j;
    return true;
  }
  std::vector<bool> used(static_cast<std::size_t>(std::max(n, 0)) + 1, false);
  for (int32_t j = 1; j <= n; ++j) {
    int32_t a;
    do {
      // The product is exact in double, so it never rounds up onto n + 1.
      a = static_cast<int32_t>(static_cast<double>(RAN(s.order_seed)) * (n + 1));
    } while (a < 1 || a > n || used[a]);
    s.SEQORD[j] = a;
    used[a] = true;
  }
  return true;
}

void RANWIN(RunState& s, int32_t& seed) {
  constexpr std::array<float, 6> bound{0.0f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f};  // bound[1..5]
  const int32_t letters = std::min(s.p.NIALPH, 4);
  for (int32_t pos = 1; pos <= s.p.NWSIZE; ++pos) {
    const float r = RAN(seed);
    for (int32_t i = 1; i <= letters; ++i)
      if (bound[i] <= r && r <= bound[i + 1]) s.SEQIN[pos] = s.p.LETIN[i];
  }
}

}  // namespace veldra
