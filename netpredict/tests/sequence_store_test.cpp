/*
 * Checks four preparation steps of the sequence store: merge rules on output letters, distance
 * values turned into targets, the run title rewritten with both alphabets, and the quality digits.
 */
#include "core/sequence_store.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace veldra {
namespace {

using testing::make_state;
using testing::store;

// Rules sit at RULES[1..NRULES]. Each rule text is blank-filled, then copied to the start with no
// terminator.
void set_rules(Params& p, std::initializer_list<const char*> rules) {
  p.NRULES = 0;
  for (const char* r : rules) {
    Text& t = p.RULES[++p.NRULES];
    t.fill(' ');
    std::memcpy(t.data(), r, std::strlen(r));
  }
}

// The output letters of sequence i as one string, read from its 1-based first position.
std::string outputs(RunState& s, int32_t i) { return std::string(&s.seqout(i, 1), &s.seqout(i, 1) + s.LCODES[i]); }

TEST(MergeRules, ChainInRuleOrder) {
  struct Case {
    std::initializer_list<const char*> rules;
    const char* after;
  };
  // Rules apply in order, each to the result of the ones before. With A B then B C, ABCD becomes
  // BBCD and then CCCD. In the other order, B C gives ACCD and then A B gives BCCD.
  const Case cases[] = {
      {{"A B", "B C"}, "CCCD"},
      {{"B C", "A B"}, "BCCD"},
      {{}, "ABCD"},
      {{"D", "X Y"}, "ABC "},  // a rule without column 3 blanks the letter
  };
  for (const Case& c : cases) {
    auto s = make_state("ACDE", "ABCD", 1);
    store(*s, {{"AAAA", "ABCD"}, {"A", "A"}}, 1);
    set_rules(s->p, c.rules);
    apply_merge_rules(*s);
    EXPECT_EQ(outputs(*s, 1), c.after);
    // Sequence 2 is a test sequence, and its single output A must follow the same rules.
    EXPECT_EQ(outputs(*s, 2), std::string(1, c.after[0]));  // test sequences too
  }
}

// A read of 0 becomes SATMIN, a read of 1 or more becomes SATMAX, and 0.5 stays 0.5. A SATMIN
// above 0.5 sends the low end to SATMAX.
TEST(DistanceValues, BecomeTargetsInTwoSteps) {
  struct Case {
    float satmin, satmax, read, target;
  };
  const Case cases[] = {
      {0.1f, 0.9f, 0.0f, 0.1f}, {0.1f, 0.9f, 1.0f, 0.9f}, {0.1f, 0.9f, 9.0f, 0.9f},
      {0.1f, 0.9f, 0.5f, 0.5f}, {0.7f, 0.9f, 0.0f, 0.9f},  // SATMIN above 0.5 goes on to SATMAX
  };
  for (const Case& c : cases) {
    auto s = make_state("ACDE", "HL", 1);
    store(*s, {{"AA", "HH"}}, 1);
    s->p.SATMIN = c.satmin;
    s->p.SATMAX = c.satmax;
    s->dmval(1, 2, 2) = c.read;
    convert_dm_values(*s);
    EXPECT_EQ(s->dmval(1, 2, 2), c.target) << c.read;
    // An entry the test did not set converts the way the read 0 does.
    EXPECT_EQ(s->dmval(1, 1, 1), c.satmin < 0.5f ? c.satmin : c.satmax);
  }
}

TEST(RunTitle, AlphabetsFromColumnTwenty) {
  auto s = make_state("ACGT", "HEL", 1);
  Text& title = s->p.RUN_IDENTIFICATION;
  const std::string read = "TEST RUN           xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx tail";
  title.fill(' ');
  std::memcpy(title.data(), read.data(), read.size());
  write_title(*s);
  std::string expected = read;  // columns 20-37 rewritten, the rest as read
  // Index 19 is column 20. The 18 characters "IN: ACGT  OUT: HEL" fill columns 20 to 37.
  expected.replace(19, 18, "IN: ACGT  OUT: HEL");
  expected.resize(kTextLength, ' ');
  EXPECT_EQ(std::string(title.data(), kTextLength), expected);

  // Both alphabets at 21 letters end in column 72.
  s = make_state("ACDEFGHIKLMNPQRSTVWYX", "ABCDEFGHIJKLMNOPQRSTU", 1);
  s->p.RUN_IDENTIFICATION.fill('.');
  write_title(*s);
  // "IN: " + 21 letters + "  OUT: " + 21 letters is 53 characters, so starting at column 20 it
  // ends at column 72 (index 71). Index 72 keeps its dot.
  EXPECT_EQ(s->p.RUN_IDENTIFICATION[71], 'U');
  EXPECT_EQ(s->p.RUN_IDENTIFICATION[72], '.');
}

TEST(QualityDigits, ZeroToNine) {
  auto s = make_state("ACDE", "HL", 1);
  set_quality_digits(*s);
  EXPECT_EQ(std::string(&s->QDIGIT[1], 10), "0123456789");
}

}  // namespace
}  // namespace veldra
