// INPUT, first half: the run-parameter file on standard input, its checks and
// their blocks, then the refusals of what the run could not hold.
#include "core/params.h"
#include "io/report.h"
#include "io/routines.h"
#include "io/sequence_input.h"
#include "netshared/f2c_io.h"

#include <algorithm>
#include <variant>

namespace veldra {
namespace {

using f2c::Branch;
using f2c::Outcome;

// Shows the COMMENT buffer as the place of the failure: the last comment record read, or blanks
// when none has been read yet.
[[noreturn]] void read_error_block(const RunState& s) {
  report::empty();
  report::text(" ***INPUT:");
  report::text(" THE RUN-TIME PARAMETER DATA FILE");
  report::text(" READING FROM STANDARD INPUT");
  report::text(" IS OUT OF ORDER CLOSE TO THE FOLLOWING LINE");
  f2c::FmtWrite(f2c::kStdout, "(80A1)").each_char(s.COMMENT.data(), kTextLength);
  report::empty();
  f2c::stop_failure();
}

// Every read in this file goes through here, so any outcome other than ok ends the run with the
// read-error block.
void expect_ok(const RunState& s, Outcome o) {
  if (o != Outcome::ok) read_error_block(s);
}

// Checks 1 to 6 share one shape: three message lines, the value and its limit,
// and no closing empty line. Check 2's first two lines have no trailing blank.
[[noreturn]] void range_block(int32_t check, const Params& p, const Limits& l) {
  // Member pointers let one table give each check its parameter, its limit and where to read both
  // values.
  struct Range {
    const char* name;
    const char* limit;
    int32_t Params::*value;
    int32_t Limits::*most;
  };
  static const Range kRanges[] = {
      {"NIALPH", "MNIA", &Params::NIALPH, &Limits::MNIA}, {"NOALPH", "MNOA", &Params::NOALPH, &Limits::MNOA},
      {"NWSIZE", "MNWS", &Params::NWSIZE, &Limits::MNWS}, {"N2HID", "MN2H", &Params::N2HID, &Limits::MN2H},
      {"N3HID", "MN3H", &Params::N3HID, &Limits::MN3H},   {"N4HID", "MN4H", &Params::N4HID, &Limits::MN4H},
  };
  // check must be 1..6: check 1 shows NIALPH against MNIA, and check 6 shows N4HID against MN4H.
  const Range& r = kRanges[check - 1];
  const std::string blank = check == 2 ? "" : " ";
  const std::string name = r.name, limit = r.limit;
  report::empty();
  report::text(" ***INPUT:");
  report::text(" THE RUN-TIME PARAMETER *" + name + "* IS TOO LARGE" + blank);
  report::text(" OR NEGATIVE. IF POSITIVE INCREASE THE" + blank);
  report::text(" CORRESPONDING COMPILE-TIME PARAMETER *" + limit + "*");
  report::value(" " + name + " = ", p.*r.value);
  report::value(" " + limit + " = ", l.*r.most);
  f2c::stop_failure();
}

void hidden_layers(const Params& p) {
  report::value(" NLAYER = ", p.NLAYER);
  report::value(" N2HID = ", p.N2HID);
  report::value(" N3HID = ", p.N3HID);
  report::value(" N4HID = ", p.N4HID);
}

void holes(const Params& p) {
  report::value(" NWSIZE = ", p.NWSIZE);
  report::value(" HOLE BEGINS *IHOLEL* = ", p.IHOLEL);
  report::value(" HOLE ENDS *IHOLER* = ", p.IHOLER);
}

// The block of a failed check (1..16), then the stop.
[[noreturn]] void check_block(int32_t check, const RunState& s, const Sizes& z) {
  const Params& p = s.p;
  // range_block never returns, so checks 1..6 go no further.
  if (check <= 6) range_block(check, p, s.L);
  report::empty();
  // Only checks 15 and 16 have a header without the asterisks.
  report::text(check == 15 || check == 16 ? " INPUT:" : " ***INPUT:");
  switch (check) {
  case 7:
    report::text(" THE RUN-TIME PARAMETER *NLAYER* IS TOO LARGE");
    report::text(" MAXIMAL NUMBER OF LAYERS IS 5 ");
    report::text(" INCLUDING INPUT LAYER AND OUTPUT LAYER");
    report::value(" NLAYER = ", p.NLAYER);
    report::value(" NIALPH = ", p.NIALPH);
    report::value(" NOALPH = ", p.NOALPH);
    report::value(" NWSIZE = ", p.NWSIZE);
    report::value(" N2HID = ", p.N2HID);
    report::value(" N3HID = ", p.N3HID);
    report::value(" N4HID = ", p.N4HID);
    break;
  case 8:
    report::text(" THE RUN-TIME PARAMETER *NLAYER* IS NOT IN");
    report::text(" CORRESPONDANCE WITH THE NUMBER OF NON-ZERO");
    report::text(" HIDDEN LAYER PARAMETERS.");
    hidden_layers(p);
    break;
  case 9:
    report::text(" THE FIRST HIDDEN LAYER IS WITHOUT UNITS");
    hidden_layers(p);
    break;
  case 10:
    report::text(" THE SECOND HIDDEN LAYER IS WITHOUT UNITS");
    hidden_layers(p);
    break;
  case 11:
    report::text(" ILLEGAL HOLES IN THE WINDOW");
    report::text(" MAXIMAL VALUES ARE *NWSIZE*");
    holes(p);
    break;
  case 12:
    report::text(" ILLEGAL NEGATIVE LENGTH OF HOLE IN THE WINDOW");
    holes(p);
    break;
  case 13:
    report::text(" IN THE *ICOVER* WINDOW MODE");
    report::text(" (RECEPTIVE FIELDS)");
    report::text(" THE NUMBER OF HIDDEN UNITS IN THE SECOND");
    report::text(" LAYER IS NOT COMPATIBLE WITH THE VALUES");
    report::text(" OF *NWSIZE* AND *ICOVER*");
    report::text(" N2HID SHOULD EQUAL:  NWSIZE - ICOVER + 1");
    report::value(" N2HID = ", p.N2HID);
    report::value(" NWSIZE ", p.NWSIZE);
    report::value(" ICOVER = ", p.ICOVER);
    f2c::stop_failure();  // this block has no closing empty line
  case 14:
    report::text(" THE COMPILE-TIME PARAMETER *MNSYN*");
    report::text(" IS TOO SMALL");
    // This shows the unclamped 64-bit count, since the run state's NSYN is clamped to 32 bits by
    // fit32.
    report::wide_value(" NSYN = ", z.nsyn);
    report::value(" MNSYN = ", s.L.MNSYN);
    break;
  case 15:
    report::text(" THE COMPILE-TIME PARAMETER *MNSYNB* SHOULD");
    report::text(" IN THE BATCH UPDATE MODE BE EQUAL TO *MNSYN*");
    report::value(" MNSYN = ", s.L.MNSYN);
    report::value(" MNSYNB = ", s.L.MNSYNB);
    // Here it is the run state's clamped NSYN that is shown.
    report::value(" NSYN = ", s.NSYN);
    report::value(" IEUP = ", p.IEUP);
    break;
  default:  // 16
    report::text(" THE COMPILE-TIME PARAMETER *NCODES* IS TOO");
    report::text(" SMALL COMPARED WITH *LEARNC* AND *TESTC*.");
    report::value(" NCODES = ", s.L.NCODES);
    report::value(" LEARNC = ", p.LEARNC);
    report::value(" TESTC = ", p.TESTC);
    break;
  }
  report::empty();
  f2c::stop_failure();
}

// All refusals go into one block: each rule line, then its values. Each value is visited so the
// report::value that matches its held type writes it.
[[noreturn]] void refusal_block(const std::vector<Refusal>& refused) {
  report::empty();
  report::text(" ***INPUT:");
  for (const Refusal& r : refused) {
    report::text(r.rule);
    for (const RefusedValue& v : r.values) std::visit([&](auto x) { report::value(v.label, x); }, v.value);
  }
  report::empty();
  f2c::stop_failure();
}

// Each record overwrites COMMENT, so only the last one read is left for the error block.
void read_comments(RunState& s, int32_t count) {
  for (int32_t c = 0; c < count; ++c)
    expect_ok(s, f2c::FmtRead(f2c::kStdin, "(80A1)", Branch::error).each_char(s.COMMENT.data(), kTextLength).finish());
}

// The item's comment records are read first. The field is a variant of member pointers and each
// case picks its alternative by kind, so a kind that does not match its field's type makes
// std::get throw.
void read_item(RunState& s, const Item& item) {
  Params& p = s.p;
  read_comments(s, item.comments);
  constexpr int in = f2c::kStdin;
  switch (item.kind) {
  case ItemKind::text:
    expect_ok(s, f2c::FmtRead(in, "(A80)", Branch::error)
                     .chars((p.*std::get<Text Params::*>(item.field)).data(), kTextLength)
                     .finish());
    break;
  case ItemKind::integer:
    expect_ok(s, f2c::ListRead(in, Branch::error).integer(p.*std::get<int32_t Params::*>(item.field)).finish());
    break;
  case ItemKind::real:
    expect_ok(s, f2c::ListRead(in, Branch::error).real(p.*std::get<float Params::*>(item.field)).finish());
    break;
  case ItemKind::input_alphabet:
    // An empty alphabet still takes its record.
    expect_ok(s, f2c::FmtRead(in, "(80A1)", Branch::error).each_char(&p.LETIN[1], p.NIALPH).finish());
    break;
  case ItemKind::output_alphabet:
    expect_ok(s, f2c::FmtRead(in, "(80A1)", Branch::error).each_char(&p.LETOUT[1], p.NOALPH).finish());
    break;
  case ItemKind::rules:
    // One record per rule and none at all for NRULES <= 0. Rules past the table
    // are read and dropped; the refusals stop such a run before any file is opened.
    for (int32_t r = 1; r <= p.NRULES; ++r) {
      Text dropped{};
      Text& rule = r <= kMaxRules ? p.RULES[r] : dropped;
      expect_ok(s, f2c::FmtRead(in, "(A80)", Branch::error).chars(rule.data(), kTextLength).finish());
    }
    break;
  case ItemKind::repeats:
    // NOALPH values over as many records as they take; one record when NOALPH is 0.
    expect_ok(s, f2c::ListRead(in, Branch::error).integers(&p.IRPEAT[1], p.NOALPH).finish());
    break;
  case ItemKind::letter:
    // A single character, read from a record of its own.
    expect_ok(s, f2c::FmtRead(in, "(80A1)", Branch::error)
                     .each_char(&(p.*std::get<unsigned char Params::*>(item.field)), 1)
                     .finish());
    break;
  }
}

// Example: 3000000000 becomes INT32_MAX and -5000000000 becomes INT32_MIN.
int32_t fit32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// Reads every parameter item in order and runs the checks due after each one. The derived sizes
// are set once item 29 is in. The refusals of the whole set come next, and the sequence input is
// read last.
void INPUT(RunState& s) {
  s.NETS = 1;
  s.SEQSTART[1] = 0;
  // The comment buffer is blanked so the read-error block shows blanks when no comment has been
  // read.
  s.COMMENT.fill(' ');
  Sizes z;
  for (const Item& item : parameter_items()) {
    read_item(s, item);
    // Until item 29 is read, z holds a default Sizes, so any check after an earlier item sees
    // that.
    if (item.number == 29) {
      z = derived_sizes(s.p);
      s.NFEED = fit32(z.nfeed);
      s.NSYN = fit32(z.nsyn);
      s.NTCELL = fit32(z.ntcell);
    }
    for (int32_t check : checks_after_item(item.number))
      if (check_fails(check, s.p, s.L, z)) check_block(check, s, z);
  }
  // Refusals are made only after every item, from the complete parameters and sizes.
  std::vector<Refusal> refused = refusals(s.p, z);
  if (!refused.empty()) refusal_block(refused);
  // Only a run that passed every check and refusal reads its sequences.
  read_sequence_input(s);
}

}  // namespace veldra
