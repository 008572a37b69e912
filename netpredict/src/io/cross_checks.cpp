// CHECK: the run parameters against one another and the sequences against the
// window, once everything is read and set up. The first failing check writes
// its block and stops the run; the too-short check first reports every short
// sequence.
#include "io/report.h"
#include "io/routines.h"
#include "netshared/f2c_io.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

namespace veldra {
namespace {

struct Shown {
  std::string_view label;
  int32_t value;
};

// An empty line, the header, the message lines and the value lines.
void write_block(std::initializer_list<std::string_view> messages, std::initializer_list<Shown> values) {
  report::empty();
  report::text(" ***CHECK:");
  for (std::string_view m : messages) report::text(m);
  for (const Shown& v : values) report::value(v.label, v.value);
}

[[noreturn]] void refuse(std::initializer_list<std::string_view> messages, std::initializer_list<Shown> values) {
  write_block(messages, values);
  f2c::stop_failure();
}

void too_short_block(const RunState& s, int32_t icode) {
  const Params& p = s.p;
  write_block(
      {" A SEQUENCE IS TOO SHORT", " IN THE *IFULL* WINDOW MODE", " SEQUENCES MUST BE A LEAST *NWSIZE* IN LENGTH"},
      {{" IFULL = ", p.IFULL}, {" ICODE = ", icode}, {" LCODES(ICODE) = ", s.LCODES[icode]}});
  f2c::ListWrite(f2c::kStdout).text(" NAME = ").text(std::string_view(s.SEQNAM[icode].data(), kNameLength));
  report::value(" NWSIZE = ", p.NWSIZE);
}

}  // namespace

void CHECK(const RunState& s) {
  const Params& p = s.p;
  if (p.MODE < 0 && p.LEARNC == 0) {
    write_block({" THE RUN-TIME PARAMETER *MODE* IS NEGATIVE", " SETTING THE RUN IN HOMOLOGY MODE WHILE AT",
                 " THE SAME TIME THE LEARNING SET IS EMTY.", " IN HOMOLOGY MODE TESTING CAN ONLY BE DONE",
                 " WHILE LEARNING IS TAKING PLACE.", " START A NEW RUN IN SAMPLE MODE (MODE > 0). "},
                {{" MODE = ", p.MODE}, {" LEARNC = ", p.LEARNC}, {" TESTC = ", p.TESTC}});
    report::empty();  // the only block with a closing empty line
    f2c::stop_failure();
  }
  if (p.ITMODE < 0 || p.ITMODE > 2)
    refuse({" THE RUN-TIME PARAMETER *ITMODE* IS FORBIDDEN", " IT MUST BE 0, 1 OR 2 ",
            " 0: NO SECONDARY OR DM INFORMATION IN TEST FILE", " 1: SECONDARY BUT NO DM INFORMATION IN TEST FILE",
            " 2: SECONDARY AND DM INFORMATION IN TEST FILE"},
           {{" ITMODE = ", p.ITMODE}});
  if (p.IDIST > 0 && (p.MODE < 0 || p.IPRIM > 0))
    refuse({" THE RUN-TIME PARAMETERS ", " *IDIST*, *MODE* AND *IPRIM* ARE INCONSISTENT",
            " DISTANCE MATRIX MODE CANNOT BE COMBINED WITH", " A HOMOLOGY RUN OR A PRIMARY-TO-PRIMARY", " SAMPLE RUN"},
           {{" IDIST = ", p.IDIST}, {" MODE = ", p.MODE}, {" IPRIM = ", p.IPRIM}});
  if (s.NETS != 1 && s.NETS != 2)
    refuse({" THE VALUE OF THE COMPILE-TIME PARAMETER ", " *NETS* IS FORBIDDEN", " *NETS* MUST BE 1 OR 2"},
           {{" NETS = ", s.NETS}});
  if (p.LEARNC < 0)
    refuse({" THE VALUE OF THE RUN-TIME PARAMETER ", " *LEARNC* IS NEGATIVE", " *LEARNC* MUST BE NON-NEGATIVE"},
           {{" LEARNC = ", p.LEARNC}});
  if (p.TESTC < 0)
    refuse({" THE VALUE OF THE RUN-TIME PARAMETER ", " *TESTC* IS NEGATIVE", " *TESTC* MUST BE NON-NEGATIVE"},
           {{" TESTC = ", p.TESTC}});
  if (s.NETS > 1 && p.IFULL < 0)
    refuse({" THE VALUE OF THE RUN-TIME PARAMETER ", " *IFULL* IS NOT CONSISTENT WITH THE",
            " COMPILE-TIME PARAMETER *NETS*", " *IFULL* MUST BE > 0 IF *NETS* > 1"},
           {{" IFULL = ", p.IFULL}, {" NETS  = ", s.NETS}});
  if (p.IFULL > 0) {
    // The lengths as the preparation steps left them; the counts passed the checks above.
    bool short_found = false;
    for (int32_t icode = 1; icode <= p.LEARNC + p.TESTC; ++icode)
      if (s.LCODES[icode] < p.NWSIZE) {
        too_short_block(s, icode);
        short_found = true;
      }
    if (short_found) f2c::stop_failure();
  }
  // NETSET has turned every magnitude above 2 into 3, so this refuses 0, 2 and -2.
  const int64_t magnitude = std::llabs(int64_t{p.IFULL});
  if (magnitude != 1 && magnitude != 3)
    refuse({" THE RUN-TIME PARAMETER *IFULL* IS FORBIDDEN", " IT MUST BE -/+ 1, 3 ",
            " 1: NORMAL ONE LETTER STEP THROUGH WINDOW ", " 3: THREE LETTER JUMP AT EACH CYCLE ",
            " NEGATIVE VALUES: ALL SEQUENCE LETTERS USED ", " POSITIVE: FULL WINDOW CONFIGURATIONS ONLY "},
           {{" IFULL = ", p.IFULL}});
}

}  // namespace veldra
