/*
 * Runs the plain learning loops over RunState and the training epoch that drives them. An epoch
 * builds and maybe shuffles the window list. It then codes each kept window into ACTIV, runs
 * FORWRD and DELTA, and on a flagged delta runs BPAS, which computes every DELVEC from SYNAPS
 * before change_layer writes into SYNAPS or DSYNAP. In batch mode UPDATE folds DSYNAP into SYNAPS
 * after each window. Each weight vector is 1-based at ISYN with its threshold at index below + 1.
 * While it stays usable, a SparsePath does the coding, forward pass, changes and update.
 */
#include "core/training.h"

#include "core/coding.h"
#include "core/distance_units.h"
#include "core/sparse_path.h"
#include "netshared/ran.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

namespace veldra {

// Example: with NIALPH 21 and ICOVER 3, cell 2 of layer 2 reads inputs 22..84, or only up to the
// last input cell when the layer below is shorter.
FanIn fan_in(const RunState& s, int32_t l, int32_t j) {
  const int32_t below = s.NCELL[l - 1];
  if (l != 2 || s.p.ICOVER <= 0) return {1, below};
  const int32_t na = s.p.NIALPH;
  // INPUT refuses fields that reach past the input layer; the bound keeps it so.
  return {(j - 1) * na + 1, std::min((j - 1 + s.p.ICOVER) * na, below)};
}

void forward_layer(RunState& s, const float* w, int32_t l) {
  const float* a = &s.ACTIV[s.ICELL[l - 1]];
  const int32_t below = s.NCELL[l - 1];
  const int32_t cells = s.NCELL[l];
  float* out = &s.ACTIV[s.ICELL[l]];
  const int32_t* isyn = s.ISYN[l].data();
  int32_t j = 1;
  // Cells are grouped only when the fan-in is full; with receptive fields this is skipped and the
  // one-cell loop runs from j = 1. Otherwise j ends past cells and that loop does nothing: with 6
  // cells the groups start at 1 and 5, and in the second group c2 and c3 repeat c0, whose extra
  // sums are dropped.
  if (l != 2 || s.p.ICOVER <= 0) {
    // Four cells side by side, each summing its own terms in input order; a
    // last group of fewer cells repeats its first cell in the empty places.
    for (; j <= cells; j += 4) {
      const float* c0 = w + isyn[j];
      const float* c1 = j + 1 <= cells ? w + isyn[j + 1] : c0;
      const float* c2 = j + 2 <= cells ? w + isyn[j + 2] : c0;
      const float* c3 = j + 3 <= cells ? w + isyn[j + 3] : c0;
      // Each cell has its own double accumulator and sees its terms in the same order as in the
      // one-cell loop, so grouping changes no bits.
      double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
      for (int32_t i = 1; i <= below; ++i) {
        const double ai = a[i];
        s0 += ai * c0[i];
        s1 += ai * c1[i];
        s2 += ai * c2[i];
        s3 += ai * c3[i];
      }
      out[j] = sigmoid(s, s0 + c0[below + 1]);
      if (j + 1 <= cells) out[j + 1] = sigmoid(s, s1 + c1[below + 1]);
      if (j + 2 <= cells) out[j + 2] = sigmoid(s, s2 + c2[below + 1]);
      if (j + 3 <= cells) out[j + 3] = sigmoid(s, s3 + c3[below + 1]);
    }
  }
  for (; j <= cells; ++j) {
    const float* cell = w + isyn[j];
    const FanIn f = fan_in(s, l, j);
    double sum = 0.0;
    for (int32_t i = f.first; i <= f.last; ++i) sum += static_cast<double>(a[i]) * cell[i];
    out[j] = sigmoid(s, sum + cell[below + 1]);
  }
}

void FORWRD(RunState& s, const float* w) {
  for (int32_t l = 2; l <= s.NL; ++l) forward_layer(s, w, l);
}

// Example: target 1 and activity 0.5 give e 0.5, den 0.75, d 0.6667; activity 0 gives e 1 and den
// 0, so d is 1.
int32_t DELTA(RunState& s, int32_t ipos) {
  int32_t flag = 0;
  const int32_t out = s.ICELL[s.NL];
  for (int32_t j = 1; j <= s.NCELL[s.NL]; ++j) {
    const double e = static_cast<double>(s.target(j, ipos)) - s.ACTIV[out + j];
    const double den = 1.0 - e * e;
    const double d = den == 0.0 ? e : e / den;
    s.DELVEC[out + j] = static_cast<float>(d);
    if (std::fabs(d) > s.p.BACKPROP_LIMIT) flag = 1;
  }
  return flag;
}

namespace {

// DELVEC := value x a x (1 - a) for the cells first+1..first+n.
void derivative(RunState& s, const float* value, int32_t first, int32_t n) {
  for (int32_t i = 1; i <= n; ++i) {
    const double a = s.ACTIV[first + i];
    s.DELVEC[first + i] = static_cast<float>(value[i] * a * (1.0 - a));
  }
}

}  // namespace

// The output cells' DELTA values are scaled in place. Each hidden layer's error sums are rebuilt
// from zero, because ERRSUM still holds the previous window's values.
void backward_deltas(RunState& s) {
  const int32_t nl = s.NL;
  derivative(s, &s.DELVEC[s.ICELL[nl]], s.ICELL[nl], s.NCELL[nl]);
  for (int32_t l = nl - 1; l >= 2; --l) {
    float* __restrict errsum = &s.ERRSUM[s.ICELL[l]];
    const float* above = &s.DELVEC[s.ICELL[l + 1]];
    for (int32_t i = 1; i <= s.NCELL[l]; ++i) errsum[i] = 0.0f;
    for (int32_t j = 1; j <= s.NCELL[l + 1]; ++j) {
      const double d = above[j];
      const float* __restrict w = &s.SYNAPS[s.ISYN[l + 1][j]];
      for (int32_t i = 1; i <= s.NCELL[l]; ++i) errsum[i] = static_cast<float>(errsum[i] + d * w[i]);
    }
    // DMGRAD runs after the sums and before the derivative, so the distance-matrix share at layer
    // NL - 1 is scaled by a(1 - a) along with the rest.
    if (l == nl - 1 && s.p.IDIST > 0) DMGRAD(s);
    derivative(s, errsum, s.ICELL[l], s.NCELL[l]);
  }
}

// g is formed in double from the float delta, and each weight, the threshold last, is rounded
// once.
void change_layer(RunState& s, float* w, int32_t l) {
  const float* a = &s.ACTIV[s.ICELL[l - 1]];
  const int32_t below = s.NCELL[l - 1];
  const double eta = s.p.ETA;
  for (int32_t j = 1; j <= s.NCELL[l]; ++j) {
    const double g = eta * s.DELVEC[s.ICELL[l] + j];
    float* cell = w + s.ISYN[l][j];
    const FanIn f = fan_in(s, l, j);
    for (int32_t i = f.first; i <= f.last; ++i) cell[i] = static_cast<float>(cell[i] + g * a[i]);
    cell[below + 1] = static_cast<float>(cell[below + 1] + g);
  }
}

Fault BPAS(RunState& s, float* w) {
  // The momentum check comes first, so a refused run leaves the weights and deltas untouched.
  if (s.MOMENTUM_TERM > 0) return {Fault::Kind::momentum};
  // Every delta comes before any change. backward_deltas reads SYNAPS, which change_layer writes
  // when IEUP < 0, so interleaving them would feed changed weights into the lower deltas.
  backward_deltas(s);
  for (int32_t l = s.NL; l >= 2; --l) change_layer(s, w, l);
  return {};
}

void UPDATE(RunState& s) {
  for (int32_t n = 1; n <= s.NSYN; ++n) {
    s.SYNAPS[n] = static_cast<float>(static_cast<double>(s.SYNAPS[n]) + s.DSYNAP[n]);
    // DSYNAP is cleared so the next window's changes start from zero.
    s.DSYNAP[n] = 0.0f;
  }
}

// Example: LCODES 10 and ISKIP 3 list positions 4..7 of that sequence.
void build_window_list(RunState& s, int32_t first, int32_t last) {
  const Params& p = s.p;
  s.NWIN = 0;
  for (int32_t sq = first; sq <= last; ++sq)
    for (int32_t pos = s.ISKIP + 1; pos <= s.LCODES[sq] - s.ISKIP; ++pos)
      if (s.seqout(sq, pos) != '-') {
        ++s.NWIN;
        s.WINSEQ[s.NWIN] = sq;
        s.WINPOS[s.NWIN] = pos;
      }
  // Each rebuild restarts the draws, so the shuffle and ICETA draws that follow start from the
  // same seed.
  s.sampling_seed = 1977733;
  // The frequencies are shares of the list, whose length can be 0.
  std::vector<double> freq(static_cast<std::size_t>(p.NOALPH) + 1, 0.0);
  double m = 10.0;
  for (int32_t k = 1; k <= p.NOALPH; ++k) {
    // Example: shares 0.5 and 0.25 give m 0.25, so ACCEPT is 0.5 and 1 and the rarest category
    // gets 1. A category with no window makes m 0 and so every ACCEPT 0.
    if (s.NWIN > 0) freq[k] = static_cast<double>(s.cattot(k, 1)) / s.NWIN;
    if (freq[k] < m) m = freq[k];
  }
  for (int32_t k = 1; k <= p.NOALPH; ++k) s.ACCEPT[k] = freq[k] != 0.0 ? static_cast<float>(m / freq[k]) : 0.0f;
}

void shuffle_windows(RunState& s) {
  for (int32_t i = s.NWIN; i >= 1; --i) {
    const float r = RAN(s.sampling_seed);
    // i x r is exact in double, so j is the truncation of the true product.
    const int32_t j = static_cast<int32_t>(static_cast<double>(i) * r);
    std::swap(s.WINSEQ[i], s.WINSEQ[j + 1]);
    std::swap(s.WINPOS[i], s.WINPOS[j + 1]);
  }
}

Arithmetic arithmetic_for(const RunState& s) {
  const Params& p = s.p;
  const bool sparse = !s.plain_arithmetic && p.LENPAT <= 0 && p.ICOVER <= 0 && p.OFFNUM == 0.0f;
  return sparse ? Arithmetic::sparse : Arithmetic::plain;
}

Fault train_epoch(RunState& s, int32_t& iseq, int32_t irand) {
  const Params& p = s.p;
  const int32_t first = p.MODE < 0 ? iseq : 1;
  const int32_t last = p.MODE < 0 ? iseq : p.LEARNC;
  // The comparison is widened so stored_epochs + 2 cannot overflow.
  if (int64_t{s.ILEARN} < int64_t{s.stored_epochs} + 2) build_window_list(s, first, last);
  if (irand > 0) shuffle_windows(s);

  // The SparsePath is held in an optional so its destructor writes the layer-2 copies back when
  // the epoch returns, including on the early fault returns.
  std::optional<SparsePath> sparse;
  if (arithmetic_for(s) == Arithmetic::sparse) sparse.emplace(s);
  const int64_t step = std::llabs(int64_t{p.IFULL});
  // With IEUP 0 no changes are made at all, because the BPAS call below needs IEUP != 0.
  float* const changes = p.IEUP < 0 ? s.SYNAPS.data() : s.DSYNAP.data();
  float* const dm_changes = p.IEUP < 0 ? s.DMSYN.data() : s.DDMSYN.data();

  for (int32_t w = 1; w <= s.NWIN; ++w) {
    iseq = s.WINSEQ[w];
    const int32_t pos = s.WINPOS[w];
    const unsigned char c = s.seqout(iseq, pos);
    const int32_t k = s.CATIDX[c];
    // With step 3, only positions whose remainder matches NBASE are presented. Step 0 skips every
    // window rather than dividing by zero.
    if (step == 0 || pos % step != s.NBASE) continue;
    if (c == '-') continue;
    if (p.ICETA > 0) {
      // One draw is made for every window that gets this far, even one with no category, so the
      // seed advances the same way whatever k is.
      const float r = RAN(s.sampling_seed);
      if (k == 0 || r > s.ACCEPT[k]) continue;
    }
    // Usability is asked again for each window: a sparse bpas can give up mid-epoch, and the plain
    // coding then takes over.
    const bool fast = sparse && sparse->usable();
    if (Fault f = fast ? sparse->code(iseq, pos) : code_window(s, iseq, pos)) return f;

    // A window with no category is still coded but never presented, and its batch update below
    // still runs.
    const int32_t presentations = k == 0 ? 0 : p.IRPEAT[k];
    for (int32_t rep = 1; rep <= presentations; ++rep) {
      const bool quick = sparse && sparse->usable();
      if (quick)
        sparse->forward();
      else
        FORWRD(s, s.SYNAPS.data());
      const int32_t f1 = DELTA(s, pos);
      int32_t f2 = 0;
      if (p.IDIST > 0) {
        DMPROP(s, s.DMSYN.data());
        f2 = DELTDM(s, iseq, pos);
      }
      // No change is made unless some delta went past BACKPROP_LIMIT or a distance-matrix delta
      // flagged.
      if ((f1 == 1 || f2 == 1) && p.IEUP != 0) {
        if (Fault f = quick ? sparse->bpas(changes) : BPAS(s, changes)) return f;
        if (p.IDIST > 0)
          if (Fault f = DMBPAS(s, dm_changes)) return f;
      }
    }
    if (p.IEUP > 0) {
      if (sparse && sparse->usable())
        sparse->update();
      else
        UPDATE(s);
      if (p.IDIST > 0) DMUPDT(s);
    }
  }
  return {};
}

}  // namespace veldra
