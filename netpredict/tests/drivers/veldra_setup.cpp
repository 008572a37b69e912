// Runs VELDRA's set-up (INPUT, then NETSET) on the run-parameter file on
// standard input, then the actions named on the command line, in order, so that
// end-to-end cases can show the run state, call single routines and reach
// states no run of the program reaches.
//
// usage: veldra_setup [--limits=default|55|51|wide] ACTION...
//   echo      every parameter, the derived sizes, the layout and the sequence store
//   clean     CLEAN
//   counts    CATCNT and CATSUM over the learning and test sets, then the counts
//   code      codes every counted window of every sequence, as training presents them
//   setnet    SETNET(-1)      fresh   SETNET(1)      sigtab   SIGTAB
//   dump      DUMP            ilearn=N   sets the epoch counter
//   runhdr    RUNHDR          check      CHECK
//   nets=N  learnc=N  testc=N  set NETS, LEARNC or TESTC (values a run cannot reach)
//   stored    the epoch count read from the synapse file
//   ranseq=N  RANSEQ(N), then SEQORD(1..LEARNC)
//   catcnt    CATCNT and CATSUM over the learning and test sets, silently
//   train     TRAIN(0, RANDOMIZE)   train=I  TRAIN(I, RANDOMIZE)
//   test=K    TEST(K, 0)            test=K:I TEST(K, I)
//   results   the two results of the last TEST
//   next      ILEARN + 1
//   plain     the plain loops instead of the sparse ones from here on
//   learn     the sample schedule (LEARN)
//   maximal   the two best correlation sums with their epochs
// The wide limits allow two more hidden layers, give the batch-update
// accumulator 1000 entries and the store MAXLET 300 and MAXDAT 1000.
#include "core/coding.h"
#include "core/network.h"
#include "core/params.h"
#include "io/routines.h"
#include "io/schedules.h"
#include "netshared/f2c_io.h"

#include <memory>
#include <string>
#include <string_view>
#include <variant>

extern "C" {
extern int xargc;  // the program's arguments, kept by libf2c's main
extern char** xargv;
}

using namespace veldra;

