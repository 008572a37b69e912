#include "netshared/ran.h"

float RAN(int32_t& iseed) {
  // The product is taken modulo 2^32 (unsigned, so no signed overflow) and then
  // folded into 0..2^31-1, which is what adding 2^31 to a negative value does.
  uint32_t k = (static_cast<uint32_t>(iseed) * 0xC839C457u) & 0x7FFFFFFFu;
  uint32_t t = k & 0x7FFFFF00u;
  // k + 1 wraps to -2^31 when k = 2^31 - 1, as two's complement arithmetic would.
  iseed = static_cast<int32_t>(k + 1u);
  return static_cast<float>(t) * 0x1p-31f;
}
