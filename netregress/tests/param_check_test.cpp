/*
 * Tests check_params and too_many_examples against a baseline parameter set that passes every
 * rule. Each case changes one or a few fields of a fresh copy and expects exactly the listed
 * refusals, each with its rule text and offending value, in the order check_params returns them.
 * too_many_examples is tested on its own, because check_params does not report the sum of LEARNC
 * and TESTC, only each count by itself.
 */
#include "param_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace ormisk {
namespace {

// Fields left unset keep the Params defaults, and the tests rely on those defaults passing. Each
// file name is blank-padded with an 'f' in front, so its counted length is 1. A length runs up to
// the last non-blank character: an 'x' at index 255 gives 256.
Params sound() {
  Params p;
  p.CUTOFF = 10.0f;
  p.TEST_FREQUENCE = 1;
  p.NIN = 2;
  p.NH1 = 3;
  p.NOUT = 1;
  p.LEARNC = 4;
  p.TESTC = 2;
  p.USE_SEQUENCE_INPUT = -1;
  for (Text* t : {&p.SYNAPS_FILENAME, &p.TEST_DATA_FILENAME, &p.LEARN_DATA_FILENAME, &p.PLOT_DATA_FILENAME}) {
    t->fill(' ');
    (*t)[0] = 'f';
  }
  return p;
}

TEST(ParamCheck, SoundParametersPass) {
  Params p = sound();
  EXPECT_TRUE(check_params(p).empty());
  EXPECT_FALSE(too_many_examples(p));
  // 89999 + 1 = 90000 is still allowed. One more example makes 90001, which crosses the limit.
  p.LEARNC = 89999;
  p.TESTC = 1;
  EXPECT_FALSE(too_many_examples(p));
  p.TESTC = 2;
  EXPECT_TRUE(too_many_examples(p));
  EXPECT_TRUE(check_params(p).empty());  // that one has its own block
}

// Each row names the change for failure messages and gives the rule text and ivalue of the single
// refusal it must cause.
TEST(ParamCheck, EachRefusal) {
  struct Row {
    const char* what;
    std::function<void(Params&)> change;
    std::string rule;
    int32_t value;
  } rows[] = {
      {"negative LEARNC", [](Params& p) { p.LEARNC = -1; }, " THE PARAMETER *LEARNC* MUST NOT BE NEGATIVE.", -1},
      {"negative TESTC", [](Params& p) { p.TESTC = -20000; }, " THE PARAMETER *TESTC* MUST NOT BE NEGATIVE.", -20000},
      {"NBIN 0",
       [](Params& p) {
         // NBIN is checked only when ICETA is above 0, so both fields are set here.
         p.ICETA = 1;
         p.NBIN = 0;
       },
       " WITH *ICETA* > 0 THE PARAMETER *NBIN* MUST LIE IN 1 TO 20.", 0},
      {"NBIN 21",
       [](Params& p) {
         p.ICETA = 1;
         p.NBIN = 21;
       },
       " WITH *ICETA* > 0 THE PARAMETER *NBIN* MUST LIE IN 1 TO 20.", 21},
      {"TEST FREQUENCE 0", [](Params& p) { p.TEST_FREQUENCE = 0; }, " THE PARAMETER *TEST FREQUENCE* MUST NOT BE 0.",
       0},
      {"NIN 401", [](Params& p) { p.NIN = 401; }, " THE PARAMETER *NIN* MUST LIE IN 0 TO 400.", 401},
      {"NIN -1", [](Params& p) { p.NIN = -1; }, " THE PARAMETER *NIN* MUST LIE IN 0 TO 400.", -1},
      {"NH1 2001", [](Params& p) { p.NH1 = 2001; }, " THE PARAMETER *NH1* MUST LIE IN 0 TO 2000.", 2001},
      {"NH2 -3", [](Params& p) { p.NH2 = -3; }, " THE PARAMETER *NH2* MUST LIE IN 0 TO 2000.", -3},
      {"NH2 without NH1",
       [](Params& p) {
         p.NH1 = 0;
         p.NH2 = 4;
       },
       " THE PARAMETER *NH2* MUST BE 0 WHEN *NH1* IS 0.", 4},
      {"NOUT 11", [](Params& p) { p.NOUT = 11; }, " THE PARAMETER *NOUT* MUST LIE IN 0 TO 10.", 11},
      {"too many cells",
       [](Params& p) {
         // 400 + 1 + 1900 + 10 = 2311 cells, one over 2310. The weights stay under their own
         // limit, so only the cell rule fires.
         p.NIN = 400;
         p.NH1 = 1;
         p.NH2 = 1900;
         p.NOUT = 10;
       },
       " THE NETWORK HAS MORE THAN 2310 CELLS.", 2311},
      {"too many weights",
       [](Params& p) {
         // With NOUT at 1 from sound(), there are 1100 * (400 + 1) + 1 * (1100 + 1) = 441100 +
         // 1101 = 442201 weights and thresholds. The 400 + 1100 + 1 = 1501 cells stay under 2310.
         p.NIN = 400;
         p.NH1 = 1100;
       },
       " THE NETWORK HAS MORE THAN 421310 WEIGHTS AND THRESHOLDS.", 1100 * 401 + 1101},
      {"USE SEQUENCE INPUT 11", [](Params& p) { p.USE_SEQUENCE_INPUT = 11; },
       " THE PARAMETER *USE SEQUENCE INPUT* MUST NOT EXCEED 10.", 11},
      {"DUMP FREQUENCE 0",
       [](Params& p) {
         // DUMP_FREQUENCE is checked only with COMPUTE_CC at -1. The default setting lets a 0
         // pass, as shown further down.
         p.COMPUTE_CC = -1;
         p.DUMP_FREQUENCE = 0;
       },
       " THE PARAMETER *DUMP FREQUENCE* MUST NOT BE 0 WHEN SYNAPSES ARE DUMPED.", 0},
      {"long synapse file name", [](Params& p) { p.SYNAPS_FILENAME[255] = 'x'; },
       " THE *SYNAPS FILENAME* IS LONGER THAN 255 CHARACTERS.", 256},
      {"long test file name", [](Params& p) { p.TEST_DATA_FILENAME.fill('t'); },
       " THE *TEST DATA FILENAME* IS LONGER THAN 255 CHARACTERS.", 1024},
      {"long learn file name", [](Params& p) { p.LEARN_DATA_FILENAME[300] = 'l'; },
       " THE *LEARN DATA FILENAME* IS LONGER THAN 255 CHARACTERS.", 301},
  };
  // Each row starts from a fresh sound() so that no change leaks into the next row.
  for (const Row& r : rows) {
    Params p = sound();
    r.change(p);
    std::vector<Refusal> got = check_params(p);
    // ASSERT stops the row before got[0] is read from an empty result.
    ASSERT_EQ(got.size(), 1u) << r.what;
    EXPECT_EQ(got[0].rule, r.rule) << r.what;
    EXPECT_EQ(got[0].ivalue, r.value) << r.what;
  }
}

TEST(ParamCheck, CutoffMustBePositive) {
  // NaN is included because every comparison with it is false, so a "greater than 0" rule must
  // still refuse it. These refusals are flagged is_real, unlike the integer ones that carry
  // ivalue.
  for (float cutoff : {0.0f, -1.0f, std::nanf("")}) {
    Params p = sound();
    p.CUTOFF = cutoff;
    std::vector<Refusal> got = check_params(p);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].is_real);
    EXPECT_EQ(got[0].rule, " THE PARAMETER *CUTOFF* MUST BE GREATER THAN 0.");
  }
}