namespace {

constexpr Limits kLimitsWide{21, 21, 71, 100, 5, 5, 300000, 1000, 2000, 300, 1000, 101, 10000};

void line(std::string_view text) { f2c::ListWrite(f2c::kStdout).text(text); }

void letters(const char* format, const unsigned char* first, int32_t n) {
  f2c::FmtWrite(f2c::kStdout, format).each_char(first, n);
}

void echo_params(const RunState& s) {
  const Params& p = s.p;
  line("PARAMETERS");
  for (const Item& item : parameter_items()) {
    const std::string label = std::string(" ") + item.name + " = ";
    switch (item.kind) {
    case ItemKind::text: {
      const std::string format = std::string("(' ") + item.name + " = ',A80)";
      f2c::FmtWrite(f2c::kStdout, format.c_str()).chars((p.*std::get<Text Params::*>(item.field)).data(), kTextLength);
      break;
    }
    case ItemKind::integer:
      f2c::ListWrite(f2c::kStdout).text(label).integer(p.*std::get<int32_t Params::*>(item.field));
      break;
    case ItemKind::real: f2c::ListWrite(f2c::kStdout).text(label).real(p.*std::get<float Params::*>(item.field)); break;
    case ItemKind::input_alphabet:
      f2c::FmtWrite(f2c::kStdout, "(' INPUT ALPHABET = ',80A1)").each_char(&p.LETIN[1], p.NIALPH);
      break;
    case ItemKind::output_alphabet:
      f2c::FmtWrite(f2c::kStdout, "(' OUTPUT ALPHABET = ',80A1)").each_char(&p.LETOUT[1], p.NOALPH);
      break;
    case ItemKind::rules:
      for (int32_t r = 1; r <= p.NRULES; ++r)
        f2c::FmtWrite(f2c::kStdout, "(' MERGE RULE = ',A80)").chars(p.RULES[r].data(), kTextLength);
      break;
    case ItemKind::repeats: f2c::ListWrite(f2c::kStdout).text(label).integers(&p.IRPEAT[1], p.NOALPH); break;
    case ItemKind::letter: f2c::FmtWrite(f2c::kStdout, "(' LREDUC = ',A1)").each_char(&p.LREDUC, 1); break;
    }
  }
}

void echo_layout(const RunState& s) {
  line("SIZES");
  f2c::ListWrite(f2c::kStdout).text(" NETS = ").integer(s.NETS).text(" NFEED = ").integer(s.NFEED);
  f2c::ListWrite(f2c::kStdout).text(" NSYN = ").integer(s.NSYN).text(" NTCELL = ").integer(s.NTCELL);
  f2c::ListWrite(f2c::kStdout).text(" NCELL = ").integers(&s.NCELL[1], s.NL);
  f2c::ListWrite(f2c::kStdout).text(" ICELL = ").integers(&s.ICELL[1], s.NL);
  for (int32_t l = 2; l <= s.NL; ++l)
    f2c::ListWrite(f2c::kStdout).text(" FIRST ISYN OF LAYER ").integer(l).text(" = ").integer(s.ISYN[l][1]);
  f2c::ListWrite(f2c::kStdout).text(" IFULL = ").integer(s.p.IFULL).text(" ISKIP = ").integer(s.ISKIP);
  f2c::ListWrite(f2c::kStdout).text(" NBASE = ").integer(s.NBASE).text(" MOMENTUM TERM = ").integer(s.MOMENTUM_TERM);
}

void echo_store(RunState& s) {
  const Params& p = s.p;
  line("SEQUENCES");
  for (int32_t i = 1; i <= p.LEARNC + p.TESTC; ++i) {
    f2c::FmtWrite(f2c::kStdout, "(' SEQUENCE',I5,1X,A20,' LENGTH',I6,' START',I7)")
        .integer(i)
        .chars(s.SEQNAM[i].data(), kNameLength)
        .integer(s.LCODES[i])
        .integer(s.SEQSTART[i]);
    letters("(1X,80A1)", &s.seqin(i, 1), s.LCODES[i]);
    letters("(1X,80A1)", &s.seqout(i, 1), s.LCODES[i]);
    if (p.IDIST > 0)
      for (int32_t pos = 1; pos <= s.LCODES[i]; ++pos)
        f2c::FmtWrite(f2c::kStdout, "(' DM',I6,2F8.3)").integer(pos).real(s.dmval(i, pos, 1)).real(s.dmval(i, pos, 2));
  }
  if (p.LENPAT > 0)
    for (int32_t j = 1; j <= p.NIALPH; ++j)
      f2c::FmtWrite(f2c::kStdout, "(' PATTERN ',A1,40F4.1)").each_char(&p.LETIN[j], 1).reals(&s.pattrn(j, 1), p.LENPAT);
  if (p.LOCALIZATION_OF_QUALITY > 0) f2c::FmtWrite(f2c::kStdout, "(' QDIGIT = ',10A1)").each_char(&s.QDIGIT[1], 10);
}

void echo_counts(RunState& s) {
  const Params& p = s.p;
  CATCNT(s, p.LEARNC, p.TESTC);
  CATSUM(s, p.LEARNC, p.TESTC);
  for (int32_t i = 1; i <= p.LEARNC + p.TESTC; ++i) {
    f2c::ListWrite w(f2c::kStdout);
    w.text(" SEQCAT").integer(i).text(" =");
    for (int32_t k = 1; k <= p.NOALPH; ++k) w.integer(s.seqcat(i, k));
  }
  for (int32_t set = 1; set <= 2; ++set) {
    f2c::ListWrite w(f2c::kStdout);
    w.text(" CATTOT").integer(set).text(" =");
    for (int32_t k = 1; k <= p.NOALPH; ++k) w.integer(s.cattot(k, set));
  }
}

void code_every_window(RunState& s) {
  const Params& p = s.p;
  for (int32_t i = 1; i <= p.LEARNC + p.TESTC; ++i)
    for (int32_t pos = 1; pos <= s.LCODES[i]; ++pos)
      if (counted_window(s, s.LCODES[i], pos, s.seqout(i, pos))) stop_on(s, code_window(s, i, pos));
  line("EVERY WINDOW CODED");
}

Limits limits_named(std::string_view name) {
  if (name == "55") return kLimits55;
  if (name == "51") return kLimits51;
  if (name == "wide") return kLimitsWide;
  return kLimitsDefault;
}

}  // namespace

