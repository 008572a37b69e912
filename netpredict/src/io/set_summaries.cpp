// The learning and test summaries of a test pass and the best correlation sums.
#include "io/set_summaries.h"

#include "io/routines.h"
#include "netshared/f2c_io.h"

#include <vector>

namespace veldra {

namespace {

// The first line carries up to two letters. The colon ends the output once the letters run out,
// and format reversion repeats the last group for two letters on each further line.
constexpr const char* kDistribution =
    "('    DISTRIBUTION:',2(' ',A1,':',2I8,1X,F5.1,4X),:,/,"
    "(17X,' ',A1,':',2I8,1X,F5.1,4X,' ',A1,':',2I8,1X,F5.1,4X))";
// Five letters go on the first line and five on each further line, the colon stopping the output
// after the last letter.
constexpr const char* kCorrelation =
    "('    CORRELATION: ',5(' ',A1,': ',F6.4,2X),:,/,(17X,' ',A1,': ',F6.4,2X,' ',A1,"
    "': ',F6.4,2X,' ',A1,': ',F6.4,2X,' ',A1,': ',F6.4,2X,' ',A1,': ',F6.4,2X))";
constexpr const char* kDmError =
    "('    DM ERROR: ',F10.5,2X,' DM PRCENT: ',F7.3,5X,I8,' CORRECT OUT OF ',I8,/,"
    "' DM DISTRIBUTION: ','0: ',2I8,3X,F5.1,'   1: ',2I8,3X,F5.1)";

// One set's part of a summary: set 1 the learning set, 2 the test set.
struct SetPart {
  // Selects the set's column in cattot and DMTOT and the set COR works on.
  int32_t set;
  const char* heading;
  // References into RunState, so raise_best updates the stored best sum and its epoch in place.
  float& best;
  int32_t& best_epoch;
};

void summary(RunState& s, const SetPart& part, const PassTallies& t, float& hit, float& dm_hit) {
  const Params& p = s.p;
  // For example, 50 hits in 200 windows give 25.0; 0 windows give 0.
  hit = percentage(100.0 * t.hits, t.windows);
  f2c::FmtWrite(f2c::kStdout, part.heading)
      .integer(static_cast<int32_t>(t.windows))
      .integer(static_cast<int32_t>(t.hits))
      .real(hit)
      .real(t.error);

  if (p.SAMPLE_ANSWER_DISTRIBUTION > 0) {
    // Sized NOALPH + 1, with index 0 unused, so letter k sits at counts[k].
    std::vector<int32_t> counts(static_cast<std::size_t>(p.NOALPH) + 1, 0);
    for (int32_t k = 1; k <= p.NOALPH; ++k) counts[k] = s.cattot(k, part.set);
    distribution_line(s, counts, t.correct);
  }

  if (p.CORRELATION_COEFFICIENTS > 0) {
    std::vector<float> coefficients;
    stop_on(s, COR(s, part.set, t.correct, t.assigned, coefficients));
    // The coefficients are raised against the best sum with the current epoch ILEARN before they
    // are printed.
    raise_best(part.best, part.best_epoch, coefficients, p.NOALPH, s.ILEARN);
    f2c::FmtWrite w(f2c::kStdout, kCorrelation);
    for (int32_t k = 1; k <= p.NOALPH; ++k) w.each_char(&p.LETOUT[k], 1).real(coefficients[k]);
  }

  if (p.FIRST_LETTER_DEVIATION > 0) {
    const int32_t first = s.cattot(1, part.set);
    f2c::FmtWrite(f2c::kStdout, "('    FIRST LETTER SAMPLE DEVIATION:    ',F12.5,4X,F12.5)")
        .real(t.deviation)
        .real(static_cast<float>(static_cast<double>(t.deviation) / (first != 0 ? first : 1)));
  }

  if (p.IDIST > 0) {
    // Two distance values per window, so 100 windows give 200 values.
    const double values = 2.0 * t.windows;
    dm_hit = percentage(100.0 * t.dm_hits, values);
    dm_error_lines(t.dm_error, dm_hit, static_cast<int32_t>(t.dm_hits), static_cast<int32_t>(values),
                   s.DMTOT[1][part.set], t.dm_low, s.DMTOT[2][part.set], t.dm_high);
  }
}

}  // namespace

// Callers pass part already multiplied by 100.
float percentage(double part, double whole) { return whole != 0.0 ? static_cast<float>(part / whole) : 0.0f; }

void distribution_line(const RunState& s, const std::vector<int32_t>& counts, const std::vector<float>& correct) {
  const Params& p = s.p;
  f2c::FmtWrite w(f2c::kStdout, kDistribution);
  for (int32_t k = 1; k <= p.NOALPH; ++k)
    w.each_char(&p.LETOUT[k], 1)
        .integer(counts[k])
        .integer(static_cast<int32_t>(correct[k]))
        .real(percentage(100.0 * correct[k], counts[k] != 0 ? counts[k] : 1));
}

void dm_error_lines(float error, float percent, int32_t hits, int32_t values, int32_t low, int32_t low_hits,
                    int32_t high, int32_t high_hits) {
  f2c::FmtWrite(f2c::kStdout, kDmError)
      .real(error)
      .real(percent)
      .integer(hits)
      .integer(values)
      .integer(low)
      .integer(low_hits)
      .real(percentage(100.0 * low_hits, low))
      .integer(high)
      .integer(high_hits)
      .real(percentage(100.0 * high_hits, high));
}

void set_summaries(RunState& s, int32_t kind, const PassTallies& pass, const PassTallies& snapshot, float& hit,
                   float& dm_hit) {
  const Params& p = s.p;
  // Only the snapshot, the tallies up to sequence LEARNC, feeds the learning summary. In homology
  // mode kind 1 prints neither summary, so hit and dm_hit keep the values TEST set for the last
  // sequence.
  if (p.MODE >= 0 && (kind == 1 || kind == 2) && p.LEARNC > 0) {
    float learn_hit = 0, learn_dm = 0;
    summary(s,
            {1, "(/,' L*SAMPLE*  LENGTH: ',I8,'  OK: ',I7,'  PRCENT: ',F7.3,'  ERROR: ',F12.5)", s.best_learn_sum,
             s.best_learn_epoch},
            snapshot, learn_hit, learn_dm);
    // With kind 2 both summaries run, but hit comes from the learning summary.
    hit = learn_hit;
    if (p.IDIST > 0) dm_hit = learn_dm;
  }
  if ((kind == 2 || kind == 3) && p.TESTC >= 1) {
    float test_hit = 0, test_dm = 0;  // the test summary sets no result
    summary(s,
            {2, "(/,' T*SAMPLE*  LENGTH: ',I8,'  OK: ',I7,'  PRCENT: ',F7.3,'  ERROR: ',F12.5)", s.best_test_sum,
             s.best_test_epoch},
            pass.minus(snapshot), test_hit, test_dm);
  }
}

}  // namespace veldra
