// The blocks of the faults that the routines without I/O return.
#include "io/report.h"
#include "io/routines.h"
#include "netshared/f2c_io.h"

#include <string_view>

namespace veldra {

// Writes the block of a fault and stops the run; a fault that tests false returns at once. Each
// kind stops either in the first switch, in its own case, or in the shared tail.
void stop_on(const RunState& s, const Fault& f) {
  if (!f) return;
  // The fault's letter as a one-character view, used for the VALUE line of the tail.
  const std::string_view letter(reinterpret_cast<const char*>(&f.letter), 1);
  // The refusals of the learning and correlation steps have no leading empty line.
  switch (f.kind) {
  // These four kinds stop inside this switch, so they never get the leading empty line written
  // below.
  case Fault::Kind::momentum: report::text("MOMENTUM NOT IMPLEMENTED IN THIS VERSION"); f2c::stop_failure();
  case Fault::Kind::dm_momentum:
    report::text("DMBPAS:");
    report::text("MOMENTUM NOT IMPLEMENTED IN THIS VERSION YET");
    f2c::stop_failure();
  case Fault::Kind::correlation_kind:
    report::text(" **COR:");
    report::value("THE PARAMETER *KIND* IN COR MUST BE 1 OR 2.                      KIND = ", f.champ);
    f2c::stop_failure();
  case Fault::Kind::correlation: f2c::stop_failure("ERROR WHEN COMPUTING CORRELATION COEFFICIENTS");
  default: break;
  }
  report::empty();
  switch (f.kind) {
  // The kinds that break out of this switch share the tail, which shows the sequence number, the
  // letter number and the letter.
  case Fault::Kind::input_letter:
    report::text(" **RCODEW:");
    report::text(" A NON-EXISTING INPUT LETTER IS");
    report::text(" ENCOUNTERED IN SEQIN. ");
    f2c::ListWrite(f2c::kStdout).text(" SEQUENCE NAME = ").text(std::string_view(s.SEQNAM[f.seq].data(), kNameLength));
    break;
  case Fault::Kind::output_letter:
  case Fault::Kind::coding_category:
    report::text(f.kind == Fault::Kind::output_letter ? " **RCODEW:" : " **CODING:");
    report::text(" A NON-EXISTING OUTPUT CATAGORY IS");
    report::text(" ENCOUNTERED IN SEQOUT. ");
    break;
  // ICODE and NSEEN come from the fault's seq and pos fields.
  case Fault::Kind::empty_composition:
    report::text(" ***COMPOS:");
    report::text(" IN THE COMPOSITION MODE A SEQUENCE WAS FOUND");
    report::text(" TO CONTAIN NO ASSIGNMENTS, THE COMPOSTION ");
    report::text(" VECTOR COULD THEREFORE NOT BE COMPUTED.");
    report::value(" ICODE = ", f.seq);
    report::value(" NSEEN = ", f.pos);
    f2c::stop_failure();  // this block has no closing empty line
  case Fault::Kind::bad_method:
    report::text("**CONTRL:");
    report::text("THE RUN-TIME PARAMETER *MEVAL* IS BAD");
    report::text("EVAL = 1, WINNER TAKE ALL ASSIGNMENT");
    report::text("EVAL = 2, ASSIGNEMENT BY VARIABLE CUTOFF WITH");
    report::text("          RESPECT TO THE FIRST OUTPUT LETTER");
    report::text("EVAL = 3, MARGIN ASSIGNMENT");
    report::value("MEVAL = ", s.p.MEVAL);
    report::value("EVAL = ", s.p.EVAL);
    report::empty();
    f2c::stop_failure();
  // The leading slash in the first format writes an empty line before the text.
  case Fault::Kind::identification:
    report::text("**CONTRL:");
    f2c::FmtWrite(f2c::kStdout, "(/,'IDENTIFICATION FAILURE IN *CONTRL*, JCHAMP = ',I6)").integer(f.champ);
    f2c::FmtWrite(f2c::kStdout, "('IDENTIFICATION FAILURE IN *CONTRL*, JOUT = ',I6)").integer(f.out);
    f2c::FmtWrite(f2c::kStdout, "('BOTH OF THESE VALUES MUST BE NON-ZERO.')");
    f2c::FmtWrite(f2c::kStdout, "('SEQUENCE#, LET#, OUTPUT CATAGORY: ',2I4,2X,A1)")
        .integer(f.seq)
        .integer(f.pos)
        .each_char(&f.letter, 1);
    f2c::stop_failure();
  // Kinds handled in the first switch have already stopped before this point.
  default:  // none, and the kinds handled above
    return;
  }
  report::value(" SEQUENCE # = ", f.seq);
  report::value(" LETTER NUMBER = ", f.pos);
  f2c::ListWrite(f2c::kStdout).text(" VALUE =  ").text(letter);
  report::empty();
  f2c::stop_failure();
}

}  // namespace veldra
