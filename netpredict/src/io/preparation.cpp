// The preparation steps of the sequence input that are not built yet: each
// refuses its option, after the sequence files were read and before any file
// is written.
#include "io/report.hpp"
#include "io/routines.hpp"
#include "netshared/f2c_io.hpp"

#include <string>

namespace veldra {
namespace {

[[noreturn]] void not_available(const std::string& routine, const std::string& option, int32_t value)
{
  report::empty();
  report::text(" ***" + routine + ":");
  report::text(" THE " + std::string(routine == "P2DNA" ? "DNA RECODING" : "SEQUENCE REDUCTION") + " (*" + option +
               "* > 0) IS NOT");
  report::text(" AVAILABLE IN THIS VERSION");
  report::value(" " + option + " = ", value);
  report::empty();
  f2c::stop_failure();
}

} // namespace

void P2DNA(RunState& s)
{
  not_available("P2DNA", "IDNA", s.p.IDNA);
}

void REDUCE(RunState& s)
{
  not_available("REDUCE", "IREDUC", s.p.IREDUC);
}

} // namespace veldra
