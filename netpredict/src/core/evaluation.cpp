/*
 * Scores test windows against their targets and turns the scores into per-category correlations.
 * evaluate_window calls CONTRL for the category, then adds to a SequenceTallies, which the caller
 * folds into a PassTallies with add once the sequence ends; minus takes a test part from a pass
 * and a snapshot. COR needs CATTOT from CATSUM besides the correct and assigned tallies, and
 * raise_best keeps the best coefficient sum.
 */
#include "core/evaluation.h"

#include "core/distance_units.h"

#include <cmath>

namespace veldra {

namespace {

// Output cell k, counted from the output layer's start ICELL(NL).
float activity(const RunState& s, int32_t k) { return s.ACTIV[s.ICELL[s.NL] + k]; }

// x + term, rounded as the float tally it is stored in.
void add_to(float& tally, double term) { tally = static_cast<float>(tally + term); }

}  // namespace

Fault CONTRL(const RunState& s, int32_t icode, int32_t ipos, Assignment& a) {
  const Params& p = s.p;
  // Cleared first, so no value from an earlier window survives any branch.
  a = {};
  const unsigned char observed = s.seqout(icode, ipos);
  switch (p.MEVAL) {
  case 1: {
    if (p.IPRIM > 0 && s.seqin(icode, ipos) == 'X') {
      a.hit = 1;
      return {};
    }
    float best = -1000.0f;
    for (int32_t k = 1; k <= p.NOALPH; ++k) {
      if (observed == p.LETOUT[k]) a.out = k;
      // The strict > keeps the lowest index on a tie, and best starting at -1000 lets any activity
      // above that win.
      if (activity(s, k) > best) {
        best = activity(s, k);
        a.champ = k;
      }
    }
    a.hit = a.out == a.champ ? 1 : 0;
    break;
  }
  case 2:
    a.champ = activity(s, 1) > p.EVAL ? 1 : 2;
    a.hit = observed == p.LETOUT[a.champ] ? 1 : 0;
    // out is set to champ (1 or 2), not to the observed letter's category, so MEVAL 2 never
    // reaches the identification fault.
    a.out = a.champ;
    break;
  case 3: {
    bool within = true;
    for (int32_t k = 1; k <= p.NOALPH; ++k) {
      if (observed == p.LETOUT[k]) a.out = k;
      const double diff = static_cast<double>(activity(s, k)) - s.target(k, ipos);
      // Written as !(... < EVAL) so that a NaN difference also counts as outside the band.
      if (!(std::fabs(diff) < p.EVAL)) within = false;
    }
    if (within) {
      a.hit = 1;
      a.champ = s.target(1, ipos) == p.SATMIN ? 2 : 1;
    }
    break;
  }
  default: return {Fault::Kind::bad_method};
  }
  if (a.champ == 0 || a.out == 0) {
    Fault f{Fault::Kind::identification, icode, ipos, observed};
    f.champ = a.champ;
    f.out = a.out;
    return f;
  }
  return {};
}

SequenceTallies::SequenceTallies(const RunState& s) : correct(static_cast<std::size_t>(s.L.MNOA) + 1, 0.0f) {}

void SequenceTallies::clear() {
  windows = error = deviation = dm_error = 0.0f;
  hits = dm_all = dm_low = dm_high = 0;
  std::fill(correct.begin(), correct.end(), 0.0f);
}

PassTallies::PassTallies(const RunState& s)
    : correct(static_cast<std::size_t>(s.L.MNOA) + 1, 0.0f), assigned(correct.size(), 0.0f) {}

// dm_hits and assigned are not summed here; the windows add to them directly.
void PassTallies::add(const SequenceTallies& t) {
  windows += t.windows;
  error += t.error;
  hits += static_cast<float>(t.hits);
  deviation += t.deviation;
  dm_error += t.dm_error;
  dm_low += t.dm_low;
  dm_high += t.dm_high;
  for (std::size_t k = 1; k < correct.size(); ++k) correct[k] += t.correct[k];
}

PassTallies PassTallies::minus(const PassTallies& t) const {
  PassTallies d = *this;
  d.windows -= t.windows;
  d.error -= t.error;
  d.hits -= t.hits;
  d.deviation -= t.deviation;
  d.dm_error -= t.dm_error;
  d.dm_hits -= t.dm_hits;
  d.dm_low -= t.dm_low;
  d.dm_high -= t.dm_high;
  for (std::size_t k = 1; k < correct.size(); ++k) {
    d.correct[k] -= t.correct[k];
    d.assigned[k] -= t.assigned[k];
  }
  return d;
}

Fault evaluate_window(RunState& s, int32_t icode, int32_t ipos, SequenceTallies& seq, PassTallies& pass,
                      Assignment& a) {
  const Params& p = s.p;
  const unsigned char observed = s.seqout(icode, ipos);

  double squares = 0.0;
  for (int32_t k = 1; k <= p.NOALPH; ++k) {
    const double e = static_cast<double>(s.target(k, ipos)) - activity(s, k);
    squares += e * e;
  }
  // The double sum is rounded once per window into the float tally.
  add_to(seq.error, squares);
  if (p.IDIST > 0) {
    double dm = 0.0;
    for (int32_t m = 1; m <= kDmUnits; ++m) {
      const double e = static_cast<double>(s.dmval(icode, ipos, m)) - s.DMACT[m];
      dm += e * e;
    }
    add_to(seq.dm_error, dm);
  }
  if (p.FIRST_LETTER_DEVIATION > 0 && observed == p.LETOUT[1])
    add_to(seq.deviation, std::fabs(static_cast<double>(activity(s, 1)) - p.SATMAX));

  if (Fault f = CONTRL(s, icode, ipos, a)) return f;

  DmHits dm;
  if (p.IDIST > 0) dm = DMHITS(s, icode, ipos);
  // An IPRIM 'X' hit has no category: it counts in hits but in no correct or assigned tally.
  if (a.champ != 0) {
    if (a.hit == 1 && p.LETOUT[a.champ] == observed) seq.correct[a.champ] += 1.0f;
    pass.assigned[a.champ] += 1.0f;
  }
  seq.hits += a.hit;
  if (p.IDIST > 0) {
    pass.dm_hits += static_cast<float>(dm.low + dm.high);
    seq.dm_all += dm.low + dm.high;
    seq.dm_low += dm.low;
    seq.dm_high += dm.high;
  }
  if (p.SINGLE_WINDOW_OUTPUT_ACTIVITIES > 0)
    for (int32_t k = 1; k <= p.NOALPH; ++k) s.outact(k, ipos) = activity(s, k);
  // Below MODE 1 the per-position strings stay untouched.
  if (p.MODE <= 0) return {};

  if (p.SINGLE_CODE_SEQUENCE_OUTPUT > 0 || p.WRITE_CATEGORY_ASSIGNMENTS_ON_FILE > 0 ||
      p.SINGLE_WINDOW_OUTPUT_ACTIVITIES > 0) {
    s.PRDLET[ipos] = a.champ != 0 ? static_cast<char>(p.LETOUT[a.champ]) : 'X';
    if (a.hit == 1 && p.LOCALIZATION_OF_MATCH > 0) s.MATLET[ipos] = '*';
    if (p.IDIST > 0 && p.DISTANCE_MATRIX_OUTPUT > 0)
      for (int32_t m = 1; m <= kDmUnits; ++m) s.DMLET[2 * (ipos - 1) + m] = s.DMACT[m] > 0.5f ? '1' : '0';
    if (p.LOCALIZATION_OF_QUALITY > 0) {
      char digit = ' ';
      if (a.champ != 0) {
        // 9.9999 is a float; its product with a float is exact in double.
        const double x = static_cast<double>(9.9999f) * activity(s, a.champ);
        // Clamps to 1..10: activity 0.55 gives x about 5.4999 and k 6, activity 1 gives 9.9999 and
        // k 10, and a negative or NaN x gives 1.
        int32_t k = x >= 0.0 && x < 10.0 ? 1 + static_cast<int32_t>(x) : (x >= 10.0 ? 10 : 1);
        digit = s.QDIGIT[k];
      }
      s.QUALET[ipos] = digit;
    }
  }
  return {};
}

Fault COR(const RunState& s, int32_t kind, const std::vector<float>& correct, const std::vector<float>& assigned,
          std::vector<float>& coefficients) {
  const Params& p = s.p;
  // Reset to zeros, so a category whose D is 0 keeps 0.
  coefficients.assign(static_cast<std::size_t>(s.L.MNOA) + 1, 0.0f);
  for (int32_t k = 1; k <= p.NOALPH; ++k) {
    // Checked inside the loop, so with NOALPH 0 a bad kind returns no fault.
    if (kind != 1 && kind != 2) {
      Fault f{Fault::Kind::correlation_kind};
      f.champ = kind;
      return f;
    }
    int64_t others = 0;
    for (int32_t j = 1; j <= p.NOALPH; ++j)
      if (j != k) others += s.cattot(j, kind);
    const float tp = correct[k];
    const float fp = static_cast<float>(static_cast<double>(assigned[k]) - tp);
    const float fn = static_cast<float>(static_cast<double>(s.cattot(k, kind)) - tp);
    // For example CATTOT 40 for this category and 60 for the others, with correct 30 and assigned
    // 35: TP 30, FP 5, FN 10, TN 55, D = 65 x 60 x 40 x 35 = 5,460,000, and (1650 - 50) / 2336.66
    // gives about 0.685.
    const float tn = static_cast<float>(static_cast<double>(others) - fp);
    using X = long double;
    const X d = (X{tn} + fn) * (X{tn} + fp) * (X{tp} + fn) * (X{tp} + fp);
    if (d < 0) return {Fault::Kind::correlation};
    if (d == 0) continue;
    const float root = static_cast<float>(std::sqrt(d));
    const double numerator = static_cast<double>(tp) * tn - static_cast<double>(fp) * fn;
    coefficients[k] = static_cast<float>(numerator / root);
  }
  return {};
}

unsigned char WINNER(const RunState& s, int32_t iwin, int32_t champ1, float act1, int32_t champ2, float act2) {
  const Params& p = s.p;
  // Any iwin other than 2 takes the agreement path.
  if (iwin == 2) return champ1 == 1 || champ2 == 1 ? p.LETOUT[1] : p.LETOUT[p.NOALPH];
  if (champ1 == champ2) return p.LETOUT[champ1];
  // Strict >, so equal activities give champ2's letter.
  return act1 > act2 ? p.LETOUT[champ1] : p.LETOUT[champ2];
}

bool raise_best(float& best, int32_t& epoch, const std::vector<float>& coefficients, int32_t n, int32_t ilearn) {
  long double sum = 0;
  for (int32_t k = 1; k <= n; ++k) sum += coefficients[k];
  const float rounded = static_cast<float>(sum);
  // Written as !(>) so that a NaN sum never replaces best.
  if (!(rounded > best)) return false;
  best = rounded;
  epoch = ilearn;
  return true;
}

}  // namespace veldra
