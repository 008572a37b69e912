/*
 * Keeps the network arithmetic over the shared RunState, whose network arrays count from 1 with
 * entry 0 unused. NETSET lays the cells of all layers end to end in ACTIV and each cell's weight
 * row end to end in SYNAPS, and the other routines find them through ICELL and ISYN. For each
 * example TRAIN calls load_example, then FORWRD through the sigmoid table that fill_tables builds,
 * then DELTA. When DELTA flags a term above BACKPROP_LIMIT, BPAS either changes SYNAPS at once or
 * collects changes in DSYNAP for UPDATE. RANSEQ orders the examples, and set_acceptance's bin
 * shares thin them.
 */
#include "network.h"

#include "netshared/ran.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace ormisk {

void allocate_examples(RunState& s) {
  const Params& p = s.p;
  s.nexamples = p.LEARNC + p.TESTC;
  // RCODEW writes every coded letter position, also beyond NIN.
  s.in_stride = std::max({p.NIN, NALPHA * std::max(p.USE_SEQUENCE_INPUT, 0), 1});
  // At least 1, so extgt(ex)[0] exists even with NOUT 0; the sequence read and the bin sampling
  // use it as the first target.
  s.tgt_stride = std::max(p.NOUT, 1);
  size_t n = static_cast<size_t>(s.nexamples);
  s.EXIN.assign(n * s.in_stride, 0.0f);
  s.EXTGT.assign(n * s.tgt_stride, 0.0f);
  s.SEQIN.assign(n * NLETTERS, '\0');
}

void NETSET(RunState& s) {
  const Params& p = s.p;
  s.NCELL = {0, p.NIN, p.NH1, p.NH2, 0};
  // Two layers without hidden cells, three with NH1 only, four with both; the output count then
  // goes into the slot after the last hidden layer.
  s.NLAYER = p.NH1 == 0 && p.NH2 == 0 ? 2 : p.NH2 == 0 ? 3 : 4;
  s.NCELL[s.NLAYER] = p.NOUT;
  s.NTOT = p.NIN + p.NH1 + p.NH2 + p.NOUT;
  s.NSYN = p.NH1 * (p.NIN + 1) + p.NH2 * (p.NH1 + 1) + p.NOUT * (s.NCELL[s.NLAYER - 1] + 1);
  // ICELL(l) is the offset before layer l in ACTIV, so cell j of layer l is ACTIV(ICELL(l)+j) and
  // the inputs are ACTIV(1..NIN).
  s.ICELL[1] = 0;
  for (int l = 2; l <= s.NLAYER; ++l) s.ICELL[l] = s.ICELL[l - 1] + s.NCELL[l - 1];
  int32_t start = 0;
  // Each cell owns a row of NCELL(l-1) weights followed by its threshold, placed after ISYN(l)(j).
  // For example, NIN 3, NH1 2 and NOUT 1 put the rows at 0, 4 and 8, ending at NSYN 11.
  for (int l = 2; l <= s.NLAYER; ++l) {
    int32_t width = s.NCELL[l - 1] + 1;
    s.ISYN[l].assign(s.NCELL[l] + 1, 0);
    for (int j = 1; j <= s.NCELL[l]; ++j) s.ISYN[l][j] = start + (j - 1) * width;
    start += s.NCELL[l] * width;
  }
  s.SYNAPS.assign(s.NSYN + 1, 0.0f);
  s.DSYNAP.assign(s.NSYN + 1, 0.0f);
  s.ACTIV.assign(s.NTOT + 1, 0.0f);
  s.DELVEC.assign(s.NTOT + 1, 0.0f);
  s.ERRSUM.assign(s.NTOT + 1, 0.0f);
  s.TARGET.assign(p.NOUT + 1, 0.0f);
  s.EXORD.assign(p.LEARNC + 1, 0);
}

