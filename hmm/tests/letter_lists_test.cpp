// Letter lists, context patterns and the letter tables taken from a generic
// block, checked on the tables as the reader leaves them (before completion).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model_files.h"

namespace {

// Over ACGT (K = 4) an order-1 entry for context x and letter b is x*5+b.
const char *kHead = "header { alphabet ACGT; wildcards N; }\nbegin { trans S; }\n";

// State S's letter table is `fill` but for `values`; its priors are 0 but for `priors`.
void ExpectTables(const State *s, double fill, const std::map<int, double> &values, bool has_priors,
                  const std::map<int, double> &priors) {
  ASSERT_NE(s->letter_prob, nullptr);
  const int64_t size = LetterTableSize(4, s->order);
  for (int64_t i = 0; i < size; ++i) {
    auto it = values.find(static_cast<int>(i));
    EXPECT_DOUBLE_EQ(s->letter_prob[i], it == values.end() ? fill : it->second) << "entry " << i;
  }
  ASSERT_EQ(s->letter_prior != nullptr, has_priors);
  for (int64_t i = 0; has_priors && i < size; ++i) {
    auto it = priors.find(static_cast<int>(i));
    EXPECT_DOUBLE_EQ(s->letter_prior[i], it == priors.end() ? 0 : it->second) << "prior " << i;
  }
}

struct LetterCase {
  const char *block;             // the block of state S
  double fill;                   // value of every entry not listed
  std::map<int, double> values;  // entries that differ from the fill
  bool has_priors;
  std::map<int, double> priors;  // non-zero priors
};

void PrintTo(const LetterCase &c, std::ostream *os) { *os << Slug(c.block); }

class LetterItems : public testing::TestWithParam<LetterCase> {};

TEST_P(LetterItems, FillTheTable) {
  const LetterCase &c = GetParam();
  Model *m = ParseText(std::string(kHead) + c.block + "\n");
  ExpectTables(StateNamed(m, "S"), c.fill, c.values, c.has_priors, c.priors);
  FreeParsed(m);
}

INSTANTIATE_TEST_SUITE_P(
    Items, LetterItems,
    testing::Values(
        // Order 0: the first character names the letter.
        LetterCase{"S { trans S; letter A:0.4 T:0.1; }", -1, {{0, 0.4}, {3, 0.1}}, false, {}},
        LetterCase{"S { trans S; only AB:0.7; }", 0, {{0, 0.7}}, false, {}},
        LetterCase{"S { trans S; letter A?:0.3; }", -1, {{0, 0.3}}, false, {}},
        // Bare numbers store nothing; a bare pair with a prior brings a zero prior table.
        LetterCase{"S { trans S; only 0.5 A:0.3; }", 0, {{0, 0.3}}, false, {}},
        LetterCase{"S { trans S; only 0.5:0 A:0.3; }", 0, {{0, 0.3}}, true, {}},
        LetterCase{"S { trans S; letter C:0.5:2 G::3; }", -1, {{1, 0.5}}, true, {{1, 2}, {2, 3}}},
        LetterCase{"S { trans S; rletter 2; letter A:0.5 C:0:0 G; }", -1, {{0, 0.5}, {1, 0}}, true, {{0, 1}}},
        // Exact order-1 items are stored unscaled; "0" names the none entry.
        LetterCase{"S { trans S; order 1:1; letter AC:0.4:2; }", -1, {{1, 0.4}}, true, {{1, 2}}},
        LetterCase{"S { trans S; order 1; letter 0A:0.3 A0:0.2; }", -1, {{4, 0.2}}, false, {}},
        // Patterns: value / K^m, prior * K^(L-1-Q) / K^n.
        LetterCase{"S { trans S; order 1; only A?:0.5:1; }",
                   0,
                   {{0, 0.5}, {1, 0.5}, {2, 0.5}, {3, 0.5}},
                   true,
                   {{0, 0.25}, {1, 0.25}, {2, 0.25}, {3, 0.25}}},
        LetterCase{"S { trans S; order 1:1; letter ?C:0.5; }",
                   -1,
                   {{1, 0.125}, {6, 0.125}, {11, 0.125}, {16, 0.125}},
                   false,
                   {}},
        LetterCase{"S { trans S; order 2:1; only CA:0.8:1; }",
                   0,
                   {{5, 0.2}, {30, 0.2}, {55, 0.2}, {80, 0.2}},
                   true,
                   {{5, 0.25}, {30, 0.25}, {55, 0.25}, {80, 0.25}}},
        LetterCase{"S { trans S; order 1; only A:0.6; }", 0, {{0, 0.6}, {5, 0.6}, {10, 0.6}, {15, 0.6}}, false, {}},
        // Every context holding "0" names the one none entry.
        LetterCase{"S { trans S; order 1; only A0:0.6 0C:0.7; }", 0, {{4, 0.7}}, false, {}},
        LetterCase{"S { trans S; order 2; only ?0A:0.6; }", 0, {{4, 0.6}}, false, {}},
        // A longer item counts as its last n+1 characters.
        LetterCase{"S { trans S; order 1:1; letter GGAC:0.4:2 T?G:0.8:1; }",
                   -1,
                   {{1, 0.4}, {2, 0.2}, {7, 0.2}, {12, 0.2}, {17, 0.2}},
                   true,
                   {{1, 2}, {2, 0.25}, {7, 0.25}, {12, 0.25}, {17, 0.25}}},
        // Every list starts afresh: values and priors of an earlier list are lost.
        LetterCase{"S { trans S; letter A:0.5:1; letter C:0.25; }", -1, {{1, 0.25}}, false, {}},
        LetterCase{"S { trans S; letter A:0.5; only C:0.25:1; }", 0, {{1, 0.25}}, true, {{1, 1}}}));

TEST(LetterLists, NullMakesANullState) {
  struct {
    const char *entries;
    int type;
  } cases[] = {{"letter NULL;", 0},           {"letter NULLX;", 0},         {"only A:1 NULL;", 0},
               {"type -1; letter NULL;", -1}, {"type -2; letter NULL;", 0}, {"type 5; letter NULL C:1:1;", 0},
               {"letter NULL; type 1;", 1}};
  for (const auto &c : cases) {
    Model *m = ParseText(std::string(kHead) + "S { trans S; " + c.entries + " }\n");
    const State *s = StateNamed(m, "S");
    EXPECT_EQ(s->type, c.type) << c.entries;
    EXPECT_EQ(s->letter_prob, nullptr) << c.entries;
    EXPECT_EQ(s->letter_prior, nullptr) << c.entries;
    FreeParsed(m);
  }
}

TEST(LetterLists, NullIsCaseSensitive) {
  Model *m = ParseText("header { alphabet ACGTNLU; }\nbegin { trans S; }\nS { trans S; letter Null:0.5; }\n");
  EXPECT_EQ(StateNamed(m, "S")->type, 1);
  EXPECT_EQ(StateNamed(m, "S")->letter_prob[4], 0.5);
  FreeParsed(m);
}

struct InheritCase {
  const char *generic;
  const char *block;
  double fill;
  std::map<int, double> values;
  bool has_priors;
  std::map<int, double> priors;
};

void PrintTo(const InheritCase &c, std::ostream *os) { *os << Slug(std::string(c.generic) + c.block); }

class Inheritance : public testing::TestWithParam<InheritCase> {};

TEST_P(Inheritance, TakesTheGenericTables) {
  const InheritCase &c = GetParam();
  Model *m = ParseText(std::string(kHead) + c.generic + "\n" + c.block + "\n");
  ExpectTables(StateNamed(m, "S"), c.fill, c.values, c.has_priors, c.priors);
  FreeParsed(m);
}

// Rows of an order-1 table filled with the order-0 generic values (0.1 0.2 0.3 0.4).
std::map<int, double> Rows(double a, double c, double g, double t) {
  std::map<int, double> r;
  for (int x = 0; x < 4; ++x) {
    r[x * 5] = a;
    r[x * 5 + 1] = c;
    r[x * 5 + 2] = g;
    r[x * 5 + 3] = t;
  }
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Generic, Inheritance,
    testing::Values(
        // Equal orders: copied, values scaled by K^m(generic) / K^m(state).
        InheritCase{"generic { letter A:0.1 C:0.2; }", "S { trans S; }", -1, {{0, 0.1}, {1, 0.2}}, false, {}},
        InheritCase{"generic { order 1:1; only AC:0.05; }", "S { trans S; order 1; }", 0, {{1, 0.2}}, false, {}},
        InheritCase{"generic { order 1; only AC:0.4; }", "S { trans S; order 1:1; }", 0, {{1, 0.1}}, false, {}},
        InheritCase{"generic { letter A:0.1:2; }", "S { trans S; }", -1, {{0, 0.1}}, true, {{0, 2}}},
        // Lower generic order: every context whose last letters match.
        InheritCase{"generic { only A:0.1 C:0.2 G:0.3 T:0.4; }",
                    "S { trans S; order 1; }",
                    -1,
                    Rows(0.1, 0.2, 0.3, 0.4),
                    false,
                    {}},
        InheritCase{"generic { only A:0.1:1 C:0.2:1 G:0.3:1 T:0.4:1; }", "S { trans S; order 1:1; }", -1,
                    Rows(0.025, 0.05, 0.075, 0.1), true, Rows(0.25, 0.25, 0.25, 0.25)},
        InheritCase{"generic { order 1; letter AC:0.5; }",
                    "S { trans S; order 2; }",
                    -1,
                    {{1, 0.5}, {26, 0.5}, {51, 0.5}, {76, 0.5}},
                    false,
                    {}},
        // At a letter list the generic fills first and the items overwrite.
        InheritCase{"generic { letter A:0.1:1 C:0.2; }",
                    "S { trans S; letter C:0.7; }",
                    -1,
                    {{0, 0.1}, {1, 0.7}},
                    true,
                    {{0, 1}}},
        // "only" is sticky: a later list and the block end take nothing.
        InheritCase{"generic { letter A:0.1:1 C:0.2:1 G:0.3 T:0.4; }",
                    "S { trans S; only A:1; letter C:1; }",
                    -1,
                    {{1, 1}},
                    false,
                    {}},
        // The generic state is a copy: later blocks do not change it.
        InheritCase{
            "generic { letter A:0.1; }\nT { trans T; letter A:0.9; }", "S { trans S; }", -1, {{0, 0.1}}, false, {}}));

TEST(LetterLists, NoInheritanceForTiedOrSilentStates) {
  Model *m = ParseText(std::string(kHead) +
                       "R { trans R; }\ngeneric { letter A:0.1:1; }\n"
                       "S { trans S R; tied_letter R; }\nT { trans T; type 0; }\nU { trans U; type 0; type 1; }\n");
  EXPECT_EQ(StateNamed(m, "S")->letter_prob, nullptr);
  EXPECT_EQ(StateNamed(m, "T")->letter_prob, nullptr);
  ASSERT_NE(StateNamed(m, "U")->letter_prob, nullptr);
  EXPECT_EQ(StateNamed(m, "U")->letter_prob[0], 0.1);
  EXPECT_EQ(StateNamed(m, "U")->letter_prior[0], 1);
  FreeParsed(m);
}

// Letter errors end the process with status 10 (the position goes to
// standard output, checked end to end).
TEST(LetterListsDeath, LetterNotInAlphabet) {
  const std::string head = kHead;
  EXPECT_EXIT(ParseTextLoud(head + "S { trans S; letter ?A:0.3; }"), testing::ExitedWithCode(10),
              "^Offending char: \\?\n$");
  EXPECT_EXIT(ParseTextLoud(head + "S { trans S; letter 0A:0.3; }"), testing::ExitedWithCode(10),
              "^Offending char: 0\n$");
  EXPECT_EXIT(ParseTextLoud(head + "S { trans S; letter N:0.1; }"), testing::ExitedWithCode(10),
              "^Offending char: N\n$");
  EXPECT_EXIT(ParseTextLoud(head + "S { trans S; order 2; letter A?x:0.1; }"), testing::ExitedWithCode(10),
              "^Offending char: x\n$");
}

TEST(LetterListsDeath, GenericOfHigherOrder) {
  const std::string head = std::string(kHead) + "generic { order 2; letter A:1; }\n";
  EXPECT_EXIT(ParseTextLoud(head + "S { order 1; trans S; }"), testing::ExitedWithCode(10), "^$");
  EXPECT_EXIT(ParseTextLoud(head + "S { order 1; letter A:1; trans S; }"), testing::ExitedWithCode(10), "^$");
  // With "only" nothing is taken from the generic.
  Model *m = ParseText(head + "S { order 1; only A:1; trans S; }");
  EXPECT_EQ(StateNamed(m, "S")->letter_prob[0], 1);
  FreeParsed(m);
}

}  // namespace

