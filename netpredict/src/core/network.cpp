/*
 * Lays out the network from parameters that passed INPUT's checks, and fills its starting values.
 * NETSET derives the window step, the layer sizes, the offsets ICELL, the weight starts ISYN and
 * the byte-to-number tables LETIDX and CATIDX. RANSYN fills the weights with plus or minus SYNFAC.
 * fill_sigmoid tabulates the sigmoid in NTABLE steps up to CUTOFF.
 */
#include "core/network.h"

#include "core/coding.h"
#include "core/params.h"
#include "netshared/ran.h"

#include <cmath>
#include <cstdlib>

namespace veldra {

namespace {

// Builds an index table by byte: the last of repeated letters wins, and the
// bytes 0 and above 127 never get an index.
void index_letters(std::array<int32_t, kCharCodes>& table, const Alphabet& letters, int32_t n) {
  // Zero marks a byte that is no letter, because letters are numbered from 1.
  table.fill(0);
  for (int32_t i = 1; i <= n; ++i) {
    unsigned char c = letters[i];
    // For example, LETIN "ACA" with n = 3 gives table['A'] = 3 and table['C'] = 2.
    if (c >= 1 && c <= 127) table[c] = i;
  }
}

}  // namespace

Fault NETSET(RunState& s) {
  Params& p = s.p;
  s.ISKIP = 0;
  s.NBASE = 0;
  // The value is widened to 64 bits first, so the magnitude of the most negative int32 cannot
  // overflow.
  const int64_t magnitude = std::llabs(int64_t{p.IFULL});
  if (magnitude > 2) {
    // IFULL 3 gives NBASE 1, 4 gives 2 and any larger magnitude gives 0; IFULL then keeps only its
    // sign, as 3 or -3.
    s.NBASE = magnitude == 3 ? 1 : magnitude == 4 ? 2 : 0;
    p.IFULL = p.IFULL > 0 ? 3 : -3;
  }
  // A positive IFULL skips half a window: NWSIZE 71 gives ISKIP 35.
  if (p.IFULL > 0) s.ISKIP = p.NWSIZE / 2;

  s.NL = p.NLAYER;
  const Sizes z = derived_sizes(p);
  s.NCELL.fill(0);
  for (int32_t l = 1; l <= s.NL; ++l) s.NCELL[l] = static_cast<int32_t>(z.cells[l]);
  s.MOMENTUM_TERM = p.ALPHA > 0.0f ? 1 : -1;

  // The copy comes before CATIDX is built, so the category table then indexes the input letters.
  if (p.IPRIM > 0)
    for (int32_t i = 1; i <= p.NIALPH; ++i) p.LETOUT[i] = p.LETIN[i];
  index_letters(s.LETIDX, p.LETIN, p.NIALPH);
  index_letters(s.CATIDX, p.LETOUT, p.NOALPH);

  if (p.LCOMPO > 0)
    if (Fault f = COMPOS(s)) return f;

  s.ICELL.fill(0);
  // ICELL(l) counts the cells of every layer below l: layer sizes 1420, 100 and 3 give offsets 0,
  // 1420 and 1520.
  for (int32_t l = 2; l <= s.NL; ++l) s.ICELL[l] = s.ICELL[l - 1] + s.NCELL[l - 1];
  int32_t start = 0;
  for (int32_t l = 2; l <= s.NL; ++l) {
    const int32_t width = s.NCELL[l - 1] + 1;
    // Each cell of layer l owns NCELL(l-1) + 1 consecutive weights, the last being its threshold.
    // With 1420 input cells the width is 1421, so cell 2 of layer 2 starts at 1421 and layer 3
    // starts at 100 x 1421 = 142100.
    for (int32_t j = 1; j <= s.NCELL[l]; ++j) s.ISYN[l][j] = start + (j - 1) * width;
    start += s.NCELL[l] * width;
  }

  s.best_learn_sum = 0.0f;
  s.best_test_sum = 0.0f;
  return {};
}

void RANSYN(RunState& s) {
  int32_t seed = s.p.SYNAPS_SEED;
  const float w = s.p.SYNFAC;
  for (int32_t n = 1; n <= s.NSYN; ++n) s.SYNAPS[n] = RAN(seed) < 0.5f ? -w : w;
  if (s.p.IDIST > 0)
    for (int32_t n = 1; n <= kDmWeights; ++n) s.DMSYN[n] = RAN(seed) < 0.5f ? -w : w;
}

void fill_sigmoid(RunState& s) {
  const int32_t ntable = s.L.NTABLE;
  // The division is done in double and then rounded to float; the float is what the table uses.
  // CUTOFF 10 with NTABLE 10000 gives STEP 0.001.
  s.STEP = static_cast<float>(static_cast<double>(s.p.CUTOFF) / ntable);
  const double step = s.STEP;
  for (int32_t k = 1; k <= ntable; ++k) {
    // Index k holds the sigmoid at k x STEP, so entry 1 is one step above 0 and entry NTABLE
    // reaches CUTOFF. With STEP 0.001, k = 1000 gives about 0.731.
    const double e = static_cast<float>(std::exp(-(k * step)));
    s.SIGFCT[k] = static_cast<float>(1.0 / (1.0 + e));
  }
}

}  // namespace veldra
