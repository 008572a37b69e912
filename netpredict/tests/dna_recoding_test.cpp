/*
 * Checks the DNA recoding. dna_code turns each letter into a triple of R, Y and N and falls back
 * to NNN. recode_dna rewrites the whole sequence store: every input letter becomes its triple,
 * every output letter is repeated three times, and lengths and start offsets grow to match. The
 * rewrite happens only when the tripled total of all sequences fits the store's letter limit.
 * Otherwise it reports that total and leaves the store as it was.
 */
#include "core/dna_recoding.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace veldra {
namespace {

using testing::make_state;
using testing::store;

// Reads LCODES[i] letters from the first input letter of sequence i, so it follows the new length
// after recode_dna.
std::string letters(RunState& s, int32_t i) { return std::string(&s.seqin(i, 1), &s.seqin(i, 1) + s.LCODES[i]); }

std::string outputs(RunState& s, int32_t i) { return std::string(&s.seqout(i, 1), &s.seqout(i, 1) + s.LCODES[i]); }

TEST(DnaRecoding, EveryLetterOfTheTableAndTheFallback) {
  // The table as it stands, letter by letter.
  const std::pair<char, const char*> table[] = {
      {'A', "RYN"}, {'C', "YRY"}, {'D', "RRY"}, {'E', "RRR"}, {'F', "YYY"}, {'G', "RRN"}, {'H', "YRY"},
      {'I', "RYN"}, {'K', "RRR"}, {'L', "YYN"}, {'M', "RYR"}, {'N', "RRY"}, {'P', "YYN"}, {'Q', "YRR"},
      {'R', "NRN"}, {'S', "NNN"}, {'T', "RYN"}, {'V', "RYN"}, {'W', "YRR"}, {'Y', "YRY"},
  };
  for (const auto& [letter, code] : table) EXPECT_EQ(dna_code(letter), code) << letter;
  // Outside the table: neither purine nor pyrimidine.
  for (unsigned char c : {'X', 'B', 'Z', 'J', 'O', 'U', 'a', 's', '-', ' ', '*', '\0', '\xff'})
    EXPECT_EQ(dna_code(c), "NNN") << int{c};
}

TEST(DnaRecoding, TriplesLettersOutputsLengthsAndStarts) {
  auto s = make_state("RYN", "HE", 1);
  // The last argument makes the first two sequences learning ones, as LEARNC 2 and TESTC 1 below
  // show. 'X' and lowercase 'a' both recode to NNN.
  store(*s, {{"AC", "HE"}, {"WXa", "EHE"}, {"S", "H"}}, 2);
  const DnaRecoding r = recode_dna(*s);
  EXPECT_TRUE(r.done);
  EXPECT_EQ(r.letters, 18);
  EXPECT_EQ(letters(*s, 1), "RYNYRY");
  EXPECT_EQ(outputs(*s, 1), "HHHEEE");
  EXPECT_EQ(letters(*s, 2), "YRRNNNNNN");
  EXPECT_EQ(outputs(*s, 2), "EEEHHHEEE");
  EXPECT_EQ(letters(*s, 3), "NNN");
  EXPECT_EQ((std::vector<int32_t>{s->LCODES[1], s->LCODES[2], s->LCODES[3]}), (std::vector<int32_t>{6, 9, 3}));
  // Starts are running sums of the new lengths: 0, then 0 + 6, then 6 + 9.
  EXPECT_EQ((std::vector<int32_t>{s->SEQSTART[1], s->SEQSTART[2], s->SEQSTART[3]}), (std::vector<int32_t>{0, 6, 15}));
  // Names and counts stay.
  EXPECT_EQ(std::string(s->SEQNAM[2].data(), 4), "SEQ2");
  EXPECT_EQ(s->p.LEARNC, 2);
  EXPECT_EQ(s->p.TESTC, 1);
}

TEST(DnaRecoding, WholeStoreAgainstTheLetterLimit) {
  struct Case {
    Limits limits;
    int32_t learning_letters, test_letters;
    bool done;
  };
  // Default limits: 1990 + 10 letters triple to 6000 and pass, and one letter more fails. With
  // kLimits55, 1333 letters triple to 3999 and pass, while 1334 triple to 4002 and fail.
  const Case cases[] = {
      {kLimitsDefault, 1990, 10, true},                                     // 6000 letters: MAXLET exactly
      {kLimitsDefault, 1990, 11, false}, {kLimitsDefault, 2001, 0, false},  // the total counts, not one sequence
      {kLimits55, 1333, 0, true},        {kLimits55, 1000, 334, false},
  };
  for (const Case& c : cases) {
    auto s = make_state("RYN", "HE", 1, c.limits);
    std::vector<std::pair<std::string, std::string>> seqs{
        {std::string(c.learning_letters, 'A'), std::string(c.learning_letters, 'H')}};
    if (c.test_letters > 0) seqs.push_back({std::string(c.test_letters, 'C'), std::string(c.test_letters, 'E')});
    store(*s, seqs, 1);
    const DnaRecoding r = recode_dna(*s);
    EXPECT_EQ(r.done, c.done) << c.learning_letters << "+" << c.test_letters;
    EXPECT_EQ(r.letters, 3 * (c.learning_letters + c.test_letters));
    if (!c.done) {  // nothing rewritten
      EXPECT_EQ(s->LCODES[1], c.learning_letters);
      EXPECT_EQ(letters(*s, 1), std::string(c.learning_letters, 'A'));
    }
  }
}

TEST(DnaRecoding, EmptyStoreIsLeftAlone) {
  auto s = make_state("RYN", "HE", 1);
  s->SEQIN[1] = 'A';
  const DnaRecoding r = recode_dna(*s);
  EXPECT_TRUE(r.done);
  EXPECT_EQ(r.letters, 0);
  EXPECT_EQ(s->SEQIN[1], 'A');
  EXPECT_EQ(s->LCODES[0], 0);
}

}  // namespace
}  // namespace veldra