namespace {

// The entries a context pattern names in a table of order `n` over ACGT, by
// the definition: the last n+1 characters ("?" in front of a shorter one),
// each "?" any letter, any "0" naming the single none entry 4.
std::vector<int64_t> PatternEntries(const std::string &text, int n) {
  const size_t width = static_cast<size_t>(n) + 1;
  const std::string pat =
      text.size() >= width ? text.substr(text.size() - width) : std::string(width - text.size(), '?') + text;
  if (pat.find('0') != std::string::npos) return {4};
  std::vector<int64_t> out;
  const int64_t size = LetterTableSize(4, n);
  for (int64_t idx = 0; idx < size; ++idx) {
    bool match = true;
    int64_t x = idx;
    for (size_t j = width; j-- > 0; x /= 5) {
      const int d = static_cast<int>(x % 5);
      const char ch = pat[j];
      match = match && (ch == '?' ? d < 4 : d == static_cast<int>(std::string("ACGT").find(ch)));
    }
    if (match) out.push_back(idx);
  }
  return out;
}

TEST(LetterPatterns, AgreeWithTheirDefinition) {
  // Random patterns of letters, "?" and "0", one list each, later items over earlier ones.
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  const char chars[] = "ACGT??0";
  for (int order : {1, 3, 5}) {
    for (int trial = 0; trial < 12; ++trial) {
      std::vector<std::pair<std::string, double>> items;
      std::string block = "S { trans S; order " + std::to_string(order) + "; only";
      for (int i = 0; i < 4; ++i) {
        std::string pat;
        const int len = 1 + static_cast<int>(next() % static_cast<unsigned>(order + 2));
        for (int k = 0; k < len; ++k) pat += chars[next() % 7];
        if (pat.back() == '0' || pat.back() == '?') pat.back() = 'G';  // an item names its letter last
        const double v = (1 + static_cast<int>(next() % 9)) / 16.0;
        items.emplace_back(pat, v);
        block += " " + pat + ":" + std::to_string(v);
      }
      block += "; }";
      std::map<int, double> want;
      for (const auto &[pat, v] : items)
        for (int64_t idx : PatternEntries(pat, order)) want[static_cast<int>(idx)] = v;
      Model *m = ParseText(std::string(kHead) + block + "\n");
      const State *s = StateNamed(m, "S");
      ASSERT_NE(s->letter_prob, nullptr) << block;
      const int64_t size = LetterTableSize(4, order);
      for (int64_t i = 0; i < size; ++i) {
        auto it = want.find(static_cast<int>(i));
        ASSERT_EQ(s->letter_prob[i], it == want.end() ? 0.0 : it->second) << block << " entry " << i;
      }
      FreeParsed(m);
    }
  }
}

}  // namespace
