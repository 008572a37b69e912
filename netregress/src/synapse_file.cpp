// SETNET and DUMP: initial weights and the synapse file (unit 8).
#include "netshared/f2c_io.h"
#include "network.h"
#include "routines.h"

#include <algorithm>
#include <array>

namespace ormisk {
namespace {

constexpr int kSynapsUnit = 8;

[[noreturn]] void size_mismatch(const RunState& s, const std::array<int32_t, 5>& read) {
  f2c::empty_record();
  f2c::ListWrite(f2c::kStdout).text(" A CALL TO *SETNET* WENT WRONG. THE");
  f2c::ListWrite(f2c::kStdout).text(" NETWORK SIZE IS NOT COMPATIBLE WITH THE");
  f2c::ListWrite(f2c::kStdout).text(" FORMAT OF THE SYNAPSES THE PROGRAM READS.");
  f2c::ListWrite(f2c::kStdout).text(" NETWORK SIZE IN CELLS PER LAYER: ");
  f2c::ListWrite(f2c::kStdout).integers(&s.NCELL[1], s.NLAYER);
  f2c::ListWrite(f2c::kStdout).text(" SYNAPS FILE FORMAT IN CELLS PER LAYER:");
  f2c::ListWrite(f2c::kStdout).integers(&read[1], s.NLAYER);
  f2c::FmtWrite(f2c::kStdout, "(' SYNAPS FILE NAME: ',A1024,/,/,/)").chars(s.p.SYNAPS_FILENAME.data(), NAMELEN);
  f2c::stop_failure();
}

void read_synapses(RunState& s) {
  char title[50];
  f2c::FmtRead(kSynapsUnit, "(A1024)").chars(title, sizeof title);
  std::array<int32_t, 5> sizes{};
  for (int32_t l = 1; l <= s.NLAYER; ++l) f2c::ListRead(kSynapsUnit).integer(sizes[l]);
  for (int32_t l = 1; l <= s.NLAYER; ++l)
    if (sizes[l] != s.NCELL[l]) size_mismatch(s, sizes);
  int32_t epoch = 0;  // epochs of this run count from 1 again
  f2c::ListRead(kSynapsUnit).integer(epoch);
  f2c::ListRead(kSynapsUnit).reals(s.SYNAPS.data() + 1, s.NSYN);
}

}  // namespace

void SETNET(RunState& s, int32_t kind) {
  const Params& p = s.p;
  if (kind > 0) {
    random_weights(s, true);
  } else if (p.IVIRGN > 0) {
    // The file must exist although nothing is read from it.
    f2c::open_old(kSynapsUnit, p.SYNAPS_FILENAME.data(), NAMELEN);
    random_weights(s, false);
    f2c::close(kSynapsUnit);
  } else if (p.IVIRGN < 0) {
    std::fill(s.DSYNAP.begin(), s.DSYNAP.end(), 0.0f);
    f2c::open_old(kSynapsUnit, p.SYNAPS_FILENAME.data(), NAMELEN);
    read_synapses(s);
    f2c::close(kSynapsUnit);
  } else {
    f2c::empty_record();
    f2c::ListWrite(f2c::kStdout).text(" A CALL TO *SETNET* WENT WRONG. THE PARAMETER");
    f2c::ListWrite(f2c::kStdout).text(" *IVIRGN* MUST BE POSITIVE OR NEGATIVE.");
    f2c::ListWrite(f2c::kStdout).text(" IVIRGN = ").integer(p.IVIRGN);
    f2c::empty_record();
    f2c::stop_failure();
  }
}

void DUMP(RunState& s) {
  f2c::empty_record();
  f2c::ListWrite(f2c::kStdout).text("I MAKE A DUMP NOW");
  f2c::empty_record();
  // Written from the start of the file; closing it cuts off what an older, longer dump left.
  f2c::open_old(kSynapsUnit, s.p.SYNAPS_FILENAME.data(), NAMELEN);
  f2c::FmtWrite(kSynapsUnit, "(A100)").chars(s.p.RUN_IDENTIFICATION.data(), 100);
  for (int32_t l = 1; l <= s.NLAYER; ++l)
    f2c::FmtWrite(kSynapsUnit, "(I8,'  LAYER: ',I3)").integer(s.NCELL[l]).integer(l);
  f2c::FmtWrite(kSynapsUnit, "(I8,3X,':ILEARN')").integer(s.ILEARN);
  f2c::FmtWrite(kSynapsUnit, "(5F13.5)").reals(s.SYNAPS.data() + 1, s.NSYN);
  f2c::close(kSynapsUnit);
}

}  // namespace ormisk
