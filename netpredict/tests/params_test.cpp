/*
 * Tests the parameter items, the sizes derived from the layer layout, the sixteen numbered checks
 * and their schedule after items, and the refusals of values a run cannot hold. derived_sizes(p)
 * is computed first and handed to check_fails and refusals; the checks also take the Limits of a
 * build. Check cases start from valid(), refusal cases from runnable(), and each changes a few
 * fields through a lambda before comparing the failing check numbers or refused rule texts.
 */
#include "core/params.h"

#include <gtest/gtest.h>

#include <string>

namespace veldra {
namespace {

// Items are numbered 1..80 in order and each carries the count of comment lines before it, 117 in
// all.
TEST(ParameterItems, EightyItemsInFileOrderAfter117CommentLines) {
  const auto& items = parameter_items();
  int32_t comments = 0;
  for (size_t k = 0; k < items.size(); ++k) {
    EXPECT_EQ(items[k].number, static_cast<int32_t>(k) + 1);
    comments += items[k].comments;
  }
  EXPECT_EQ(comments, 117);
  // Four comment lines open each group of items, three the output alphabet.
  for (int32_t n : {2, 16, 21, 30, 32, 34, 47, 56, 59, 74}) EXPECT_EQ(items[n - 1].comments, 4) << n;
  // Items are indexed from 0 here, so items[0] is item 1 and items[21] the output alphabet, item
  // 22.
  EXPECT_EQ(items[0].comments, 6);
  EXPECT_EQ(items[21].comments, 3);
  // The twelve reals, and the items that are no single value.
  int32_t reals = 0;
  for (const Item& item : items) reals += item.kind == ItemKind::real;
  EXPECT_EQ(reals, 12);
  EXPECT_EQ(items[20].kind, ItemKind::input_alphabet);
  EXPECT_EQ(items[21].kind, ItemKind::output_alphabet);
  EXPECT_EQ(items[23].kind, ItemKind::rules);
  EXPECT_EQ(items[37].kind, ItemKind::repeats);
  EXPECT_EQ(items[52].kind, ItemKind::letter);
  EXPECT_STREQ(items[79].name, "PATTERN FILE NAME");
}

// Parameters and expected sizes of one layout; the sizes are 64-bit because a long pattern pushes
// them past int32.
struct Layout {
  const char* what;
  int32_t nialph, nwsize, lenpos, lsize, lcompo, lenpat, nlayer, n2hid, n3hid, noalph;
  int64_t c1, nfeed, nsyn, ntcell;
};

// Worked case: 21 letters × 13 = 273 input cells, 10 hidden and 3 outputs give 10 × (273 + 1) + 3
// × (10 + 1) = 2773 weights and 273 + 10 + 3 = 286 cells, and nfeed is the 10 cells below the
// output layer. With LENPAT set and no composition, input cells are NWSIZE × LENPAT (13 × 4 = 52)
// whatever LENPOS and LSIZE say, and 71 × 100000000 inputs give 21 × (7100000000 + 1) weights.
TEST(DerivedSizes, FollowTheLayers) {
  const Layout cases[] = {
      {"letters, one hidden layer", 21, 13, 0, 0, 0, 0, 3, 10, 0, 3, 273, 10, 2773, 286},
      {"patterns with composition", 21, 15, 0, 0, 1, 3, 3, 5, 0, 3, 65, 5, 348, 73},
      {"position and composition cells", 21, 13, 1, 0, 1, 0, 3, 10, 0, 3, 295, 10, 2993, 308},
      {"patterns drop position and size cells", 21, 13, 1, 1, 0, 4, 3, 10, 0, 3, 52, 10, 563, 65},
      {"size cells", 4, 5, 0, 7, 0, 0, 3, 3, 0, 2, 22, 3, 77, 27},
      {"no hidden layer", 4, 5, 0, 0, 0, 0, 2, 0, 0, 2, 20, 20, 42, 22},
      {"two hidden layers", 4, 3, 0, 0, 0, 0, 4, 5, 4, 2, 12, 4, 99, 23},
      {"a window one wider than the small builds hold", 21, 48, 0, 0, 0, 0, 3, 100, 0, 3, 1008, 100, 101203, 1111},
      {"the widest window the small builds hold", 21, 47, 0, 0, 0, 0, 3, 100, 0, 3, 987, 100, 99103, 1090},
      {"a pattern length far past 32 bits", 21, 71, 0, 0, 0, 100000000, 2, 0, 0, 21, 7100000000, 7100000000,
       149100000021, 7100000021},
  };
  for (const Layout& c : cases) {
    Params p;
    p.NIALPH = c.nialph;
    p.NWSIZE = c.nwsize;
    p.LENPOS = c.lenpos;
    p.LSIZE = c.lsize;
    p.LCOMPO = c.lcompo;
    p.LENPAT = c.lenpat;
    p.NLAYER = c.nlayer;
    p.N2HID = c.n2hid;
    p.N3HID = c.n3hid;
    p.NOALPH = c.noalph;
    const Sizes z = derived_sizes(p);
    EXPECT_EQ(input_cells(p), c.c1) << c.what;
    EXPECT_EQ(z.cells[1], c.c1) << c.what;
    EXPECT_EQ(z.nfeed, c.nfeed) << c.what;
    EXPECT_EQ(z.nsyn, c.nsyn) << c.what;
    EXPECT_EQ(z.ntcell, c.ntcell) << c.what;
    EXPECT_EQ(z.cells[c.nlayer], c.noalph) << c.what;
  }
}

// Outside 2..5 layers derived_sizes yields no weights at all.
TEST(DerivedSizes, NoLayoutForALayerCountOutsideTwoToFive) {
  Params p;
  p.NIALPH = 4;
  p.NWSIZE = 5;
  for (int32_t nl : {-1, 0, 1, 6}) {
    p.NLAYER = nl;
    EXPECT_EQ(derived_sizes(p).nsyn, 0) << nl;
  }
}

// Each case: the parameters changed from a valid set, and the checks that fail.
struct CheckCase {
  const char* what;
  void (*change)(Params&);
  std::vector<int32_t> failing;
};

// Passes all sixteen checks: 21 letters, a 13-wide window, 10 hidden cells, 3 categories and 2000
// sequences.
Params valid() {
  Params p;
  p.NIALPH = 21;
  p.NOALPH = 3;
  p.NWSIZE = 13;
  p.N2HID = 10;
  p.NLAYER = 3;
  p.LEARNC = 1500;
  p.TESTC = 500;
  return p;
}

// Single changes can trip several checks (N4HID -1 fails 6, 8 and 10). Check 16 admits 2000
// sequences but not 2001 and refuses a sum that overflows int32 rather than letting it wrap; check
// 14 passes LENPAT 41 and fails 42. NIALPH 0 and negative counts pass the checks and are left to
// the refusals.
TEST(Checks, EachRefusesItsOwnFault) {
  const CheckCase cases[] = {
      {"valid", [](Params&) {}, {}},
      {"NIALPH 22", [](Params& p) { p.NIALPH = 22; }, {1}},
      {"NIALPH -1", [](Params& p) { p.NIALPH = -1; }, {1}},
      {"NIALPH 0 passes the range", [](Params& p) { p.NIALPH = 0; }, {}},
      {"NOALPH -1", [](Params& p) { p.NOALPH = -1; }, {2}},
      {"NWSIZE 72", [](Params& p) { p.NWSIZE = 72; }, {3}},
      {"N2HID 101", [](Params& p) { p.N2HID = 101; }, {4}},
      {"N3HID 1", [](Params& p) { p.N3HID = 1; }, {5, 8}},
      {"N4HID -1", [](Params& p) { p.N4HID = -1; }, {6, 8, 10}},
      {"NLAYER 6", [](Params& p) { p.NLAYER = 6; }, {7, 8}},
      {"NLAYER 1", [](Params& p) { p.NLAYER = 1; }, {7, 8}},
      {"NLAYER 3 without hidden cells", [](Params& p) { p.N2HID = 0; }, {8}},
      {"NLAYER 2 without hidden cells", [](Params& p) { p.N2HID = 0, p.NLAYER = 2; }, {}},
      {"second layer without the first", [](Params& p) { p.N2HID = 0, p.N3HID = 4; }, {5, 9}},
      {"third layer without the second", [](Params& p) { p.N4HID = 4, p.NLAYER = 4; }, {6, 10}},
      {"hole past the window", [](Params& p) { p.IHOLEL = 14, p.IHOLER = 14; }, {11}},
      {"hole of negative length", [](Params& p) { p.IHOLEL = 5, p.IHOLER = 4; }, {12}},
      {"hole of the last position", [](Params& p) { p.IHOLEL = 13, p.IHOLER = 13; }, {}},
      {"negative hole passes", [](Params& p) { p.IHOLEL = -3, p.IHOLER = -2; }, {}},
      {"receptive fields of 5 need 9 cells", [](Params& p) { p.ICOVER = 5; }, {13}},
      {"receptive fields of 5 with 9 cells", [](Params& p) { p.ICOVER = 5, p.N2HID = 9; }, {}},
      {"too many weights", [](Params& p) { p.NWSIZE = 71, p.N2HID = 100, p.NOALPH = 21, p.LENPAT = 42; }, {14}},
      {"most weights", [](Params& p) { p.NWSIZE = 71, p.N2HID = 100, p.NOALPH = 21, p.LENPAT = 41; }, {}},
      {"batch update", [](Params& p) { p.IEUP = 1; }, {}},
      {"one sequence too many", [](Params& p) { p.TESTC = 501; }, {16}},
      {"counts whose sum overflows 32 bits", [](Params& p) { p.LEARNC = 2147483647, p.TESTC = 1; }, {16}},
      {"a negative count passes", [](Params& p) { p.LEARNC = 2500, p.TESTC = -600; }, {}},
  };
  for (const CheckCase& c : cases) {
    Params p = valid();
    c.change(p);
    const Sizes z = derived_sizes(p);
    std::vector<int32_t> failing;
    for (int32_t n = 1; n <= 16; ++n)
      if (check_fails(n, p, kLimitsDefault, z)) failing.push_back(n);
    EXPECT_EQ(failing, c.failing) << c.what;
  }
}

// Check 3 caps the window by build: 56 passes the default limits and fails kLimits55, 52 passes
// kLimits55 and fails kLimits51; an empty Sizes is enough for it.
TEST(Checks, LimitsComeFromTheBuild) {
  Params p = valid();
  p.NWSIZE = 56;
  EXPECT_FALSE(check_fails(3, p, kLimitsDefault, {}));
  EXPECT_TRUE(check_fails(3, p, kLimits55, {}));
  p.NWSIZE = 52;
  EXPECT_FALSE(check_fails(3, p, kLimits55, {}));
  EXPECT_TRUE(check_fails(3, p, kLimits51, {}));

  p.NWSIZE = 48;
  p.N2HID = 100;
  // 48 × 21 = 1008 inputs and 100 hidden cells give 101203 weights, within the default limits but
  // not kLimits55.
  const Sizes z = derived_sizes(p);
  EXPECT_FALSE(check_fails(14, p, kLimitsDefault, z));
  EXPECT_TRUE(check_fails(14, p, kLimits55, z));

  // A build whose batch accumulator differs from the weight vector.
  Limits narrow = kLimitsDefault;
  narrow.MNSYNB = 1000;
  p.IEUP = 1;
  // With MNSYNB cut to 1000, below the 101203 weights, check 15 fails only while IEUP asks for
  // batch update.
  EXPECT_TRUE(check_fails(15, p, narrow, z));
  p.IEUP = 0;
  EXPECT_FALSE(check_fails(15, p, narrow, z));
}

// Checks 1..6 follow items 2..7, checks 7..10 item 8, 11..13 item 15, 14 item 29 and 15..16 item
// 80; a total of 16 over these distinct numbers means each check is scheduled once.
TEST(Checks, RunAfterTheItemsTheOrderOfWorkNames) {
  EXPECT_EQ(checks_after_item(1), std::vector<int32_t>{});
  for (int32_t item = 2; item <= 7; ++item) EXPECT_EQ(checks_after_item(item), std::vector<int32_t>{item - 1});
  EXPECT_EQ(checks_after_item(8), (std::vector<int32_t>{7, 8, 9, 10}));
  for (int32_t item = 9; item <= 14; ++item) EXPECT_TRUE(checks_after_item(item).empty());
  EXPECT_EQ(checks_after_item(15), (std::vector<int32_t>{11, 12, 13}));
  EXPECT_EQ(checks_after_item(29), std::vector<int32_t>{14});
  EXPECT_EQ(checks_after_item(80), (std::vector<int32_t>{15, 16}));
  int32_t scheduled = 0;
  for (int32_t item = 1; item <= 80; ++item) scheduled += static_cast<int32_t>(checks_after_item(item).size());
  EXPECT_EQ(scheduled, 16);
}

// Rule texts of the refusals in the order refusals returns them, for comparing whole lists.
std::vector<std::string> refused_rules(const Params& p) {
  std::vector<std::string> out;
  for (const Refusal& r : refusals(p, derived_sizes(p))) out.push_back(r.rule);
  return out;
}

// Adds to valid() the test and histogram frequencies and the CUTOFF that refusals require to be
// nonzero or positive.
Params runnable() {
  Params p = valid();
  p.TEST_FREQUENCE = 1;
  p.HISTOGRAM_FREQUENCE = 1;
  p.CUTOFF = 10.0f;
  return p;
}

TEST(Refusals, NoneForARunnableSet) { EXPECT_TRUE(refused_rules(runnable()).empty()); }

// Each change from a runnable set must yield exactly that one refusal; rule texts start with a
// space and put parameter names between asterisks.
TEST(Refusals, EveryValueTheRunCannotHold) {
  struct Case {
    const char* what;
    void (*change)(Params&);
    const char* rule;
  };
  // Without a hidden layer the distance-matrix units see all 273 input cells, past the 100
  // allowed.
  const Case cases[] = {
      {"NIALPH 0", [](Params& p) { p.NIALPH = 0; }, " THE RUN-TIME PARAMETER *NIALPH* MUST BE AT LEAST 1"},
      {"NOALPH 0", [](Params& p) { p.NOALPH = 0; }, " THE RUN-TIME PARAMETER *NOALPH* MUST BE AT LEAST 1"},
      {"21 rules", [](Params& p) { p.NRULES = 21; }, " THE MERGE-RULE TABLE HOLDS 20 RULES: *NRULES* IS TOO LARGE"},
      {"41 pattern values", [](Params& p) { p.LENPAT = 41; },
       " A PATTERN RECORD HOLDS 40 VALUES: *LENPAT* IS TOO LARGE"},
      {"negative LEARNC", [](Params& p) { p.LEARNC = -1; }, " THE RUN-TIME PARAMETER *LEARNC* IS NEGATIVE"},
      {"negative TESTC", [](Params& p) { p.TESTC = -600; }, " THE RUN-TIME PARAMETER *TESTC* IS NEGATIVE"},
      {"TEST FREQUENCE 0", [](Params& p) { p.TEST_FREQUENCE = 0; },
       " THE RUN-TIME PARAMETER *TEST FREQUENCE* MUST NOT BE 0"},
      {"HISTOGRAM FREQUENCE 0", [](Params& p) { p.HISTOGRAM_FREQUENCE = 0; },
       " THE RUN-TIME PARAMETER *HISTOGRAM FREQUENCE* MUST NOT BE 0"},
      {"CUTOFF 0", [](Params& p) { p.CUTOFF = 0.0f; }, " THE RUN-TIME PARAMETER *CUTOFF* MUST BE POSITIVE"},
      {"CUTOFF -1", [](Params& p) { p.CUTOFF = -1.0f; }, " THE RUN-TIME PARAMETER *CUTOFF* MUST BE POSITIVE"},
      {"size cells over a length scale of 0", [](Params& p) { p.LSIZE = 1; },
       " WITH *LSIZE* > 0 THE RUN-TIME PARAMETER *MAXLEN* MUST NOT BE 0"},
      {"receptive fields over patterns of another width", [](Params& p) { p.ICOVER = 5, p.N2HID = 9, p.LENPAT = 3; },
       " RECEPTIVE FIELDS (*ICOVER*) WITH PATTERN CODING NEED *LENPAT* = *NIALPH*"},
      {"receptive fields of output cells past the input layer",
       [](Params& p) { p.ICOVER = 14, p.N2HID = 0, p.NLAYER = 2; },
       " THE RECEPTIVE FIELDS (*ICOVER*) REACH BEYOND THE INPUT LAYER"},
      {"distance-matrix units over 273 cells", [](Params& p) { p.IDIST = 1, p.N2HID = 0, p.NLAYER = 2; },
       " DISTANCE MATRIX MODE TAKES AT MOST 100 CELLS BELOW THE OUTPUT LAYER"},
      {"distance matrix with DNA recoding", [](Params& p) { p.IDIST = 1, p.IDNA = 1; },
       " DISTANCE MATRIX MODE CANNOT BE COMBINED WITH DNA RECODING"},
      {"distance matrix with reduction", [](Params& p) { p.IDIST = 1, p.IREDUC = 1; },
       " DISTANCE MATRIX MODE CANNOT BE COMBINED WITH SEQUENCE REDUCTION"},
      {"negative flank", [](Params& p) { p.IREDUC = 1, p.IRIGHT = -1; },
       " THE FLANKS OF THE SEQUENCE REDUCTION MUST NOT BE NEGATIVE"},
  };
  for (const Case& c : cases) {
    Params p = runnable();
    c.change(p);
    EXPECT_EQ(refused_rules(p), std::vector<std::string>{c.rule}) << c.what;
  }
}

// TEST FREQUENCE -1 and a negative MAXLEN pass, since only 0 is refused; MAXLEN 0 with LSIZE set
// passes once LENPAT switches to pattern coding.
TEST(Refusals, BoundariesThatPass) {
  Params p = runnable();
  p.NRULES = 20;
  p.LENPAT = 40;
  p.IDIST = 1;   // 10 cells feed the units
  p.ILEFT = -1;  // flanks matter only to the reduction
  p.TEST_FREQUENCE = -1;
  p.MAXLEN = -7;
  p.LSIZE = 1;
  EXPECT_TRUE(refused_rules(p).empty());
  p.MAXLEN = 0;
  p.LENPAT = 3;  // pattern coding has no size cells
  EXPECT_TRUE(refused_rules(p).empty());
  p.LENPAT = 21;
  p.ICOVER = 5;
  p.N2HID = 9;
  EXPECT_TRUE(refused_rules(p).empty());  // pattern width equal to the alphabet
}

// These three refusals come as NRULES, LEARNC, CUTOFF, each with labelled values held as an int32
// or float variant.
TEST(Refusals, ListsEveryFaultWithItsValues) {
  Params p = runnable();
  p.NRULES = 25;
  p.LEARNC = -3;
  p.CUTOFF = -2.5f;
  const std::vector<Refusal> r = refusals(p, derived_sizes(p));
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].values[0].label, " NRULES = ");
  EXPECT_EQ(std::get<int32_t>(r[0].values[0].value), 25);
  EXPECT_EQ(std::get<int32_t>(r[1].values[0].value), -3);
  EXPECT_EQ(std::get<float>(r[2].values[0].value), -2.5f);
}

}  // namespace
}  // namespace veldra
