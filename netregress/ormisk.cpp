// ORMISK: trains and tests a feed-forward network on real-valued targets. The
// run-time library's program entry prepares the units and calls MAIN__.
#include "netshared/f2c_io.h"
#include "network.h"
#include "routines.h"

#include <memory>

using namespace ormisk;

namespace {

// Best values of the run and the epochs that reached them; an epoch of 0 means
// that no epoch improved on the start value.
struct Best {
  float cc = -10.0f, pearson = -10.0f, error = 10.0f;
  int32_t cc_epoch = 0, pearson_epoch = 0, error_epoch = 0;
};

void summary(const Best& b) {
  f2c::empty_record();
  f2c::FmtWrite(f2c::kStdout, "('MAXIMAL TEST SET CORRELATION COEFFICIENT SUM = ',F7.4,'  IN EPOCH = ',I8)")
      .real(b.cc)
      .integer(b.cc_epoch);
  f2c::empty_record();
  f2c::FmtWrite(f2c::kStdout, "('MAXIMAL TEST SET PEARSON CORRELATION COEFFICIENT SUM = ',F7.4,'  IN EPOCH = ',I8)")
      .real(b.pearson)
      .integer(b.pearson_epoch);
  f2c::empty_record();
  f2c::FmtWrite(f2c::kStdout, "('MINIMAL PER EXAMPLE SQUARED ERROR = ',F7.4,'  IN EPOCH = ',I8)")
      .real(b.error)
      .integer(b.error_epoch);
}

}  // namespace

extern "C" int MAIN__(void) {
  auto state = std::make_unique<RunState>();
  RunState& s = *state;
  const Params& p = s.p;

  INPUT(s);
  NETSET(s);
  RUNHDR(s);
  SETNET(s, -1);
  SIGTAB(s);

  // The values of the latest test.
  float cc = 0.0f, pearson = 0.0f, terr = 10.0f;
  if (p.LEARNC == 0) {
    TEST(s, 3, cc, pearson, terr);
    f2c::stop();
  }
  TEST(s, 2, cc, pearson, terr);
  order_examples(s, -1);
  s.ILEARN = 1;

  Best best;
  for (int32_t cycle = 0; cycle < p.LEARNING_CYCLES; ++cycle) {
    train_epoch(s, p.RANDOMIZE);
    if (s.ILEARN % p.TEST_FREQUENCE == 0) TEST(s, 2, cc, pearson, terr);
    if (p.COMPUTE_CC > 0) {
      if (cc > best.cc) {
        best.cc = cc;
        best.cc_epoch = s.ILEARN;
      }
      if (pearson > best.pearson) {
        best.pearson = pearson;
        best.pearson_epoch = s.ILEARN;
      }
      if (terr < best.error) {
        DUMP(s);
        best.error = terr;
        best.error_epoch = s.ILEARN;
      }
    }
    if (p.COMPUTE_CC < 0 && s.ILEARN % p.DUMP_FREQUENCE == 0) DUMP(s);
    s.ILEARN = static_cast<int32_t>(static_cast<uint32_t>(s.ILEARN) + 1u);  // no overflow after INT32_MAX epochs
  }
  if (p.COMPUTE_CC > 0) summary(best);
  f2c::stop();
}
