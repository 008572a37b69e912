// The records and blocks of the preparation steps: the DNA recoding, the
// sequence reduction and the order of the learning sequences.
#include "core/dna_recoding.h"
#include "core/random_orders.h"
#include "core/reduction.h"
#include "io/report.h"
#include "io/routines.h"
#include "netshared/f2c_io.h"

namespace veldra {
namespace {

using Block = Reduction::Block;

// Writes the two lines that open each MAXRED refusal: the parameter's name, then how it falls
// short. Callers that name a bound follow with one more line holding that bound.
void maxred_lines(std::string_view too_small) {
  report::text(" THE COMPILE-TIME PARAMETER *MAXRED* ");
  report::text(too_small);
}

// Closes a MAXRED refusal with the advice, an empty line and the current MAXRED limit held in s.L.
void increase_maxred(const RunState& s) {
  report::text(" INCREASE *MAXRED* (IN REDUCE)");
  report::empty();
  report::value(" MAXRED = ", s.L.MAXRED);
}

// Writes the ***REDUCE block that matches r.block, with the parameters and measured sizes behind
// the refusal, then an empty line, and ends the run. REDUCE calls it only when the block is not
// none, so the empty none case is never reached from there.
[[noreturn]] void reduction_block(const RunState& s, const Reduction& r) {
  const Params& p = s.p;
  report::empty();
  report::text(" ***REDUCE:");
  switch (r.block) {
  case Block::option:
    report::text(" THE RUN-TIME PARAMETER *IREDUC* ");
    report::text(" HAS AN ILLEGAL VALUE");
    report::text(" VALID OPTIONS FOR SEQUENCE REDUCTION ARE:");
    // One label per valid option, 1 through kReduceOptions, taken from reduction_label, so the
    // list follows the option count.
    for (int32_t k = 1; k <= kReduceOptions; ++k) report::text(reduction_label(k));
    report::text(" IREDUC < 0: COMPLETE SEQUENCES");
    report::empty();
    report::value(" IREDUC = ", p.IREDUC);
    break;
  case Block::negative_flanks:
    report::text(" THE FLANKS OF THE SEQUENCE REDUCTION MUST NOT BE NEGATIVE");
    report::value(" ILEFT = ", p.ILEFT);
    report::value(" IRIGHT = ", p.IRIGHT);
    break;
  case Block::flanks:
    maxred_lines(" IS TOO SMALL, SMALLER THAN ");
    // The bound shown depends on IREDUC: with option 2 the text names the doubled flanks,
    // otherwise the plain sum of the flanks plus one.
    report::text(p.IREDUC == 2 ? " *2ILEFT* + *2IRIGHT* + 1 " : " *ILEFT* + *IRIGHT* + 1 ");
    report::text(" THE REDUCED SEQUENCES ARE THEREFORE TOO LONG");
    increase_maxred(s);
    report::value(" ILEFT = ", p.ILEFT);
    report::value(" IRIGHT = ", p.IRIGHT);
    report::value(" IREDUC = ", p.IREDUC);
    break;
  case Block::window:
    maxred_lines(" IS TOO SMALL, SMALLER THAN ");
    report::text(" *NWSIZE*");
    report::text(" THE REDUCED SEQUENCES ARE THEREFORE TOO LONG");
    increase_maxred(s);
    report::value(" NWSIZE = ", p.NWSIZE);
    break;
  case Block::exon:
    maxred_lines(" IS TOO SMALL");
    report::text(" A REDUCED EXON SEQUENCE IS TOO LONG");
    increase_maxred(s);
    report::value(" ICODE = ", r.icode);
    report::value(" EXON LENGTH = ", r.exon);
    report::value(" ILEFT = ", p.ILEFT);
    report::value(" IRIGHT = ", p.IRIGHT);
    report::value(" ILRAN = ", r.ilran);
    report::value(" IRRAN = ", r.irran);
    // The total may need more than 32 bits, so it goes through wide_value rather than value.
    report::wide_value(" TOTAL LENGTH = ", r.length);
    break;
  case Block::count:
    report::text(" THE SIZE OF THE NEW TRAINING AND TEST SET OF");
    report::text(" REDUCED SEQUENCES IS LARGER THAN *NCODES*.");
    report::text(" INCREASE THE COMPILE-TIME PARAMETER *NCODES*");
    report::empty();
    // Both the original and the new counts are shown, so the growth that passed NCODES can be read
    // from the block.
    report::value(" (ORIGINAL) LEARNC = ", r.learnc);
    report::value(" (ORIGINAL) TESTC = ", r.testc);
    report::value(" (NEW) LEARNC = ", r.new_learnc);
    report::value(" (NEW) TESTC = ", r.new_testc);
    report::value(" NCODES = ", s.L.NCODES);
    break;
  case Block::total:
    // The new set holds at most NCODES x MAXRED letters, which may pass MAXDAT.
    report::text(" THE TOTAL LENGTH OF THE REDUCED SEQUENCES IS");
    report::text(" TOO LARGE. INCREASE THE COMPILE-TIME");
    report::text(" PARAMETER *MAXDAT*");
    report::value(" MAXDAT = ", s.L.MAXDAT);
    // r.length carries the summed letter count here, also as a 64-bit value.
    report::wide_value(" LTSUM = ", r.length);
    break;
  case Block::none: break;
  }
  report::empty();
  // Ends the run with status 1 after the block; nothing after this point runs.
  f2c::stop_failure();
}

}  // namespace

// recode_dna does the recoding; a result with done set means it fit and nothing more is written.
// Otherwise the block gives the MAXLET limit and r.letters, the letter count the recoding would
// have needed, and the run stops.
void P2DNA(RunState& s) {
  const DnaRecoding r = recode_dna(s);
  if (r.done) return;
  report::empty();
  report::text(" ***P2DNA:");
  report::text(" THE ARRAYS FOR PRIMARY STRUCTURE AND");
  report::text(" SECONDARY STRUCTURE ARE TOO SMALL");
  report::text(" TO HOLD THE CONVERTED DNA FORMAT.");
  report::text(" INCREASE THE COMPILE-TIME PARAMETER *MAXLET*");
  report::value(" MAXLET = ", s.L.MAXLET);
  report::wide_value(" MAXLET MUST BE AT LEAST = ", r.letters);
  report::empty();
  f2c::stop_failure();
}

// reduce_store decides the whole reduction. A failure writes its block and never returns, so the
// loop below runs only for a successful reduction.
void REDUCE(RunState& s) {
  const Reduction r = reduce_store(s);
  if (r.block != Block::none) reduction_block(s, r);
  // Each value gets its own list-directed record, one line per entry of r.records, and nothing is
  // written when the list is empty.
  for (int32_t v : r.records) f2c::ListWrite(f2c::kStdout).integer(v);
}

// order_sequences reports whether it could build the order for iway. On false, the block shows the
// IWAY it was given and the run stops.
void RANSEQ(RunState& s, int32_t iway) {
  if (order_sequences(s, iway)) return;
  report::empty();
  report::text("A CALL TO *RANSEQ* WENT WRONG. THE PARAMETER");
  report::text("*IWAY* MUST BE POSITIVE OR NEGATIVE.");
  report::value("IWAY = ", iway);
  report::empty();
  f2c::stop_failure();
}

}  // namespace veldra
