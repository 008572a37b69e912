// INPUT, second half: the sequence files, the steps on the filled store, and
// the pattern file.
#include "io/sequence_input.h"

#include "core/sequence_store.h"
#include "io/report.h"
#include "io/routines.h"
#include "netshared/f2c_io.h"

#include <algorithm>

namespace veldra {
namespace {

using f2c::Branch;
using f2c::Outcome;

// Unit numbers the files are opened on: the learning file, the test file, the levels and
// subsequence output files, and the pattern file.
constexpr int kLearnUnit = 2;
constexpr int kTestUnit = 3;
constexpr int kLevelsUnit = 10;
constexpr int kSubsequenceUnit = 11;
constexpr int kPatternUnit = 18;
// Letters per record of the "(80A1)" reads; skip_sequences counts a skipped sequence's records
// with it, so a length of 161 takes (161 + 79) / 80 = 3 records.
constexpr int32_t kLettersPerRecord = 80;

// One sequence file and the part of the store it fills.
struct SequenceFile {
  int unit;
  // A reference into the parameters, so a SequenceFile lives only as long as the call it is built
  // for.
  const Text& name;
  // Picks the messages of the blocks, and whether output letters and distance values are read.
  bool learning;
  int32_t skip;   // sequences passed over at its head
  // The learning file starts at store number 1 and the test file at LEARNC + 1, so test sequences
  // follow the learning sequences in the store.
  int32_t first;  // store number of its first sequence
  int32_t count;
};

[[noreturn]] void read_error_block(const SequenceFile& f, int32_t counter) {
  report::empty();
  report::text(" ***INPUT:");
  report::text(f.learning ? " THE TRAINING SET SEQUENCE FILE" : " THE TEST SET SEQUENCE FILE");
  report::value(" IS OUT OF ORDER AT OR CLOSE TO SEQUENCE: ", std::max(1, counter - 1));
  report::text(" THE LENGTH OR THE POSITIONING OF IT MAY BE WRONG ");
  report::value(" FILE NAME: ", f.name);
  report::empty();
  f2c::stop_failure();
}

[[noreturn]] void end_of_file_block(const RunState& s, const SequenceFile& f) {
  const Params& p = s.p;
  report::empty();
  report::text(" ***INPUT:");
  report::text(f.learning ? " THE TRAINING SET SEQUENCE FILE HAS TOO FEW" : " THE TEST SET SEQUENCE FILE HAS TOO FEW");
  report::text(" SEQUENCES IN IT");
  report::value(" FILE NAME: ", f.name);
  if (f.learning)
    f2c::ListWrite(f2c::kStdout).text(" LEARNC = ").integer(p.LEARNC).text(" LSKIP = ").integer(p.LSKIP);
  else
    f2c::ListWrite(f2c::kStdout).text(" TESTC = ").integer(p.TESTC).text(" ITSKIP = ").integer(p.ITSKIP);
  report::empty();
  f2c::stop_failure();
}

// The read-error block's sequence is the counter less one (at least 1): while
// skipping, the counter is the skipped sequence's ordinal; then the store number.
void expect_ok(const RunState& s, const SequenceFile& f, Outcome o, int32_t counter) {
  // Any other outcome returns normally and the read goes on.
  if (o == Outcome::error) read_error_block(f, counter);
  if (o == Outcome::end) end_of_file_block(s, f);
}

[[noreturn]] void length_block(const RunState& s, const SequenceFile& f, int32_t i, bool too_long) {
  report::empty();
  report::text(" ***INPUT:");
  if (too_long) {
    report::text(" A SEQUENCE IS TOO LONG - INCREASE");
    report::text(" THE COMPILE-TIME PARAMETER *MAXLET*");
  } else {
    report::text(" A SEQUENCE HAS NEGATIVE OR ZERO LENGTH");
    report::text(f.learning ? " CHECK THE LEARNING SET FILE" : " CHECK THE TEST SET FILE");
  }
  report::value(" SEQUENCE # = ", i);
  report::value(" LENGTH = ", s.LCODES[i]);
  f2c::FmtWrite(f2c::kStdout, "(A80)").chars(s.SEQNAM[i].data(), kNameLength);
  report::empty();
  f2c::stop_failure();
}

[[noreturn]] void total_length_block(const RunState& s, int32_t ltsum) {
  report::empty();
  report::text(" ***INPUT:");
  report::text(" THE TOTAL LENGTH OF ALL SEQUENCES IS");
  report::text(" TOO LARGE. INCREASE THE COMPILE-TIME");
  report::text(" PARAMETER *MAXDAT*");
  report::value(" MAXDAT = ", s.L.MAXDAT);
  report::value(" LTSUM = ", ltsum);
  report::empty();
  f2c::stop_failure();
}

// A header record holds a six-digit length, one blank and a 20-character name; the branches turn a
// read error or end of file into an Outcome instead of an abort.
Outcome read_header(int unit, int32_t& length, Name& name) {
  return f2c::FmtRead(unit, "(I6,1X,A20)", Branch::error_and_end)
      .integer(length)
      .chars(name.data(), kNameLength)
      .finish();
}

// A skipped sequence is passed over record by record, however long it claims to be.
void skip_sequences(const RunState& s, const SequenceFile& f) {
  // The learning file and a test file with ITMODE > 0 hold two copies of each sequence's letter
  // records (input and output); other test files hold one.
  const int32_t copies = f.learning || s.p.ITMODE > 0 ? 2 : 1;
  for (int32_t k = 1; k <= f.skip; ++k) {
    int32_t length = 0;
    Name name{};
    expect_ok(s, f, read_header(f.unit, length, name), k);
    // The count is in 64 bits, so rounding up a length near the 32-bit limit cannot overflow; a
    // length of 0 or less gives no records.
    const int64_t records = length > 0 ? (int64_t{length} + kLettersPerRecord - 1) / kLettersPerRecord : 0;
    for (int64_t r = 0; r < records * copies; ++r) {
      char scratch = ' ';
      // Each read takes one character into scratch but still consumes a whole record.
      expect_ok(s, f, f2c::FmtRead(f.unit, "(80A1)", Branch::error_and_end).each_char(&scratch, 1).finish(), k);
    }
  }
}

void read_file(RunState& s, const SequenceFile& f, int32_t& ltsum) {
  const Params& p = s.p;
  // Without output letters in the file, every output position gets the last output letter,
  // LETOUT[NOALPH].
  const bool output_letters = f.learning || p.ITMODE == 1 || p.ITMODE == 2;
  const bool dm_values = p.IDIST > 0 && (f.learning || p.ITMODE == 2);
  f2c::open(f.unit, f.name.data(), kTextLength, f2c::FileStatus::OLD);
  skip_sequences(s, f);
  for (int32_t i = f.first; i < f.first + f.count; ++i) {
    // The header goes straight into store slot i, so the checks below see the length as read.
    expect_ok(s, f, read_header(f.unit, s.LCODES[i], s.SEQNAM[i]), i);
    const int32_t len = s.LCODES[i];
    // Added before the checks, so the total-length block shows a sum that includes this sequence.
    ltsum += len;
    if (len <= 0) length_block(s, f, i, false);
    if (len > s.L.MAXLET) length_block(s, f, i, true);
    // ltsum is shared by both files, so MAXDAT bounds the learning and test sequences together.
    if (ltsum > s.L.MAXDAT) total_length_block(s, ltsum);
    // Each sequence starts where the previous one ends: a start of 1 and a length of 100 put the
    // next at 101. The first test sequence continues from the last learning sequence.
    if (i > 1) s.SEQSTART[i] = s.SEQSTART[i - 1] + s.LCODES[i - 1];

    // The len letters fill the store contiguously from seqin(i, 1); an 81-letter sequence spans
    // two records.
    expect_ok(s, f, f2c::FmtRead(f.unit, "(80A1)", Branch::error_and_end).each_char(&s.seqin(i, 1), len).finish(), i);
    if (output_letters)
      expect_ok(s, f, f2c::FmtRead(f.unit, "(80A1)", Branch::error_and_end).each_char(&s.seqout(i, 1), len).finish(),
                i);
    else
      std::fill_n(&s.seqout(i, 1), len, p.LETOUT[p.NOALPH]);
    // Each position's two distance values come from a record of their own; positions without them
    // in the file get 0.
    if (p.IDIST > 0)
      for (int32_t pos = 1; pos <= len; ++pos) {
        float& unit1 = s.dmval(i, pos, 1);
        float& unit2 = s.dmval(i, pos, 2);
        if (dm_values)
          expect_ok(s, f, f2c::FmtRead(f.unit, "(30F1.0)", Branch::error_and_end).real(unit1).real(unit2).finish(), i);
        else
          unit1 = unit2 = 0.0f;
      }
  }
  f2c::close(f.unit);
}

void read_patterns(RunState& s) {
  Params& p = s.p;
  f2c::open(kPatternUnit, p.PATTERN_FILE_NAME.data(), kTextLength, f2c::FileStatus::OLD);
  for (int32_t j = 1; j <= p.NIALPH; ++j)
    f2c::FmtRead(kPatternUnit, "(A1,1X,40F1.0)").each_char(&p.LETIN[j], 1).reals(&s.pattrn(j, 1), p.LENPAT);
  f2c::close(kPatternUnit);
}

}  // namespace

void read_sequence_input(RunState& s) {
  const Params& p = s.p;
  int32_t ltsum = 0;
  // Both files add to the same ltsum, and the learning file is read first because the test file's
  // store numbers start after it.
  if (p.LEARNC > 0) read_file(s, {kLearnUnit, p.LEARN_DATA_FILE_NAME, true, p.LSKIP, 1, p.LEARNC}, ltsum);
  if (p.TESTC > 0) read_file(s, {kTestUnit, p.TEST_DATA_FILE_NAME, false, p.ITSKIP, p.LEARNC + 1, p.TESTC}, ltsum);

  // These steps work on the filled store, in this order.
  apply_merge_rules(s);
  if (p.IDNA > 0) P2DNA(s);
  if (p.IREDUC > 0) REDUCE(s);
  if (p.IDIST > 0) convert_dm_values(s);
  // The levels and subsequence files are created here and stay open for the window evaluation to
  // write to.
  if (p.WRITE_ACTIVITY_LEVELS_ON_FILE > 0)
    f2c::open(kLevelsUnit, p.LEVELS_FILE_NAME.data(), kTextLength, f2c::FileStatus::NEW);
  if (p.WRITE_LEARNT_SUBSEQUENCES_ON_FILE > 0)
    f2c::open(kSubsequenceUnit, p.SUBSEQUENCE_FILE_NAME.data(), kTextLength, f2c::FileStatus::NEW);
  if (p.LOCALIZATION_OF_QUALITY > 0) set_quality_digits(s);
  write_title(s);
  if (p.LENPAT > 0) read_patterns(s);
}

}  // namespace veldra
