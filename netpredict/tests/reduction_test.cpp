/*
 * Checks reduce_store, which replaces the stored learning and test sequences with subsequences
 * picked by the IREDUC option, the flanks ILEFT and IRIGHT, the letter LREDUC and the window size.
 * Each test builds a state with prepared, calls reduce_store once and reads the store back through
 * contents. contents also checks that the sequences lie end to end from offset 0. The case table
 * compares the new counts, the stored sequences and the records for every option. The other tests
 * cover repeatability, options below 1, the blocks that must leave the store as it was, and the
 * limits on window count and total length.
 */
#include "core/reduction.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace veldra {
namespace {

using testing::make_state;
using testing::store;

using Seqs = std::vector<std::pair<std::string, std::string>>;
using Block = Reduction::Block;

// One sequence of the store as the tests compare it: name, letters, outputs.
struct Stored {
  // The trimmed name, the input letters and the output letters, all for one stored sequence; in
  // and out have the same length.
  std::string name, in, out;
  // The defaulted equality lets EXPECT_EQ compare whole vectors of Stored in one check.
  bool operator==(const Stored&) const = default;
};

// gtest uses this to print a failing vector, as name:letters/outputs.
std::ostream& operator<<(std::ostream& os, const Stored& x) { return os << x.name << ":" << x.in << "/" << x.out; }

// Walks sequences 1 to LEARNC + TESTC, so learning sequences come first and test sequences follow
// in one list.
std::vector<Stored> contents(RunState& s) {
  std::vector<Stored> all;
  int32_t next = 0;
  for (int32_t i = 1; i <= s.p.LEARNC + s.p.TESTC; ++i) {
    // Each start must equal the sum of the earlier lengths. For example, lengths 4 and 3 need
    // starts 0 and 4, so a reduced store has to be packed with no holes.
    EXPECT_EQ(s.SEQSTART[i], next) << "store not gap-free at " << i;
    next += s.LCODES[i];
    std::string name(s.SEQNAM[i].data(), kNameLength);
    // SEQNAM holds kNameLength characters padded with blanks. The trailing blanks are cut, and a
    // name of only blanks becomes empty because npos + 1 wraps to 0.
    name.erase(name.find_last_not_of(' ') + 1);
    // Reads LCODES[i] characters from the address of the 1-based first position, so the letters
    // and outputs of one sequence are taken as one contiguous run.
    all.push_back({name, std::string(&s.seqin(i, 1), &s.seqin(i, 1) + s.LCODES[i]),
                   std::string(&s.seqout(i, 1), &s.seqout(i, 1) + s.LCODES[i])});
  }
  return all;
}

// Reduction settings of one case. The flanks default to 0, LREDUC to H and the window to 1, so
// most cases give only the option and the flanks.
struct Setting {
  int32_t ireduc, ileft = 0, iright = 0;
  char lreduc = 'H';
  int32_t nwsize = 1;
};

// Builds a state with a 21-letter input alphabet and the outputs H, E and L. It stores the
// sequences with the first `learning` of them as learning sequences, then writes the reduction
// parameters into p.
std::unique_ptr<RunState> prepared(const Setting& set, const Seqs& seqs, int32_t learning,
                                   const Limits& limits = kLimitsDefault) {
  auto s = make_state("ACDEFGHIKLMNPQRSTVWXY", "HEL", set.nwsize, limits);
  store(*s, seqs, learning);
  s->p.IREDUC = set.ireduc;
  s->p.ILEFT = set.ileft;
  s->p.IRIGHT = set.iright;
  s->p.LREDUC = static_cast<unsigned char>(set.lreduc);
  return s;
}

// Expected results of one case: the store after the call and the new learning and test counts.
// records stays empty except in the option 7 cases.
struct Case {
  const char* what;
  Setting set;
  Seqs seqs;
  int32_t learning;
  std::vector<Stored> after;
  int32_t learnc, testc;
  std::vector<int32_t> records = {};
};

// Random flanks from seed 999999 with ILEFT = IRIGHT = 2 (draws x 3): 1 0, 2 0, 2 2;
// with flanks of 1 (draws x 2): 0 0, 1 0.
const Case kCases[] = {
    {"1: only the site beyond ILEFT and within IRIGHT of the end",
     {1, 2, 1},
     {{"ACDEFG", "LHHLLH"}},
     1,
     {{"SEQ1", "ACDE", "LHHL"}},
     1,
     0},
    {"1: windows of a test sequence are test windows; one name for several",
     {1, 1, 1},
     {{"ACDEFGHI", "LLHLLHLL"}, {"KKKKK", "LLHLL"}},
     1,
     {{"SEQ1", "CDE", "LHL"}, {"SEQ1", "FGH", "LHL"}, {"SEQ2", "KKK", "LHL"}},
     2,
     1},
    {"1: flanks of 0 take sites at both ends",
     {1, 0, 0},
     {{"ACDEF", "HLLLH"}},
     1,
     {{"SEQ1", "A", "H"}, {"SEQ1", "F", "H"}},
     2,
     0},
    {"1: no site leaves an empty set", {1, 1, 1}, {{"ACD", "HLL"}, {"EFG", "LLH"}}, 1, {}, 0, 0},
    {"2: random flanks per site",
     {2, 2, 2},
     {{"ACGTACGTACGT", "LLLLHLLLHLLL"}},
     1,
     {{"SEQ1", "CGTACG", "LLLHLL"}, {"SEQ1", "ACGTACG", "HLLLHLL"}},
     2,
     0},
    {"2: random flanks past either end read padding, never the neighbours",
     {2, 2, 2},
     {{"ACDEF", "LLHLL"}, {"GHIKL", "LLHLL"}, {"MNPQR", "LLHLL"}},
     2,
     {{"SEQ1", "XACDEF", "NLLHLL"}, {"SEQ2", "XXGHIKL", "NNLLHLL"}, {"SEQ3", "XXMNPQRXX", "NNLLHLLNN"}},
     2,
     1},
    {"3: from the site to the letter before the next D, with flanks",
     {3, 1, 1},
     {{"ACDEFGHIKL", "LLALLDLLLL"}},
     1,
     {{"SEQ1", "CDEFG", "LALLD"}},
     1,
     0},
    {"3: no D after the A, or a D too close to the end, gives nothing",
     {3, 1, 1},
     {{"ACDEF", "LALLL"}, {"ACDEF", "LALLD"}, {"ACDEF", "LADLL"}},
     2,
     {{"SEQ3", "ACD", "LAD"}},
     0,
     1},
    {"3: an A at the last position is a window with an empty exon",
     {3, 1, 0},
     {{"ACDEF", "LLLLA"}},
     1,
     {{"SEQ1", "EF", "LA"}},
     1,
     0},
    {"4: the flanks are drawn after every search, also one that finds no D",
     {4, 1, 1},
     {{"ACDEFGH", "LALLLLL"}, {"ACDEFGH", "LLALDLL"}},
     2,
     {{"SEQ2", "ACDEF", "LLALD"}},  // ILRAN 1, IRRAN 0: the second pair of draws
     1,
     0},
    {"4: an A at the last position draws its flanks too",
     {4, 2, 0},
     {{"ACDEF", "LLLLA"}},
     1,
     {{"SEQ1", "CDEF", "LLLA"}},  // ILRAN 1 (0.34 x 3), IRRAN 0
     1,
     0},
    {"5: first to last E with flanks, clamped; none yet keeps a sequence whole; none after reuses",
     {5, 1, 1},
     {{"ACD", "LLL"}, {"ACDEFGHIKL", "LLEELLEELL"}, {"ACDEF", "EELLL"}, {"GHIKLMN", "LLLLLLL"}},
     3,
     {{"SEQ1", "ACD", "LLL"}, {"SEQ2", "CDEFGHIK", "LEELLEEL"}, {"SEQ3", "ACD", "EEL"}, {"SEQ4", "GHI", "LLL"}},
     3,
     1},
    {"5: reused positions past a shorter sequence are pulled inside it",
     {5, 1, 1},
     {{"ACDEFGHIKL", "LLEELLEELL"}, {"MN", "LL"}},
     2,
     {{"SEQ1", "CDEFGHIK", "LEELLEEL"}, {"SEQ2", "MN", "LL"}},
     2,
     0},
    {"6: random flanks drawn for every sequence, with or without an E",
     {6, 2, 2},
     {{"ACDEFGHIKL", "LLLLEELLLL"}, {"ACDEFGHIKL", "LLLLLLLLLL"}, {"ACDEFGHIKL", "LLLLEELLLL"}},
     3,
     {{"SEQ1", "CDEFGHI", "LLLEELL"},         // left 2 + 1, right 2 + 0
      {"SEQ2", "ACDEFGHI", "LLLLLLLL"},       // left 2 + 2, right 2 + 0, positions of SEQ1
      {"SEQ3", "ACDEFGHIKL", "LLLLEELLLL"}},  // left 2 + 2, right 2 + 2
     3,
     0},
    {"7: flanking f letters cut, one record per sequence",
     {7, 2, 10},
     {{"ACDEFGHIKLMNPQRSTVWYACDEFGHIKL", "fffffLLLLLLLLLLLLLLLLLLLLfffff"}, {"ACDEFGHIK", "fffffffff"}},
     1,
     {{"SEQ1", "EFGHIKLMNPQRSTVWYACDEFGHIKL", "ffLLLLLLLLLLLLLLLLLLLLfffff"}, {"SEQ2", "EFGHIK", "ffffff"}},
     1,
     1,
     {-3, -10}},
    {"7: a first sequence of f letters only is kept whole",
     {7, 0, 0},
     {{"ACDEFGHIKLMN", "ffffffffffff"}, {"ACD", "fLf"}},
     2,
     {{"SEQ1", "ACDEFGHIKLMN", "ffffffffffff"}, {"SEQ2", "C", "L"}},
     2,
     0,
     {-8, -12}},
    {"8: S and T sites, centred windows padded outside the sequence",
     {8, 0, 0, 'H', 3},
     {{"STAST", "HLHLH"}},
     1,
     {{"SEQ1", "XST", "NHL"}, {"SEQ1", "STA", "HLH"}, {"SEQ1", "AST", "HLH"}, {"SEQ1", "STX", "LHN"}},
     4,
     0},
    {"9: S sites; an even window has one more letter before the site",
     {9, 0, 0, 'H', 4},
     {{"STAST", "HLHLH"}},
     1,
     {{"SEQ1", "XXST", "NNHL"}, {"SEQ1", "TAST", "LHLH"}},
     2,
     0},
    {"9: an S at position 1 in a window of 5",
     {9, 0, 0, 'H', 5},
     {{"SACDE", "HLLLL"}},
     1,
     {{"SEQ1", "XXSAC", "NNHLL"}},
     1,
     0},
    {"10: T sites of learning and test sequences",
     {10, 0, 0, 'H', 3},
     {{"STAST", "HLHLH"}, {"AT", "LL"}},
     1,
     {{"SEQ1", "STA", "HLH"}, {"SEQ1", "STX", "LHN"}, {"SEQ2", "ATX", "LLN"}},
     2,
     1},
    {"11: S/T sites with an LREDUC output within the flanks",
     {11, 1, 0, 'E', 1},
     {{"STAST", "LLELL"}},
     1,
     {{"SEQ1", "S", "L"}},
     1,
     0},
    {"12: the site's own output counts",
     {12, 0, 0, 'E', 1},
     {{"STAST", "ELLEL"}},
     1,
     {{"SEQ1", "S", "E"}, {"SEQ1", "S", "E"}},
     2,
     0},
    {"13: T sites near LREDUC, ranges cut at the ends",
     {13, 5, 5, 'E', 1},
     {{"TAT", "LLE"}, {"TT", "LL"}},
     1,
     {{"SEQ1", "T", "L"}, {"SEQ1", "T", "E"}},
     2,
     0},
    {"14: pass 1, then pass 2 over the learning sequences, then the test sites",
     {14, 1, 1, 'E', 1},
     {{"SKTSM", "LELNT"}, {"TTS", "TLE"}, {"STX", "LLL"}},
     2,
     {{"SEQ1", "K", "E"},
      {"SEQ2", "S", "E"},
      {"SEQ1", "T", "L"},
      {"SEQ1", "S", "N"},
      {"SEQ2", "T", "L"},
      {"SEQ3", "S", "L"},
      {"SEQ3", "T", "L"}},
     5,
     2},
    {"15: S sites only in passes 2 and 3",
     {15, 1, 1, 'E', 1},
     {{"SKTSM", "LELNT"}, {"TTS", "TLE"}, {"STX", "LLL"}},
     2,
     {{"SEQ1", "K", "E"}, {"SEQ2", "S", "E"}, {"SEQ1", "S", "N"}, {"SEQ3", "S", "L"}},
     3,
     1},
    {"16: T sites only in passes 2 and 3",
     {16, 1, 1, 'E', 1},
     {{"SKTSM", "LELNT"}, {"TTS", "TLE"}, {"STX", "LLL"}},
     2,
     {{"SEQ1", "K", "E"}, {"SEQ2", "S", "E"}, {"SEQ1", "T", "L"}, {"SEQ2", "T", "L"}, {"SEQ3", "T", "L"}},
     4,
     1},
};

// Runs every case on a fresh state. Each check carries the case text, so a failure names the case.
TEST(Reduction, EveryOption) {
  for (const Case& c : kCases) {
    auto s = prepared(c.set, c.seqs, c.learning);
    const Reduction r = reduce_store(*s);
    EXPECT_EQ(r.block, Block::none) << c.what;
    EXPECT_EQ(s->p.LEARNC, c.learnc) << c.what;
    EXPECT_EQ(s->p.TESTC, c.testc) << c.what;
    EXPECT_EQ(contents(*s), c.after) << c.what;
    EXPECT_EQ(r.records, c.records) << c.what;
  }
}

// Two states built alike must give the same random flanks for option 2.
TEST(Reduction, SameDataSameSubsequences) {
  const Seqs seqs{{"ACDEFGHIKLMNPQRSTVWY", "LHLHLHLHLHLHLHLHLHLH"}};
  auto a = prepared({2, 3, 3}, seqs, 1);
  auto b = prepared({2, 3, 3}, seqs, 1);
  ASSERT_EQ(reduce_store(*a).block, Block::none);
  ASSERT_EQ(reduce_store(*b).block, Block::none);
  EXPECT_EQ(contents(*a), contents(*b));
  // Checks that more than three windows come out, so the comparison covers a real set of
  // subsequences.
  EXPECT_GT(a->p.LEARNC, 3);
}

// Options 0 and -1 keep the stored sequence whole and report no block.
TEST(Reduction, CompleteSequencesBelowOption1) {
  for (int32_t option : {0, -1}) {
    auto s = prepared({option, 1, 1}, {{"ACDEF", "LHLHL"}}, 1);
    EXPECT_EQ(reduce_store(*s).block, Block::none);
    EXPECT_EQ(contents(*s), (std::vector<Stored>{{"SEQ1", "ACDEF", "LHLHL"}}));
  }
}

// Blocks found before any site, and in or after the scan: the store stays as it was.
TEST(Reduction, LimitsLeaveTheStoreUnchanged) {
  // A MAXRED of 4 lets a window of 4 pass and stops one of 5.
  Limits small_maxred = kLimitsDefault;
  small_maxred.MAXRED = 4;
  // 110 letters with A at position 1 and D at the 1-based position d, so option 3 with flanks of 0
  // gives a window of d - 1 letters.
  const std::string exon_letters(110, 'A');
  auto exon_outputs = [](int32_t d) {
    std::string out(110, 'L');
    out[0] = 'A';
    out[d - 1] = 'D';
    return out;
  };
  struct LimitCase {
    const char* what;
    Setting set;
    Seqs seqs;
    Limits limits;
    Block block;
  };
  // Option 1 limits ILEFT + IRIGHT + 1, so 60 + 40 + 1 = 101 passes and 102 blocks. The option 2
  // labels count each flank twice plus the site: 2 x 25 + 2 x 26 + 1 = 103. Two flanks of
  // INT32_MAX would wrap if added in int32, and they must still block.
  const LimitCase cases[] = {
      {"option 17", {17}, {{"ACD", "HHH"}}, kLimitsDefault, Block::option},
      {"negative left flank", {8, -1, 0}, {{"ACD", "HHH"}}, kLimitsDefault, Block::negative_flanks},
      {"negative right flank", {1, 0, -1}, {{"ACD", "HHH"}}, kLimitsDefault, Block::negative_flanks},
      {"option 1 at 101", {1, 60, 40}, {{"ACD", "HHH"}}, kLimitsDefault, Block::none},
      {"option 1 at 102", {1, 60, 41}, {{"ACD", "HHH"}}, kLimitsDefault, Block::flanks},
      {"option 2 at 101", {2, 25, 25}, {{"ACD", "HHH"}}, kLimitsDefault, Block::none},
      {"option 2 at 103", {2, 25, 26}, {{"ACD", "HHH"}}, kLimitsDefault, Block::flanks},
      {"huge flanks do not wrap", {1, 2147483647, 2147483647}, {{"ACD", "HHH"}}, kLimitsDefault, Block::flanks},
      {"window within MAXRED", {16, 0, 0, 'H', 4}, {{"ACD", "HHH"}}, small_maxred, Block::none},
      {"window past MAXRED", {8, 0, 0, 'H', 5}, {{"ACD", "HHH"}}, small_maxred, Block::window},
      {"exon window of 101", {3}, {{exon_letters, exon_outputs(102)}}, kLimitsDefault, Block::none},
      {"exon window of 102", {3}, {{exon_letters, exon_outputs(103)}}, kLimitsDefault, Block::exon},
  };
  for (const LimitCase& c : cases) {
    auto s = prepared(c.set, c.seqs, 1, c.limits);
    const auto before = contents(*s);
    const Reduction r = reduce_store(*s);
    EXPECT_EQ(r.block, c.block) << c.what;
    // Only blocked cases compare the store with the copy taken before the call; a case with no
    // block checks just the block value.
    if (c.block != Block::none) {
      EXPECT_EQ(contents(*s), before) << c.what;
      EXPECT_EQ(s->p.LEARNC, 1) << c.what;
    }
  }
}

// Option 4 with flanks 2 and 2. The A at position 5 and the D at 105 leave the exon as positions 6
// to 104, which is 99 letters. Sequence 1 has no A, so sequence 2 takes the first draws of the
// call. length adds ILEFT, ILRAN, the exon, IRIGHT, IRRAN and the site.
TEST(Reduction, ExonBlockValues) {
  std::string out(110, 'L');
  out[4] = 'A';    // position 5
  out[104] = 'D';  // position 105: E = 99
  auto s = prepared({4, 2, 2}, {{"ACD", "LLL"}, {std::string(110, 'A'), out}}, 2);
  const Reduction r = reduce_store(*s);
  ASSERT_EQ(r.block, Block::exon);
  EXPECT_EQ(r.icode, 2);
  EXPECT_EQ(r.exon, 99);
  EXPECT_EQ(r.ilran, 1);  // the first draws of the call: 0.34 x 3, 0.31 x 3
  EXPECT_EQ(r.irran, 0);
  EXPECT_EQ(r.length, 2 + 1 + 99 + 2 + 0 + 1);
}

// Option 9 with a window of 1 makes each S a site and each site a one-letter window. Learning and
// test windows are counted together against a limit of 2000, so 1999 + 2 blocks and 1999 + 1
// passes. The test sequence starts with CC, so with no S it gives no test window.
TEST(Reduction, CountsEveryWindowAgainstNcodes) {
  struct CountCase {
    int32_t learning_s, test_s;
    Block block;
    int32_t new_learnc, new_testc;
  };
  const CountCase cases[] = {
      {2000, 0, Block::none, 2000, 0},
      {2001, 0, Block::count, 2001, 0},
      {1999, 2, Block::count, 1999, 2},
      {1999, 1, Block::none, 1999, 1},
  };
  for (const CountCase& c : cases) {
    auto s = prepared({9, 0, 0, 'H', 1},
                      {{std::string(c.learning_s, 'S'), std::string(c.learning_s, 'L')},
                       {"CC" + std::string(c.test_s, 'S'), "LL" + std::string(c.test_s, 'L')}},
                      1);
    const Reduction r = reduce_store(*s);
    EXPECT_EQ(r.block, c.block) << c.learning_s << "+" << c.test_s;
    // learnc and testc report the counts before the reduction, and new_learnc and new_testc report
    // the counts it gives, even when the call blocks.
    EXPECT_EQ(r.learnc, 1);
    EXPECT_EQ(r.testc, 1);
    EXPECT_EQ(r.new_learnc, c.new_learnc);
    EXPECT_EQ(r.new_testc, c.new_testc);
    if (c.block == Block::none) {
      EXPECT_EQ(s->p.LEARNC, c.new_learnc);
      EXPECT_EQ(s->p.TESTC, c.new_testc);
      // Every window is one letter long, so sequence n starts at n - 1 and the last one starts at
      // the total minus 1.
      EXPECT_EQ(s->SEQSTART[s->p.LEARNC + s->p.TESTC], s->p.LEARNC + s->p.TESTC - 1);
    } else {
      EXPECT_EQ(s->p.LEARNC, 1);
      // A blocked call leaves the first sequence at its full length.
      EXPECT_EQ(s->LCODES[1], c.learning_s);
    }
  }
}

// Flanks of 50 give windows of 101 letters, one for each site from 51 to length - 50, which is
// length - 100 windows. 2080 letters give 1980 windows and 199980 letters in all, which passes.
TEST(Reduction, NewSetAgainstTheTotalLength) {
  // 2000 windows of 101 letters, one per site 51..2050, pass NCODES but not MAXDAT.
  struct TotalCase {
    int32_t length;
    Block block;
  };
  for (const TotalCase& c : {TotalCase{2100, Block::total}, TotalCase{2080, Block::none}}) {
    auto s = prepared({1, 50, 50}, {{std::string(c.length, 'A'), std::string(c.length, 'H')}}, 1);
    const Reduction r = reduce_store(*s);
    EXPECT_EQ(r.block, c.block) << c.length;
    if (c.block == Block::total) {
      EXPECT_EQ(r.length, 202000);
      EXPECT_EQ(s->p.LEARNC, 1);
      EXPECT_EQ(s->LCODES[1], c.length);
    } else {
      EXPECT_EQ(s->p.LEARNC, c.length - 100);
      // The last window follows LEARNC - 1 windows of 101 letters. For 2080 letters that is 1979 x
      // 101.
      EXPECT_EQ(s->SEQSTART[s->p.LEARNC], (c.length - 101) * 101);
    }
  }
}

}  // namespace
}  // namespace veldra
