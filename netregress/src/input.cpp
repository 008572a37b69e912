// INPUT and RCODEW: the parameter file, its check, the example files and the
// coding of sequence examples.
#include "netshared/f2c_io.h"
#include "param_check.h"
#include "routines.h"

#include <variant>

namespace ormisk {
namespace {

// The two example files use separate units, so the learning file, left open when
// USE_SEQUENCE_INPUT is 0, never shares a unit with the test file.
constexpr int kLearnUnit = 2;
constexpr int kTestUnit = 3;

using Field = std::variant<Text Params::*, int32_t Params::*, float Params::*>;

// One value of the parameter file: the number of comment records skipped before it, and the member
// it is stored in, whose type picks how it is read.
struct Item {
  int comments;  // comment records before the value
  Field field;
};

// The parameter file, in order: 58 comment records and 32 values.
const Item kItems[] = {
    {6, &Params::RUN_IDENTIFICATION},
    {4, &Params::IVIRGN},
    {4, &Params::OFFNUM},
    {1, &Params::ONNUM},
    {4, &Params::SYNFAC},
    {1, &Params::CUTOFF},
    {4, &Params::LOGERR},
    {1, &Params::ETA},
    {1, &Params::ICETA},
    {1, &Params::NBIN},
    {1, &Params::LEARNING_CYCLES},
    {1, &Params::IRPEAT},
    {1, &Params::TEST_FREQUENCE},
    {1, &Params::BACKPROP_LIMIT},
    {1, &Params::RANDOMIZE},
    {1, &Params::EPOCH_UPDATE},
    {4, &Params::NIN},
    {1, &Params::NH1},
    {1, &Params::NH2},
    {1, &Params::NOUT},
    {1, &Params::LEARNC},
    {1, &Params::SKIPPED_TRAINING_EXAMPLES},
    {1, &Params::TESTC},
    {1, &Params::SKIPPED_TEST_EXAMPLES},
    {1, &Params::USE_SEQUENCE_INPUT},
    {4, &Params::COMPUTE_CC},
    {1, &Params::DUMP_FREQUENCE},
    {1, &Params::SINGLE_EXAMPLE_OUTPUT},
    {4, &Params::SYNAPS_FILENAME},
    {1, &Params::TEST_DATA_FILENAME},
    {1, &Params::LEARN_DATA_FILENAME},
    {1, &Params::PLOT_DATA_FILENAME},
};

// A formatted read finishes its record, so taking one character skips a whole comment line
// whatever its length.
void skip_record(int unit) {
  char scratch;
  f2c::FmtRead(unit, "(80A1)").chars(&scratch, 1);
}

// Texts are read as the full record with an A edit, so inner blanks survive; integers and reals
// use list-directed reads of the next value.
void read_item(Params& p, const Item& item) {
  for (int c = 0; c < item.comments; ++c) skip_record(f2c::kStdin);
  if (auto t = std::get_if<Text Params::*>(&item.field))
    f2c::FmtRead(f2c::kStdin, "(A1024)").chars((p.**t).data(), NAMELEN);
  else if (auto i = std::get_if<int32_t Params::*>(&item.field))
    f2c::ListRead(f2c::kStdin).integer(p.**i);
  else
    f2c::ListRead(f2c::kStdin).real(p.*std::get<float Params::*>(item.field));
}

void too_many_block(const Params& p) {
  f2c::empty_record();
  f2c::ListWrite(f2c::kStdout).text(" INPUT:");
  f2c::ListWrite(f2c::kStdout).text(" THE COMPILE-TIME PARAMETER *NCODES* IS TOO");
  f2c::ListWrite(f2c::kStdout).text(" SMALL COMPARED WITH *LEARNC* AND *TESTC*.");
  f2c::ListWrite(f2c::kStdout).text(" NCODES = ").integer(NCODES);
  f2c::ListWrite(f2c::kStdout).text(" LEARNC = ").integer(p.LEARNC);
  f2c::ListWrite(f2c::kStdout).text(" TESTC = ").integer(p.TESTC);
  f2c::empty_record();
  f2c::stop_failure();
}

// Prints each refused rule, then its label with a real or integer value as the refusal records,
// and calls stop_failure after the last one.
void refusal_block(const std::vector<Refusal>& refusals) {
  f2c::empty_record();
  f2c::ListWrite(f2c::kStdout).text(" INPUT:");
  for (const Refusal& r : refusals) {
    f2c::ListWrite(f2c::kStdout).text(r.rule);
    if (r.is_real)
      f2c::ListWrite(f2c::kStdout).text(r.label).real(r.rvalue);
    else
      f2c::ListWrite(f2c::kStdout).text(r.label).integer(r.ivalue);
  }
  f2c::empty_record();
  f2c::stop_failure();
}

// Maps the 20 letters to 1..20 by byte value, for example 'A' to 1 and 'C' to 2; RCODEW takes an
// entry of 0 as a letter outside this alphabet.
void fill_letter_table(RunState& s) {
  const char* letters = "ACDEFGHIKLMNPQRSTVWY";
  for (int32_t k = 0; k < NALPHA; ++k) s.LETIDX[static_cast<unsigned char>(letters[k])] = k + 1;
}

// Reads the examples first..first+count-1 of one example file.
void read_examples(RunState& s, int unit, const Text& name, int32_t skipped, int32_t first, int32_t count) {
  const Params& p = s.p;
  f2c::open_old(unit, name.data(), NAMELEN);
  if (p.USE_SEQUENCE_INPUT < 0) {
    for (int32_t k = 0; k < skipped; ++k) {
      float scratch;
      f2c::ListRead(unit).real(scratch);
    }
    // Inputs and then targets of one example come in a single list-directed read, so they may be
    // split over records in any way.
    for (int32_t ex = first; ex < first + count; ++ex)
      f2c::ListRead(unit).reals(s.exin(ex), p.NIN).reals(s.extgt(ex), p.NOUT);
  } else if (p.USE_SEQUENCE_INPUT > 0) {
    for (int32_t k = 0; k < skipped; ++k) skip_record(unit);
    // Each record holds NLETTERS letters, a blank and one target, which is read into the first
    // target slot.
    for (int32_t ex = first; ex < first + count; ++ex)
      f2c::FmtRead(unit, "(10A1,1X,F10.8)").each_char(s.seqin(ex), NLETTERS).real(s.extgt(ex)[0]);
  } else {
    return;  // examples not read: the file stays open and every example stays 0
  }
  f2c::close(unit);
}

}  // namespace

void INPUT(RunState& s) {
  Params& p = s.p;
  for (const Item& item : kItems) read_item(p, item);

  // The example count is checked before the other rules and before anything is sized by it.
  if (too_many_examples(p)) too_many_block(p);
  std::vector<Refusal> refusals = check_params(p);
  if (!refusals.empty()) refusal_block(refusals);

  allocate_examples(s);
  if (p.USE_SEQUENCE_INPUT > 0) fill_letter_table(s);
  if (p.LEARNC > 0) read_examples(s, kLearnUnit, p.LEARN_DATA_FILENAME, p.SKIPPED_TRAINING_EXAMPLES, 1, p.LEARNC);
  // Test examples follow the learning ones in the same arrays: learning examples are 1..LEARNC and
  // test examples LEARNC+1..LEARNC+TESTC.
  if (p.TESTC > 0) read_examples(s, kTestUnit, p.TEST_DATA_FILENAME, p.SKIPPED_TEST_EXAMPLES, p.LEARNC + 1, p.TESTC);
  // Coding runs after both files are read, since it covers every example.
  if (p.USE_SEQUENCE_INPUT > 0) RCODEW(s);
}

// Turns each example's letters into inputs: each position owns NALPHA units, one of which gets
// ONNUM, while an 'X' leaves the whole position at 0.
void RCODEW(RunState& s) {
  const Params& p = s.p;
  for (int32_t ex = 1; ex <= s.nexamples; ++ex) {
    float* in = s.exin(ex);
    for (int32_t i = 0; i < p.NIN; ++i) in[i] = 0.0f;
    const char* letters = s.seqin(ex);
    for (int32_t pos = 1; pos <= p.USE_SEQUENCE_INPUT; ++pos) {
      unsigned char c = static_cast<unsigned char>(letters[pos - 1]);
      if (c == 'X') continue;
      int32_t k = s.LETIDX[c];
      // An unknown letter is reported with its example and position, and then stop_failure is
      // called.
      if (k == 0) {
        f2c::empty_record();
        f2c::ListWrite(f2c::kStdout).text(" **RCODEW:");
        f2c::ListWrite(f2c::kStdout).text(" A NON-EXISTING INPUT LETTER IS");
        f2c::ListWrite(f2c::kStdout).text(" ENCOUNTERED IN SEQIN. ");
        f2c::ListWrite(f2c::kStdout).text(" SEQUENCE # = ").integer(ex);
        f2c::ListWrite(f2c::kStdout).text(" LETTER NUMBER = ").integer(pos);
        f2c::empty_record();
        f2c::stop_failure();
      }
      // For example, position 2 holding 'C' (k = 2) sets in[1*20 + 1], the 22nd input.
      in[(pos - 1) * NALPHA + k - 1] = p.ONNUM;
    }
  }
}

}  // namespace ormisk
