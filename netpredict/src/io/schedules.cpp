// The learning schedules and the choice between them.
#include "io/schedules.h"

#include "core/coding.h"
#include "io/report.h"
#include "io/routines.h"
#include "netshared/f2c_io.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string_view>

namespace veldra {
namespace {

// INPUT refuses TEST FREQUENCE and HISTOGRAM FREQUENCE 0, so these never divide
// by zero; a negative frequency acts as its magnitude.
bool at_multiple(int32_t epoch, int32_t frequency) { return epoch % frequency == 0; }

// The epoch counter runs from base + 1 up to base + 1 + max(LEARNING CYCLES, 0)
// (its value after the last increment). A stored count from a synapse file, or
// a cycle count, that would carry it past the largest 32-bit number is refused
// before the sigmoid table and the first epoch.
void check_epoch_range(const RunState& s, std::string_view routine, int32_t base) {
  const int64_t cycles = std::max(s.p.LEARNING_CYCLES, 0);
  const int64_t largest = int64_t{base} + 1 + cycles;
  if (largest <= std::numeric_limits<int32_t>::max()) return;
  report::empty();
  report::text(routine);
  report::text(" THE EPOCHS OF THIS RUN WOULD BE NUMBERED BEYOND");
  report::text(" THE LARGEST EPOCH NUMBER THE PROGRAM CAN COUNT.");
  report::value(" STORED EPOCH COUNT = ", base);
  report::value(" LEARNING CYCLES = ", s.p.LEARNING_CYCLES);
  report::value(" LARGEST EPOCH NUMBER = ", std::numeric_limits<int32_t>::max());
  report::empty();
  f2c::stop_failure();
}

// The weights, the sigmoid table and the category counts of learning set nl and
// test set nt, as the sample and homology schedules start.
void set_up(RunState& s, int32_t nl, int32_t nt) {
  SETNET(s, -1);
  SIGTAB(s);
  CATCNT(s, nl, nt);
  CATSUM(s, nl, nt);
}

// Whether the hit criterion (and with IDIST > 0 the distance criterion) is met
// by neither value: a stage or sequence is learnt only then.
bool both_unmet(const Params& p, float h, float d) {
  return h < p.LIMIT_SECONDARY && (p.IDIST <= 0 || d < p.LIMIT_DISTANCE);
}

// Whether either criterion is still unmet: the learning loop goes on while so.
bool either_unmet(const Params& p, float h, float d) {
  return h < p.LIMIT_SECONDARY || (p.IDIST > 0 && d < p.LIMIT_DISTANCE);
}

[[noreturn]] void incremental_block(std::initializer_list<std::string_view> messages, std::optional<int32_t> learnc,
                                    int32_t ipiece) {
  report::empty();
  for (std::string_view m : messages) report::text(m);
  if (learnc) report::value(" LEARNC = ", *learnc);
  report::value(" IPIECE = ", ipiece);
  report::empty();
  f2c::stop_failure();
}

// INCREM: the learning set grows over IPIECE stages; each stage learns its
// first part until the hit criterion holds, the rest of the learning set being
// the test set, and ends with a test and a dump. The test file is not used.
void INCREM(RunState& s) {
  Params& p = s.p;
  float h = 0, d = 0;
  if (p.LEARNC == 0) {
    // Nothing to stage: the test set is tested once on the sample schedule's
    // set-up and the weights dumped.
    set_up(s, p.LEARNC, p.TESTC);
    TEST(s, 3, 0, h, d);
    DUMP(s);
    s.ILEARN = 0;
    return;
  }
  const int32_t n = p.LEARNC;
  s.ILEARN = 0;
  if (p.IPIECE <= 0)
    incremental_block({" IN THE INCREMETAL LEARNING MODE IS THE", " VALUE OF THE PARAMETER *IPIECE* NO GOOD."},
                      std::nullopt, p.IPIECE);
  const int32_t stage = n / p.IPIECE;
  const int32_t truncated = stage * p.IPIECE;
  if (stage == 0)
    incremental_block({" IN THE INCREMETAL LEARNING MODE IS THE", " INCREMENT IN THE LEARNING SAMPLE ZERO. THE",
                       " FULL LEARNING SAMPLE IS TOO SMALL COMPARED", " WITH THE VALUE OF THE PARAMETER *IPIECE*."},
                      p.LEARNC, p.IPIECE);
  if (truncated < n) {
    report::empty();
    report::text(" IN THE INCREMETAL LEARNING MODE WILL THE");
    report::text(" VALUE OF THE PARAMETER *IPIECE* CAUSE A");
    report::text(" TRUNCATION OF THE LEARNING SAMPLE.");
    report::value(" LEARNC = ", n);
    report::value(" TRUNCATED SIZE = ", truncated);
    report::value(" IPIECE = ", p.IPIECE);
    report::empty();
    p.LEARNC = truncated;
  }
  check_epoch_range(s, " ***INCREM:", 0);
  SETNET(s, -1);
  SIGTAB(s);
  // Every learning sequence as read is counted, the truncated tail too; the
  // sequences of the test file never are.
  CATCNT(s, n, 0);
  for (int32_t k = 1; k <= p.IPIECE; ++k) {
    p.LEARNC = k * stage;
    p.TESTC = n - k * stage;
    CATSUM(s, p.LEARNC, p.TESTC);
    TEST(s, 1, 0, h, d);
    if (both_unmet(p, h, d)) {
      do {
        int32_t scratch = 0;
        TRAIN(s, scratch, p.RANDOMIZE);
        ++s.ILEARN;
        if (at_multiple(s.ILEARN, p.TEST_FREQUENCE)) TEST(s, 1, 0, h, d);
      } while (s.ILEARN <= p.LEARNING_CYCLES && either_unmet(p, h, d));
      h = 0;
      d = 0;
    }
    TEST(s, 3, 0, h, d);
    DUMP(s);
    s.ILEARN = 0;
  }
}

// HOMOL: one learning sequence at a time until the criterion holds, the first
// from the set-up weights and every further one from the same fresh random
// weights, each followed by a test of the test set. No dump, no summary.
void HOMOL(RunState& s) {
  const Params& p = s.p;
  check_epoch_range(s, " ***HOMOL:", 0);
  set_up(s, p.LEARNC, p.TESTC);
  float h = 0, d = 0;
  for (int32_t i = 1; i <= p.LEARNC; ++i) {
    TEST(s, 1, i, h, d);
    if (both_unmet(p, h, d)) {
      do {
        int32_t iseq = i;  // TRAIN overwrites it
        TRAIN(s, iseq, p.RANDOMIZE);
        ++s.ILEARN;
        h = 0;
        if (at_multiple(s.ILEARN, p.TEST_FREQUENCE)) TEST(s, 1, i, h, d);
      } while (s.ILEARN <= p.LEARNING_CYCLES && either_unmet(p, h, d));
      // Further epochs without tests; the counter stays, so the window list
      // may be rebuilt again.
      for (int32_t extra = 1; extra <= p.TEST_FREQUENCE / 3; ++extra) {
        int32_t iseq = i;
        TRAIN(s, iseq, p.RANDOMIZE);
      }
    }
    float test_hit = 0, test_dm_hit = 0;
    TEST(s, 3, i, test_hit, test_dm_hit);
    SETNET(s, 1);
    s.ILEARN = 0;
  }
}

}  // namespace

void LEARN(RunState& s) {
  const Params& p = s.p;
  SETNET(s, -1);
  check_epoch_range(s, " ***LEARN:", s.stored_epochs);
  SIGTAB(s);
  CATCNT(s, p.LEARNC, p.TESTC);
  CATSUM(s, p.LEARNC, p.TESTC);
  s.ILEARN = 0;
  float h = 0, d = 0;
  if (p.LEARNC == 0) {
    TEST(s, 3, 0, h, d);
    return;
  }
  TEST(s, 2, 0, h, d);
  float best = 0;
  s.ILEARN = s.stored_epochs + 1;
  for (int32_t cycle = 1; cycle <= p.LEARNING_CYCLES; ++cycle) {
    int32_t scratch = 0;
    TRAIN(s, scratch, p.RANDOMIZE);
    if (at_multiple(s.ILEARN, p.TEST_FREQUENCE)) TEST(s, 2, 0, h, d);
    // Runs after every epoch, tested or not: a better sum of an earlier pass
    // (the one before training included) dumps the weights as they are now.
    if (p.DUMP_FREQUENCE < 0 && s.best_test_sum > best) {
      best = s.best_test_sum;
      DUMP(s);
    }
    if (p.DUMP_FREQUENCE > 0 && at_multiple(s.ILEARN, p.DUMP_FREQUENCE)) DUMP(s);
    if (at_multiple(s.ILEARN, p.HISTOGRAM_FREQUENCE)) HISTO(s);
    ++s.ILEARN;
  }
  HISTO(s);
  --s.ILEARN;
  // Also when the last epoch has just dumped: the file then is written twice.
  if (p.DUMP_FREQUENCE > 0) DUMP(s);
  if (p.CORRELATION_COEFFICIENTS > 0) write_best_sums(s);
}

void write_best_sums(const RunState& s) {
  f2c::FmtWrite(f2c::kStdout, "('MAXIMAL TRAINING SET CORRELATION COEFFICIENT SUM = ',F7.4,'  IN EPOCH = ',I8)")
      .real(s.best_learn_sum)
      .integer(s.best_learn_epoch);
  f2c::FmtWrite(f2c::kStdout, "('MAXIMAL TEST SET CORRELATION COEFFICIENT SUM = ',F7.4,'  IN EPOCH = ',I8)")
      .real(s.best_test_sum)
      .integer(s.best_test_epoch);
}

void run_schedule(RunState& s) {
  const Params& p = s.p;
  if (p.MODE > 0 && p.NORMAL > 0) LEARN(s);
  if (p.MODE > 0 && p.NORMAL < 0) INCREM(s);
  if (p.MODE < 0) HOMOL(s);
}

void HISTO(RunState&) {}

}  // namespace veldra
