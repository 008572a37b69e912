// VELDRA: the window network predictor. The run-time library's program entry
// prepares the units and calls MAIN__. Each build compiles this file with its
// own limits preset in VELDRA_LIMITS.
#include "core/coding.h"
#include "core/network.h"
#include "io/routines.h"
#include "io/schedules.h"
#include "netshared/f2c_io.h"

#include <memory>

#ifndef VELDRA_LIMITS
#define VELDRA_LIMITS veldra::kLimitsDefault
#endif

using namespace veldra;

extern "C" int MAIN__(void) {
  auto state = std::make_unique<RunState>(VELDRA_LIMITS);
  RunState& s = *state;
  INPUT(s);
  stop_on(s, NETSET(s));
  // The header shows the parameters as read, before CLEAN rewrites the output letters.
  RUNHDR(s);
  CLEAN(s);
  CHECK(s);
  run_schedule(s);
  f2c::stop();
}