// File names and settings are checked only where they are used. With no examples, the learn and
// test names may be full; the plot name and NBIN or DUMP_FREQUENCE are not checked under these
// settings.
TEST(ParamCheck, UnusedNamesAndSettingsAreNotChecked) {
  Params p = sound();
  p.LEARNC = 0;
  p.TESTC = 0;
  p.LEARN_DATA_FILENAME.fill('l');  // never opened without learning examples
  p.TEST_DATA_FILENAME.fill('t');
  p.PLOT_DATA_FILENAME.fill('p');  // never opened at all
  p.NBIN = 0;                      // no balanced sampling
  p.DUMP_FREQUENCE = 0;            // no periodic dumps
  EXPECT_TRUE(check_params(p).empty());
}

TEST(ParamCheck, HugeCountsWithANegativeOneAreRefusedEach) {
  Params p = sound();
  p.LEARNC = 100000;
  // 100000 + (-20000) = 80000 is under 90000, so too_many_examples stays false. Each count is
  // still refused by its own rule, with TESTC's refusal first.
  p.TESTC = -20000;  // the sum alone would pass
  EXPECT_FALSE(too_many_examples(p));
  std::vector<Refusal> got = check_params(p);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].rule, " THE PARAMETER *TESTC* MUST NOT BE NEGATIVE.");
  EXPECT_EQ(got[1].rule, " THE PARAMETER *LEARNC* MUST NOT EXCEED 90000.");
}

}  // namespace
}  // namespace ormisk
