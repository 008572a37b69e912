// SETNET, DUMP and SIGTAB: the starting weights, the synapse file (unit 8) and
// the sigmoid table's block.
#include "core/network.h"
#include "io/report.h"
#include "io/routines.h"
#include "netshared/f2c_io.h"

#include <algorithm>
#include <array>

namespace veldra {
namespace {

constexpr int kSynapsUnit = 8;

void open_synapse_file(const RunState& s) {
  f2c::open(kSynapsUnit, s.p.SYNAPS_FILE_NAME.data(), kTextLength, f2c::FileStatus::OLD);
}

[[noreturn]] void mismatch_block(const RunState& s, const std::array<int32_t, kMaxLayers + 1>& read) {
  report::empty();
  report::text(" A CALL TO *SETNET* WENT WRONG. THE NETWORK");
  report::text(" SIZE IS NOT COMPATIBLE WITH THE FORMAT OF ");
  report::text(" THE SYNAPSE FILE READ BY THE PROGRAM.");
  report::text(" NETWORK SIZE IN CELLS PER LAYER: ");
  f2c::ListWrite(f2c::kStdout).integers(&s.NCELL[1], s.NL);
  report::text(" SYNAPS FILE FORMAT IN CELLS PER LAYER:");
  f2c::ListWrite(f2c::kStdout).integers(&read[1], s.NL);
  f2c::FmtWrite(f2c::kStdout, "(' SYNAPS FILE NAME: ',A80,/,/,/)").chars(s.p.SYNAPS_FILE_NAME.data(), kTextLength);
  f2c::stop_failure();
}

// Each value is its own read, as the file was written record by record; the
// reads have no branches, so a short or unreadable file is the library's abort.
void read_synapse_file(RunState& s) {
  Text title;
  f2c::FmtRead(kSynapsUnit, "(A80)").chars(title.data(), kTextLength);
  std::array<int32_t, kMaxLayers + 1> cells{};
  for (int32_t l = 1; l <= s.NL; ++l) f2c::ListRead(kSynapsUnit).integer(cells[l]);
  for (int32_t l = 1; l <= s.NL; ++l)
    if (cells[l] != s.NCELL[l]) mismatch_block(s, cells);
  f2c::ListRead(kSynapsUnit).integer(s.stored_epochs);
  f2c::ListRead(kSynapsUnit).reals(&s.SYNAPS[1], s.NSYN);
  if (s.p.IDIST > 0) f2c::ListRead(kSynapsUnit).reals(&s.DMSYN[1], kDmWeights);
}

}  // namespace

void SETNET(RunState& s, int32_t kind) {
  const Params& p = s.p;
  // A build whose accumulator is shorter than the weights refuses the batch mode (check 15).
  if (p.IEUP >= 0) std::fill_n(&s.DSYNAP[1], std::min(s.NSYN, s.L.MNSYNB), 0.0f);
  if (kind > 0) {
    RANSYN(s);
  } else if (p.IVIRGN > 0) {
    // The file must exist, since DUMP rewrites it later; nothing is read from it.
    open_synapse_file(s);
    s.stored_epochs = 0;
    RANSYN(s);
    f2c::close(kSynapsUnit);
  } else if (p.IVIRGN < 0) {
    open_synapse_file(s);
    read_synapse_file(s);
    f2c::close(kSynapsUnit);
  } else {
    report::empty();
    report::text(" A CALL TO *SETNET* WENT WRONG. THE PARAMETER");
    report::text(" *IVIRGN* MUST BE POSITIVE OR NEGATIVE.");
    report::value(" IVIRGN = ", p.IVIRGN);
    report::empty();
    f2c::stop_failure();
  }
}

void DUMP(RunState& s) {
  const Params& p = s.p;
  report::empty();
  report::text("I MAKE A DUMP NOW");
  report::empty();
  // Written from the start of the file; closing it cuts off what an older, longer dump left.
  open_synapse_file(s);
  f2c::FmtWrite(kSynapsUnit, "(A80)").chars(p.RUN_IDENTIFICATION.data(), kTextLength);
  for (int32_t l = 1; l <= s.NL; ++l) f2c::FmtWrite(kSynapsUnit, "(I8,'  LAYER: ',I3)").integer(s.NCELL[l]).integer(l);
  f2c::FmtWrite(kSynapsUnit, "(I8,' :ILEARN ',I8,' :NWSIZE ',I8,' :ICOVER ')")
      .integer(s.ILEARN)
      .integer(p.NWSIZE)
      .integer(p.ICOVER);
  f2c::FmtWrite(kSynapsUnit, "(5F13.5)").reals(&s.SYNAPS[1], s.NSYN);
  if (p.IDIST > 0) f2c::FmtWrite(kSynapsUnit, "(5F13.5)").reals(&s.DMSYN[1], kDmWeights);
  f2c::close(kSynapsUnit);
}

void SIGTAB(RunState& s) {
  fill_sigmoid(s);
  const int32_t ntable = s.L.NTABLE;
  f2c::FmtWrite(f2c::kStdout,
                "(/,' SIGMOID FUNCTION: ',T25,'SIGFCT(1) = ',F10.5,T55,'SIGFCT(NTABLE) = ',F6.3,/,"
                "T25,'CUTOFF = ',F10.5,T55,'NTABLE = ',I8,/)")
      .real(s.SIGFCT[1])
      .real(s.SIGFCT[ntable])
      .real(s.p.CUTOFF)
      .integer(ntable);
}

}  // namespace veldra