extern "C" int MAIN__(void) {
  int first = 1;
  Limits limits = kLimitsDefault;
  if (xargc > 1 && std::string_view(xargv[1]).substr(0, 9) == "--limits=") {
    limits = limits_named(std::string_view(xargv[1]).substr(9));
    first = 2;
  }
  auto state = std::make_unique<RunState>(limits);
  RunState& s = *state;
  INPUT(s);
  stop_on(s, NETSET(s));
  float hit = 0, dm_hit = 0;
  for (int a = first; a < xargc; ++a) {
    const std::string_view action = xargv[a];
    const auto number_after = [&](std::size_t at) { return std::stoi(std::string(action.substr(at))); };
    if (action == "echo") {
      echo_params(s);
      echo_layout(s);
      echo_store(s);
    } else if (action == "clean") {
      CLEAN(s);
    } else if (action == "counts") {
      echo_counts(s);
    } else if (action == "code") {
      code_every_window(s);
    } else if (action == "setnet") {
      SETNET(s, -1);
    } else if (action == "fresh") {
      SETNET(s, 1);
    } else if (action == "sigtab") {
      SIGTAB(s);
    } else if (action == "dump") {
      DUMP(s);
    } else if (action == "stored") {
      f2c::ListWrite(f2c::kStdout).text(" STORED EPOCHS = ").integer(s.stored_epochs);
    } else if (action.substr(0, 7) == "ranseq=") {
      RANSEQ(s, std::stoi(std::string(action.substr(7))));
      f2c::ListWrite(f2c::kStdout).text(" SEQORD = ").integers(&s.SEQORD[1], s.p.LEARNC);
    } else if (action.substr(0, 7) == "ilearn=") {
      s.ILEARN = number_after(7);
    } else if (action == "runhdr") {
      RUNHDR(s);
    } else if (action == "check") {
      CHECK(s);
    } else if (action.substr(0, 5) == "nets=") {
      s.NETS = std::stoi(std::string(action.substr(5)));
    } else if (action.substr(0, 7) == "learnc=") {
      s.p.LEARNC = std::stoi(std::string(action.substr(7)));
    } else if (action.substr(0, 6) == "testc=") {
      s.p.TESTC = std::stoi(std::string(action.substr(6)));
    } else if (action == "catcnt") {
      CATCNT(s, s.p.LEARNC, s.p.TESTC);
      CATSUM(s, s.p.LEARNC, s.p.TESTC);
    } else if (action == "train" || action.substr(0, 6) == "train=") {
      int32_t iseq = action == "train" ? 0 : number_after(6);
      TRAIN(s, iseq, s.p.RANDOMIZE);
    } else if (action.substr(0, 5) == "test=") {
      const std::size_t colon = action.find(':');
      const int32_t kind = std::stoi(std::string(action.substr(5, colon - 5)));
      const int32_t icode = colon == std::string_view::npos ? 0 : number_after(colon + 1);
      TEST(s, kind, icode, hit, dm_hit);
    } else if (action == "results") {
      f2c::ListWrite(f2c::kStdout).text(" RESULTS = ").real(hit).real(dm_hit);
    } else if (action == "next") {
      ++s.ILEARN;
    } else if (action == "plain") {
      s.plain_arithmetic = true;
    } else if (action == "learn") {
      LEARN(s);
    } else if (action == "maximal") {
      write_best_sums(s);
    } else {
      line("veldra_setup: unknown action");
      f2c::stop_failure();
    }
  }
  f2c::stop();
}
