// The preparation steps of the sequence input that are not built yet: each
// refuses its option, after the sequence files were read and before any file
// is written.
#include "io/report.hpp"
#include "io/routines.hpp"
#include "netshared/f2c_io.hpp"

namespace veldra {

void P2DNA(RunState& s)
{
  report::empty();
  report::text(" ***P2DNA:");
  report::text(" THE DNA RECODING (*IDNA* > 0) IS NOT");
  report::text(" AVAILABLE IN THIS VERSION");
  report::value(" IDNA = ", s.p.IDNA);
  report::empty();
  f2c::stop_failure();
}

void REDUCE(RunState& s)
{
  report::empty();
  report::text(" ***REDUCE:");
  report::text(" THE SEQUENCE REDUCTION (*IREDUC* > 0) IS NOT");
  report::text(" AVAILABLE IN THIS VERSION");
  report::value(" IREDUC = ", s.p.IREDUC);
  report::empty();
  f2c::stop_failure();
}

} // namespace veldra
