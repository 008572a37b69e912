// The result files of a test pass: the assignment file (unit 4), the
// learnt-subsequence file (unit 11) and the levels file (unit 10).
#include "io/report.h"
#include "io/routines.h"
#include "netshared/f2c_io.h"

#include <array>

namespace veldra {

namespace {

constexpr int kAssignmentUnit = 4;
constexpr int kLevelsUnit = 10;
constexpr int kSubsequenceUnit = 11;
constexpr int32_t kGroupPlaces = 50;  // two groups of 25 letters
constexpr int32_t kCentrePlace = 26;  // the first place of the second group

// One record pair of the subsequence file: the input letters, then the
// observed letters, of the window positions around ipos. Place i shows position
// ipos + i - 26 when it lies within half a window of ipos ('X' outside the
// sequence), else a blank; a window wider than the places loses its ends.
void subsequence_pair(const RunState& s, int32_t icode, int32_t ipos, bool learnt) {
  const int32_t h = s.p.NWSIZE / 2;
  const int32_t len = s.LCODES[icode];
  for (int copy = 0; copy < 2; ++copy) {
    std::array<unsigned char, kGroupPlaces> places;
    for (int32_t i = 1; i <= kGroupPlaces; ++i) {
      const int32_t q = ipos + i - kCentrePlace;
      unsigned char c = ' ';
      if (q >= ipos - h && q <= ipos + h)
        c = q < 1 || q > len ? 'X' : copy == 0 ? s.seqin(icode, q) : s.seqout(icode, q);
      places[i - 1] = c;
    }
    const unsigned char centre = copy == 0 ? s.seqin(icode, ipos) : s.seqout(icode, ipos);
    const char* format = learnt ? "(' ',I5,2X,A20,2X,I6,2X,25A1,1X,25A1,1X,'OUT:',A1)"
                                : "('    NL',2X,A20,2X,I6,2X,25A1,1X,25A1,1X,'OUT:',A1)";
    f2c::FmtWrite w(kSubsequenceUnit, format);
    if (learnt) w.integer(s.ILEARN);
    w.chars(s.SEQNAM[icode].data(), kNameLength).integer(ipos).each_char(places.data(), kGroupPlaces);
    w.each_char(&centre, 1);
  }
}

}  // namespace

void RECORD(RunState& s, int32_t icode) {
  const Params& p = s.p;
  if (s.ISKIP != 0) {
    report::empty();
    report::text(" ***RECORD:");
    report::text(" AN ATEMPT WAS MADE TO PRODUCE AN OUTPUT");
    report::text(" CATEGORY ASSIGNMENT FILE IN THE *IFULL* MODE.");
    report::text(" OUTPUT CAN ONLY BE PRODUCED FOR UNREDUCED");
    report::text(" SEQUENCES");
    report::value(" ISKIP = ", s.ISKIP);
    report::value(" IFULL = ", p.IFULL);
    report::empty();
    f2c::stop_failure();
  }
  if (icode == p.LEARNC + 1) {
    // New the first time, so that a file left by an earlier run is not lost;
    // each later pass of the run writes the file afresh.
    const f2c::FileStatus status = s.assignment_file_made ? f2c::FileStatus::REPLACE : f2c::FileStatus::NEW;
    f2c::open(kAssignmentUnit, p.ASSIGNMENT_FILE_NAME.data(), kTextLength, status);
    s.assignment_file_made = true;
  }
  const int32_t len = s.LCODES[icode];
  f2c::FmtWrite(kAssignmentUnit, "(I5,1X,A20,5X,'(NEURAL NETWORK ASSIGNMENT)')")
      .integer(len)
      .chars(s.SEQNAM[icode].data(), kNameLength);
  f2c::FmtWrite(kAssignmentUnit, "(80A1)").each_char(&s.PRDLET[1], len);
  if (icode == p.LEARNC + p.TESTC) f2c::close(kAssignmentUnit);
}

void SUBOUT(RunState& s, int32_t icode, int32_t ipos, int32_t ihit) {
  const Params& p = s.p;
  if (s.ILEARN <= 0) {
    s.lrnwin_valid = false;
    return;
  }
  if (!s.lrnwin_valid) {
    for (int32_t sq = 1; sq <= p.LEARNC; ++sq)
      for (int32_t pos = 1; pos <= s.LCODES[sq]; ++pos) s.lrnwin(sq, pos) = false;  // none lie further
    s.lrnwin_valid = true;
  }
  if (ihit == 1 && s.ILEARN != 1 && !s.lrnwin(icode, ipos)) {
    s.lrnwin(icode, ipos) = true;
    subsequence_pair(s, icode, ipos, true);
  }
  if (s.ILEARN == p.LEARNING_CYCLES && ihit != 1) subsequence_pair(s, icode, ipos, false);
}

void write_levels(const RunState& s) {
  const int32_t n = s.p.NOALPH;
  const float* act = &s.ACTIV[s.ICELL[s.NL] + 1];
  long double sum = 0;
  for (int32_t k = 0; k < n; ++k) sum += act[k];
  f2c::FmtWrite(kLevelsUnit, "(' ',5F8.4)").reals(act, n).real(static_cast<float>(sum));
}

}  // namespace veldra