// The seed is fixed, so each call draws the same signs, and every entry becomes +SYNFAC or
// -SYNFAC. The two senses give opposite signs except for a draw of exactly 0.5, which gives
// +SYNFAC in both.
void random_weights(RunState& s, bool positive_sense) {
  int32_t seed = 999876429;
  std::fill(s.DSYNAP.begin(), s.DSYNAP.end(), 0.0f);
  const float w = s.p.SYNFAC;
  for (int32_t i = 1; i <= s.NSYN; ++i) {
    float r = RAN(seed);
    bool negative = positive_sense ? r < 0.5f : r > 0.5f;
    s.SYNAPS[i] = negative ? -w : w;
  }
}

void fill_tables(RunState& s) {
  // SIGFCT(i) holds the sigmoid at i*STEP, covering 0..CUTOFF, while LINFCT(i) is 0.5 + i/20000
  // and does not depend on CUTOFF.
  s.STEP = static_cast<float>(static_cast<double>(s.p.CUTOFF) / NTABLE);
  s.SIGFCT.assign(NTABLE + 1, 0.0f);
  s.LINFCT.assign(NTABLE + 1, 0.0f);
  for (int32_t i = 1; i <= NTABLE; ++i) {
    double x = i * static_cast<double>(s.STEP);
    s.SIGFCT[i] = static_cast<float>(1.0 / (1.0 + std::exp(-x)));
    s.LINFCT[i] = static_cast<float>(i / 20000.0 + 0.5);
  }
}

int32_t table_index(double net, float step) {
  // The quotient is at least 1, so entry 0 is never used. For example, STEP 0.001 and net -0.0025
  // give 3.5, which is truncated to 3.
  double q = std::fabs(net) / static_cast<double>(step) + 1.0;
  // Compared before the conversion: a huge or undefined quotient takes the last entry.
  if (!(q < NTABLE)) return NTABLE;
  return static_cast<int32_t>(q);
}

void load_example(RunState& s, int32_t ex) {
  const float* in = s.exin(ex);
  std::copy(in, in + s.p.NIN, s.ACTIV.begin() + 1);
  const float* tgt = s.extgt(ex);
  std::copy(tgt, tgt + s.p.NOUT, s.TARGET.begin() + 1);
}

namespace {

float activity(const RunState& s, double net) {
  float v = s.SIGFCT[table_index(net, s.STEP)];
  // A negative input uses sigmoid(-x) = 1 - sigmoid(x); a net of exactly 0 gets 1 - SIGFCT(1),
  // just under 0.5.
  return net > 0.0 ? v : static_cast<float>(1.0 - v);
}

}  // namespace

void FORWRD(RunState& s) {
  for (int l = 2; l <= s.NLAYER; ++l) {
    const int32_t nbelow = s.NCELL[l - 1];
    const int32_t ncells = s.NCELL[l];
    if (ncells == 0) continue;
    const int32_t width = nbelow + 1;  // the weights of consecutive cells lie one row apart
    const float* below = s.ACTIV.data() + (s.ICELL[l - 1] + 1);
    float* act = s.ACTIV.data() + (s.ICELL[l]);
    const float* w0 = s.SYNAPS.data() + (s.ISYN[l][1] + 1);
    int32_t j = 1;
    // Four cells at a time: each sum still runs over its inputs in order, so the
    // results are those of one cell at a time, but the four chains of additions
    // overlap instead of waiting on each other.
    for (; j + 3 <= ncells; j += 4) {
      const float* w = w0 + static_cast<std::ptrdiff_t>(j - 1) * width;
      double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
      for (int32_t k = 0; k < nbelow; ++k) {
        const double a = below[k];
        s0 += a * w[k];
        s1 += a * w[k + width];
        s2 += a * w[k + 2 * width];
        s3 += a * w[k + 3 * width];
      }
      // Thresholds are added after the weights here and in the single-cell loop, so both paths sum
      // in the same order.
      s0 += w[nbelow];
      s1 += w[nbelow + width];
      s2 += w[nbelow + 2 * width];
      s3 += w[nbelow + 3 * width];
      act[j] = activity(s, s0);
      act[j + 1] = activity(s, s1);
      act[j + 2] = activity(s, s2);
      act[j + 3] = activity(s, s3);
    }
    for (; j <= ncells; ++j) {
      const float* w = w0 + static_cast<std::ptrdiff_t>(j - 1) * width;
      double sum = 0.0;
      for (int32_t k = 0; k < nbelow; ++k) sum += static_cast<double>(below[k]) * w[k];
      sum += w[nbelow];
      act[j] = activity(s, sum);
    }
  }
}

