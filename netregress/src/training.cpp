// The refusals around an epoch of training: RANSEQ's and balanced sampling's.
#include "netshared/f2c_io.h"
#include "network.h"
#include "routines.h"

namespace ormisk {

void order_examples(RunState& s, int32_t iway) {
  if (iway == 0) {
    f2c::empty_record();
    f2c::ListWrite(f2c::kStdout).text("A CALL TO *RANSEQ* WENT WRONG. THE PARAMETER");
    f2c::ListWrite(f2c::kStdout).text("*IWAY* MUST BE POSITIVE OR NEGATIVE.");
    f2c::ListWrite(f2c::kStdout).text("IWAY = ").integer(iway);
    f2c::empty_record();
    f2c::stop_failure();
  }
  RANSEQ(s, iway);
}

void train_epoch(RunState& s, int32_t iway) {
  if (s.ILEARN <= 1 && s.p.ICETA > 0 && s.p.NOUT > 1) f2c::stop_failure("VERSION NO GOOD FOR NOUT > 1");
  if (iway == 0) order_examples(s, iway);
  TRAIN(s, iway);
}

}  // namespace ormisk
