// TEST: the test pass, its per-sequence report and the window evaluation WINOUT.
#include "core/coding.h"
#include "core/distance_units.h"
#include "core/evaluation.h"
#include "core/sparse_path.h"
#include "core/training.h"
#include "io/report.h"
#include "io/routines.h"
#include "io/set_summaries.h"
#include "netshared/f2c_io.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace veldra {

namespace {

// Used by the SINGLE WINDOW OUTPUT ACTIVITIES = 1 lines, with up to 20 activities per line.
constexpr const char* kActivities = "(' ',I7,1X,A1,1X,A1,1X,A1,2X,20(F5.3,1X))";

// WINOUT: the window's tallies and strings, then its records.
void WINOUT(RunState& s, int32_t icode, int32_t ipos, SequenceTallies& seq, PassTallies& pass) {
  const Params& p = s.p;
  Assignment a;
  // evaluate_window adds the window to both the sequence and the pass tallies, and its failure
  // stops the run.
  stop_on(s, evaluate_window(s, icode, ipos, seq, pass, a));
  if (p.WRITE_LEARNT_SUBSEQUENCES_ON_FILE > 0) SUBOUT(s, icode, ipos, a.hit);
  if (p.WRITE_ACTIVITY_LEVELS_ON_FILE > 0 && p.MODE > 0) write_levels(s);
}

// The window line of SINGLE WINDOW OUTPUT ACTIVITIES = 2: the neighbours of a
// sequence's first and last letter are outside it and show a blank.
void window_line(const RunState& s, int32_t icode, int32_t ipos) {
  const int32_t len = s.LCODES[icode];
  char around[3];
  for (int32_t d = -1; d <= 1; ++d) {
    const int32_t q = ipos + d;
    // At ipos 1 the left neighbour is blank, and at ipos len the right one is.
    around[d + 1] = q >= 1 && q <= len ? static_cast<char>(s.seqin(icode, q)) : ' ';
  }
  const unsigned char observed = s.seqout(icode, ipos);
  f2c::FmtWrite(f2c::kStdout, "(' ',I7,1X,3A1,1X,A1,1X,A1,2X,20(F5.3,1X))")
      .integer(ipos)
      .each_char(around, 3)
      .each_char(&observed, 1)
      .each_char(&s.PRDLET[ipos], 1)
      .reals(&s.ACTIV[s.ICELL[2] + 1], s.NCELL[2]);
}

void sequence_report(RunState& s, int32_t icode, const SequenceTallies& seq, float hit, float dm_hit) {
  const Params& p = s.p;
  const int32_t len = s.LCODES[icode];
  if (p.SINGLE_CODE_PERCENTAGE_OUTPUT > 0) {
    // Printed once, before the first test sequence, store number LEARNC + 1.
    if (icode == p.LEARNC + 1) f2c::FmtWrite(f2c::kStdout, "(/,' TEST SEQUENCES: ')");
    f2c::FmtWrite(f2c::kStdout, "(' #',I3,':',A20,'  LENGTH: ',I7,'  OK: ',I5,' PRCENT: ',F7.3,'  ERR: ',F12.5)")
        .integer(icode)
        .chars(s.SEQNAM[icode].data(), kNameLength)
        .integer(static_cast<int32_t>(seq.windows))
        .integer(seq.hits)
        .real(hit)
        .real(seq.error);
    if (p.SINGLE_CODE_ANSWER_DISTRIBUTION > 0) {
      std::vector<int32_t> counts(static_cast<std::size_t>(p.NOALPH) + 1, 0);
      for (int32_t k = 1; k <= p.NOALPH; ++k) counts[k] = s.seqcat(icode, k);
      distribution_line(s, counts, seq.correct);
    }
    if (p.FIRST_LETTER_DEVIATION > 0) {
      const int32_t first = s.seqcat(icode, 1);
      f2c::FmtWrite(f2c::kStdout, "('    FIRST LETTER SEQUENCE DEVIATION:  ',F12.5,4X,F12.5)")
          .real(seq.deviation)
          .real(static_cast<float>(static_cast<double>(seq.deviation) / (first != 0 ? first : 1)));
    }
    // The distance lines are printed only for learning sequences.
    if (p.IDIST > 0 && icode <= p.LEARNC)
      dm_error_lines(seq.dm_error, dm_hit, seq.dm_all, 2 * len, s.dmcnt(icode, 1), seq.dm_low, s.dmcnt(icode, 2),
                     seq.dm_high);
  }

  const bool test_sequence = icode > p.LEARNC;
  if (p.MODE > 0 && test_sequence && p.WRITE_CATEGORY_ASSIGNMENTS_ON_FILE > 0) RECORD(s, icode);
  if (p.MODE > 0 && test_sequence && p.SINGLE_CODE_SEQUENCE_OUTPUT > 0) {
    report::empty();
    const int32_t first = s.ISKIP + 1;
    // Letters cover positions ISKIP + 1 to len - ISKIP: len 50 with ISKIP 8 prints positions 9 to
    // 42, 34 letters.
    const int32_t n = len - 2 * s.ISKIP;
    auto letters = [&](const auto* from) { f2c::FmtWrite(f2c::kStdout, "(' ',80A1)").each_char(from, n); };
    // A reduction with NWSIZE 0 leaves sequences without letters; they still get their (empty) lines.
    const unsigned char* none = nullptr;
    letters(n > 0 ? &s.seqin(icode, first) : none);
    if (p.IPRIM < 0) letters(n > 0 ? &s.seqout(icode, first) : none);
    // PRDLET, MATLET and QUALET are indexed by position alone and hold only the current sequence.
    letters(&s.PRDLET[first]);
    if (p.LOCALIZATION_OF_MATCH > 0) letters(&s.MATLET[first]);
    if (p.LOCALIZATION_OF_QUALITY > 0) letters(&s.QUALET[first]);
    if (p.IDIST > 0 && p.DISTANCE_MATRIX_OUTPUT > 0)
      f2c::FmtWrite(f2c::kStdout, "(' ',30A1)").each_char(&s.DMLET[1], 2 * len);
  }
  if (p.SINGLE_WINDOW_OUTPUT_ACTIVITIES == 1) {
    report::empty();
    report::text("SINGLE WINDOW OUTPUT ACTIVITIES:");
    for (int32_t pos = s.ISKIP + 1; pos <= len - s.ISKIP; ++pos)
      f2c::FmtWrite(f2c::kStdout, kActivities)
          .integer(pos)
          .each_char(&s.seqin(icode, pos), 1)
          .each_char(&s.seqout(icode, pos), 1)
          .each_char(&s.PRDLET[pos], 1)
          .reals(&s.outact(1, pos), p.NOALPH);
  }
}

// The per-position strings of a sequence of length len, cleared (the
// activities and distance-matrix letters only when something reads them).
void clear_strings(RunState& s, int32_t len) {
  // Positions that no window fills (the ISKIP margins, those passed over by the step, and '-'
  // targets) stay blank.
  std::fill_n(&s.PRDLET[1], len, ' ');
  std::fill_n(&s.MATLET[1], len, ' ');
  std::fill_n(&s.QUALET[1], len, ' ');
  if (s.p.IDIST > 0) std::fill_n(&s.DMLET[1], 2 * len, ' ');
  if (s.p.SINGLE_WINDOW_OUTPUT_ACTIVITIES > 0)
    for (int32_t pos = 1; pos <= len; ++pos) std::fill_n(&s.outact(1, pos), s.L.MNOA, 0.0f);
}

}  // namespace

