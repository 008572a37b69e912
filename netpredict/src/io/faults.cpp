// The blocks of the coding routines' faults.
#include "io/report.hpp"
#include "io/routines.hpp"
#include "netshared/f2c_io.hpp"

#include <string_view>

namespace veldra {

void stop_on(const RunState& s, const Fault& f)
{
  if (!f) return;
  const std::string_view letter(reinterpret_cast<const char*>(&f.letter), 1);
  report::empty();
  switch (f.kind) {
  case Fault::Kind::input_letter:
    report::text(" **RCODEW:");
    report::text(" A NON-EXISTING INPUT LETTER IS");
    report::text(" ENCOUNTERED IN SEQIN. ");
    f2c::ListWrite(f2c::kStdout)
        .text(" SEQUENCE NAME = ")
        .text(std::string_view(s.SEQNAM[f.seq].data(), kNameLength));
    break;
  case Fault::Kind::output_letter:
  case Fault::Kind::coding_category:
    report::text(f.kind == Fault::Kind::output_letter ? " **RCODEW:" : " **CODING:");
    report::text(" A NON-EXISTING OUTPUT CATAGORY IS");
    report::text(" ENCOUNTERED IN SEQOUT. ");
    break;
  case Fault::Kind::empty_composition:
    report::text(" ***COMPOS:");
    report::text(" IN THE COMPOSITION MODE A SEQUENCE WAS FOUND");
    report::text(" TO CONTAIN NO ASSIGNMENTS, THE COMPOSTION ");
    report::text(" VECTOR COULD THEREFORE NOT BE COMPUTED.");
    report::value(" ICODE = ", f.seq);
    report::value(" NSEEN = ", f.pos);
    f2c::stop_failure(); // this block has no closing empty line
  case Fault::Kind::none:
    return;
  }
  report::value(" SEQUENCE # = ", f.seq);
  report::value(" LETTER NUMBER = ", f.pos);
  f2c::ListWrite(f2c::kStdout).text(" VALUE =  ").text(letter);
  report::empty();
  f2c::stop_failure();
}

} // namespace veldra