// Output cells are the last NOUT of ACTIV. The term is e, target minus output, or with LOGERR > 0
// it is e/(1 - e*e), so 0.5 gives 0.667, and an e of exactly ±1 keeps e.
int32_t DELTA(RunState& s) {
  int32_t flag = 0;
  const int32_t first = s.NTOT - s.p.NOUT;
  for (int32_t i = 1; i <= s.p.NOUT; ++i) {
    double e = static_cast<double>(s.TARGET[i]) - s.ACTIV[first + i];
    double term = e;
    if (s.p.LOGERR > 0) {
      double div = 1.0 - e * e;
      term = e / (div == 0.0 ? 1.0 : div);
    }
    s.DELVEC[first + i] = static_cast<float>(term);
    if (std::fabs(term) > s.p.BACKPROP_LIMIT) flag = 1;
  }
  return flag;
}

namespace {

// Changes the weights and thresholds of layer l in W by ETA * d * activity below.
void adjust_layer(RunState& s, int l, std::vector<float>& W) {
  const double eta = s.p.ETA;
  const int32_t nbelow = s.NCELL[l - 1];
  const float* below = s.ACTIV.data() + (s.ICELL[l - 1] + 1);
  for (int32_t j = 1; j <= s.NCELL[l]; ++j) {
    const double ed = eta * s.DELVEC[s.ICELL[l] + j];
    float* w = W.data() + (s.ISYN[l][j] + 1);
    for (int32_t k = 0; k < nbelow; ++k) w[k] = static_cast<float>(w[k] + ed * below[k]);
    // The threshold's input counts as 1, so it moves by ed alone.
    w[nbelow] = static_cast<float>(w[nbelow] + ed);
  }
}

}  // namespace

void BPAS(RunState& s, std::vector<float>& W) {
  const int L = s.NLAYER;
  for (int32_t i = 1; i <= s.NCELL[L]; ++i) {
    int32_t c = s.ICELL[L] + i;
    double a = s.ACTIV[c];
    // The sigmoid slope a(1-a) scales the output terms; for example, a 0.8 and a term of 0.1 give
    // 0.016.
    s.DELVEC[c] = static_cast<float>(s.DELVEC[c] * a * (1.0 - a));
  }
  adjust_layer(s, L, W);
  for (int l = L - 1; l >= 2; --l) {
    // Error sums always read SYNAPS as it stands, changes to the layer above included.
    for (int32_t j = 1; j <= s.NCELL[l]; ++j) {
      double sum = 0.0;
      // The weight from cell j up to cell m is entry j of m's row.
      for (int32_t m = 1; m <= s.NCELL[l + 1]; ++m)
        sum += static_cast<double>(s.DELVEC[s.ICELL[l + 1] + m]) * s.SYNAPS[s.ISYN[l + 1][m] + j];
      s.ERRSUM[s.ICELL[l] + j] = static_cast<float>(sum);
    }
    for (int32_t j = 1; j <= s.NCELL[l]; ++j) {
      int32_t c = s.ICELL[l] + j;
      double a = s.ACTIV[c];
      s.DELVEC[c] = static_cast<float>(s.ERRSUM[c] * a * (1.0 - a));
    }
    adjust_layer(s, l, W);
  }
}

// Adds the collected changes in double and clears DSYNAP, so each change is applied once.
void UPDATE(RunState& s) {
  for (int32_t i = 1; i <= s.NSYN; ++i) {
    s.SYNAPS[i] = static_cast<float>(static_cast<double>(s.SYNAPS[i]) + s.DSYNAP[i]);
    s.DSYNAP[i] = 0.0f;
  }
}