void TEST(RunState& s, int32_t kind, int32_t icode, float& hit, float& dm_hit) {
  const Params& p = s.p;
  PassTallies pass(s), snapshot(s);
  SequenceTallies seq(s);

  // Defaults that leave the loop empty.
  int32_t first = 0, last = -1;
  switch (kind) {
  case 1:
    // In homology mode kind 1 tests only sequence icode; otherwise it tests every learning
    // sequence. Kind 2 tests all sequences and kind 3 only the test sequences.
    first = p.MODE < 0 ? icode : 1;
    last = p.MODE < 0 ? icode : p.LEARNC;
    break;
  case 2:
    first = 1;
    last = p.LEARNC + p.TESTC;
    break;
  case 3:
    first = p.LEARNC + 1;
    last = p.LEARNC + p.TESTC;
    break;
  default:
    report::text(" TEST:");
    report::value(" THE PARAMETER *KIND* IN TEST MUST BE 1, 2 OR 3.     MODE = ", p.MODE);
    f2c::stop_failure();
  }
  if (kind != 3) {
    // An ILEARN of 0 or less is shown as the pass before learning.
    if (s.ILEARN >= 1)
      f2c::FmtWrite(f2c::kStdout, "(/,' LEARNING CYCLE: ',I10)").integer(s.ILEARN);
    else
      report::text("PRELEARNING CYCLE: ");
  }

  std::optional<SparsePath> sparse;
  if (arithmetic_for(s) == Arithmetic::sparse) sparse.emplace(s);
  // The weights do not change during a pass, so one sparse set-up serves every window.
  const bool quick = sparse && sparse->usable();  // no weight changes during a pass
  // With IFULL 0 the step is 0 and every window is passed over.
  const int64_t step = std::llabs(int64_t{p.IFULL});

  for (int32_t ic = first; ic <= last; ++ic) {
    const int32_t len = s.LCODES[ic];
    seq.clear();
    clear_strings(s, len);
    for (int32_t pos = s.ISKIP + 1; pos <= len - s.ISKIP; ++pos) {
      // A window is taken only where pos % step equals NBASE and the observed letter is not '-':
      // step 3 with NBASE 1 takes positions 1, 4, 7 and so on inside the margins.
      if (step == 0 || pos % step != s.NBASE || s.seqout(ic, pos) == '-') continue;
      seq.windows += 1.0f;
      if (quick) {
        stop_on(s, sparse->code(ic, pos));
        sparse->forward();
      } else {
        stop_on(s, code_window(s, ic, pos));
        FORWRD(s, s.SYNAPS.data());
      }
      // The distance units run on the activities the forward pass has just set.
      if (p.IDIST > 0) DMPROP(s, s.DMSYN.data());
      WINOUT(s, ic, pos, seq, pass);
      if (p.SINGLE_WINDOW_OUTPUT_ACTIVITIES == 2) window_line(s, ic, pos);
    }
    pass.add(seq);
    // The copy taken after sequence LEARNC holds the learning tallies; kind 3 starts past LEARNC
    // and never takes it.
    if (ic == p.LEARNC) snapshot = pass;
    // For example, 30 hits in 40 windows give 75.0.
    hit = seq.windows > 0.0f ? percentage(100.0 * seq.hits, seq.windows) : 0.0f;
    // Measured against 2 x len values, not against the windows counted.
    if (p.IDIST > 0) dm_hit = percentage(100.0 * seq.dm_all, 2.0 * len);
    sequence_report(s, ic, seq, hit, dm_hit);
  }
  // The summaries may overwrite the last sequence's hit and dm_hit.
  set_summaries(s, kind, pass, snapshot, hit, dm_hit);
}

}  // namespace veldra