void RANSEQ(RunState& s, int32_t iway) {
  // The order seed restarts on the first epoch, so every run shuffles the same way.
  if (s.ILEARN <= 1) s.order_seed = 19999833;
  const int32_t n = s.p.LEARNC;
  if (iway > 0) {
    // Backward swaps keep j in 1..i while 0 <= r < 1. They permute the current EXORD, so each
    // epoch reshuffles the previous order, which must already be a permutation; iway <= 0 resets
    // it to 1..LEARNC.
    for (int32_t i = n; i >= 1; --i) {
      double r = RAN(s.order_seed);
      int32_t j = 1 + static_cast<int32_t>(i * r);
      std::swap(s.EXORD[i], s.EXORD[j]);
    }
  } else {
    for (int32_t i = 1; i <= n; ++i) s.EXORD[i] = i;
  }
}

// Bins of width 1/nbin over the first target, clamped to 1..nbin. For example, with nbin 10, t
// 0.37 gives 4, t 1.0 gives 10, t -0.2 gives 1 and NaN gives nbin.
int32_t target_bin(int32_t nbin, float t) {
  double b = nbin * static_cast<double>(t) + 1.0;
  if (!(b < nbin)) return nbin;
  if (b < 1.0) return 1;
  return static_cast<int32_t>(b);
}

// A bin's acceptance is the smallest nonzero share divided by its own share, so the rarest bin
// gets 1. For example, shares of 0.1, 0.4 and 0.5 give 1, 0.25 and 0.2, and empty bins stay 0.
void set_acceptance(RunState& s) {
  const int32_t nbin = s.p.NBIN;
  std::fill(s.ACCEPT.begin(), s.ACCEPT.end(), 0.0f);
  for (int32_t ex = 1; ex <= s.p.LEARNC; ++ex) {
    int32_t b = target_bin(nbin, s.extgt(ex)[0]);
    s.ACCEPT[b] = static_cast<float>(s.ACCEPT[b] + 1.0);
  }
  for (int32_t b = 1; b <= nbin; ++b) s.ACCEPT[b] = static_cast<float>(static_cast<double>(s.ACCEPT[b]) / s.p.LEARNC);
  // The smallest share of the bins that hold examples: an empty bin must not
  // make every acceptance 0 and so stop all learning.
  float m = 10.0f;
  for (int32_t b = 1; b <= nbin; ++b)
    if (s.ACCEPT[b] != 0.0f && s.ACCEPT[b] < m) m = s.ACCEPT[b];
  for (int32_t b = 1; b <= nbin; ++b)
    if (s.ACCEPT[b] != 0.0f) s.ACCEPT[b] = static_cast<float>(static_cast<double>(m) / s.ACCEPT[b]);
}

void TRAIN(RunState& s, int32_t iway) {
  const Params& p = s.p;
  // Seeds are reset and acceptances computed only on the first epoch; later epochs reuse them.
  if (s.ILEARN <= 1) {
    s.sampling_seed = 1977733;
    if (p.ICETA > 0) set_acceptance(s);
  }
  RANSEQ(s, iway);
  for (int32_t n = 1; n <= p.LEARNC; ++n) {
    const int32_t ex = s.EXORD[n];
    load_example(s, ex);
    const float accept = p.ICETA > 0 ? s.ACCEPT[target_bin(p.NBIN, s.extgt(ex)[0])] : 0.0f;
    for (int32_t rep = 0; rep < p.IRPEAT; ++rep) {
      // Each repetition takes its own draw, and a draw above the bin's acceptance skips it, so
      // examples of crowded bins train less often.
      if (p.ICETA > 0 && RAN(s.sampling_seed) > accept) continue;
      FORWRD(s);
      if (DELTA(s) == 1) {
        // EPOCH_UPDATE < 0 changes SYNAPS at once, > 0 collects the changes in DSYNAP, and 0
        // changes no weights.
        if (p.EPOCH_UPDATE < 0)
          BPAS(s, s.SYNAPS);
        else if (p.EPOCH_UPDATE > 0)
          BPAS(s, s.DSYNAP);
      }
    }
    // Collected changes are applied after each example, so all repetitions of one example are
    // computed against the same weights.
    if (p.EPOCH_UPDATE > 0) UPDATE(s);
  }
}

}  // namespace ormisk
