#include "core/coding.h"

#include "core/network.h"
#include "fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace veldra {
namespace {

using testing::make_state;
using testing::store;

constexpr float kOff = 0.1f, kOn = 0.9f;

// The cells 1..n that hold ONNUM; every other cell must hold OFFNUM.
std::vector<int32_t> on_cells(const RunState& s, int32_t n) {
  std::vector<int32_t> on;
  for (int32_t c = 1; c <= n; ++c) {
    if (s.ACTIV[c] == kOn)
      on.push_back(c);
    else
      EXPECT_EQ(s.ACTIV[c], kOff) << "cell " << c;
  }
  return on;
}

std::unique_ptr<RunState> letters(int32_t nwsize, const std::string& in, const std::string& out) {
  auto s = make_state("ACDE", "HL", nwsize);
  store(*s, {{in, out}}, 1);
  EXPECT_FALSE(NETSET(*s));
  return s;
}

TEST(Rcodew, SlotsRunFromTheRightAndMarkTheEnds) {
  struct Case {
    const char* what;
    int32_t nwsize, ipos;
    std::vector<int32_t> on;
  };
  // Positions 1..10: E A C D X x A C D E.
  const Case cases[] = {
      {"start: slots 1-3 hold positions 3, 2, 1; slots 4, 5 lie before it", 5, 1, {2, 5, 12, 16, 20}},
      {"end: slots 1, 2 lie past it; slots 3-5 hold positions 10, 9, 8", 5, 10, {4, 8, 12, 15, 18}},
      {"'x' and 'X' slots stay off", 5, 5, {1, 15, 18}},
      {"even window: slots 1-4 hold positions 7, 6, 5, 4", 4, 5, {1, 15}},
  };
  for (const Case& c : cases) {
    auto s = letters(c.nwsize, "EACDXxACDE", "HHLLHHLLHH");
    ASSERT_FALSE(RCODEW(*s, 1, c.ipos)) << c.what;
    EXPECT_EQ(on_cells(*s, 4 * c.nwsize), c.on) << c.what;
  }
}

TEST(Rcodew, EveryLetterAroundTheCentreIsChecked) {
  // Position 3 lies left of an even window centred at 5, yet it is examined.
  auto s = letters(4, "ACZDACDEAC", "HHHHHHHHHH");
  Fault f = RCODEW(*s, 1, 5);
  EXPECT_EQ(f.kind, Fault::Kind::input_letter);
  EXPECT_EQ(f.seq, 1);
  EXPECT_EQ(f.pos, 3);
  EXPECT_EQ(f.letter, 'Z');
  // Leftmost first; a byte above 127 is no letter of any alphabet.
  s = letters(5, std::string("AC") + '\xC5' + "DQCDEAC", "HHHHHHHHHH");
  f = RCODEW(*s, 1, 4);
  EXPECT_EQ(f.pos, 3);
  EXPECT_EQ(f.letter, 0xC5);
  // An input fault comes before an output fault of the same window.
  s = letters(5, "ACZDACDEAC", "HHQHHHHHHH");
  EXPECT_EQ(RCODEW(*s, 1, 3).kind, Fault::Kind::input_letter);
  EXPECT_FALSE(RCODEW(*s, 1, 7));
}

TEST(Codings, TargetRows) {
  struct Case {
    const char* what;
    bool pattern;
    char out;
    Fault::Kind fault;
    float h, l;
  };
  const Case cases[] = {
      {"letters: H", false, 'H', Fault::Kind::none, 0.9f, 0.1f},
      {"letters: L", false, 'L', Fault::Kind::none, 0.1f, 0.9f},
      {"letters: X", false, 'X', Fault::Kind::none, 0.1f, 0.1f},
      {"letters: x", false, 'x', Fault::Kind::none, 0.1f, 0.1f},
      {"letters: Q", false, 'Q', Fault::Kind::output_letter, 0.1f, 0.1f},
      {"patterns: L", true, 'L', Fault::Kind::none, 0.1f, 0.9f},
      {"patterns: X", true, 'X', Fault::Kind::none, 0.1f, 0.1f},
      {"patterns: x", true, 'x', Fault::Kind::coding_category, 0.1f, 0.1f},
  };
  for (const Case& c : cases) {
    auto s = letters(5, "ACDEACDEAC", std::string("HHHH") + c.out + "HHHHH");
    if (c.pattern) s->p.LENPAT = 1;
    s->target(1, 4) = s->target(2, 4) = 7.0f;  // another position's row stays
    const Fault f = code_window(*s, 1, 5);
    EXPECT_EQ(f.kind, c.fault) << c.what;
    if (f) {
      EXPECT_EQ(f.pos, 5) << c.what;
      EXPECT_EQ(f.letter, static_cast<unsigned char>(c.out)) << c.what;
    }
    EXPECT_EQ(s->target(1, 5), c.h) << c.what;
    EXPECT_EQ(s->target(2, 5), c.l) << c.what;
    EXPECT_EQ(s->target(1, 4), 7.0f) << c.what;
  }
}

TEST(Rcodew, CentreAndHoleAreClearedAfterTheLetters) {
  auto s = letters(5, "EACDXxACDE", "HHLLHHLLHH");
  s->p.IPRIM = 1;
  ASSERT_FALSE(RCODEW(*s, 1, 1));
  EXPECT_EQ(on_cells(*s, 20), (std::vector<int32_t>{2, 5, 16, 20}));  // slot 3 (position 1) cleared

  s = letters(5, "EACDXxACDE", "HHLLHHLLHH");
  s->p.IHOLEL = 4;
  s->p.IHOLER = 5;
  ASSERT_FALSE(RCODEW(*s, 1, 1));
  EXPECT_EQ(on_cells(*s, 20), (std::vector<int32_t>{2, 5, 12}));  // the end marks under the hole too
}

// The extra cells after the 20 letter cells of a window of 5.
std::vector<float> extras(RunState& s, int32_t ipos, int32_t n) {
  EXPECT_FALSE(RCODEW(s, 1, ipos));
  return std::vector<float>(&s.ACTIV[21], &s.ACTIV[21] + n);
}

TEST(Rcodew, PositionSizeAndCompositionCells) {
  const std::string in(120, 'A'), out(120, 'H');
  std::map<int32_t, float> rising = {{5, 0.5f}, {10, 1.0f}, {15, 0.5f}, {20, 0.0f}, {25, 0.0f}, {1, 0.1f}};
  for (auto [ipos, f] : rising) {
    auto s = letters(5, in, out);
    s->p.LENPOS = 10;
    EXPECT_EQ(extras(*s, ipos, 3), (std::vector<float>{f, static_cast<float>(1.0 - f), 0.0f})) << ipos;
  }
  // 1 - (IPOS - P) / P is rounded once: 2/3 as a float, not 1 - 1/3 in floats.
  auto s = letters(5, in, out);
  s->p.LENPOS = 3;
  EXPECT_EQ(extras(*s, 4, 1)[0], static_cast<float>(2.0 / 3.0));

  s = letters(5, in, out);
  s->p.LENPOS = 1;
  EXPECT_EQ(extras(*s, 30, 2), (std::vector<float>{0.25f, 0.75f}));

  s = letters(5, in + std::string(630, 'C'), out + std::string(630, 'L'));
  s->p.LSIZE = 1;
  s->p.MAXLEN = 500;
  EXPECT_EQ(extras(*s, 30, 2), (std::vector<float>{1.5f, -0.5f}));

  // Position, size, then composition, each only when switched on.
  s = letters(5, "AACDXAACDE", "HH-HHHHHHH");
  s->p.LENPOS = 1;
  s->p.LSIZE = 1;
  s->p.MAXLEN = 20;
  s->p.LCOMPO = 1;
  ASSERT_FALSE(NETSET(*s));
  EXPECT_EQ(extras(*s, 4, 8), (std::vector<float>{0.4f, 0.6f, 0.5f, 0.5f, 4 / 9.0f, 1 / 9.0f, 2 / 9.0f, 1 / 9.0f}));
}

TEST(Coding, SlotsRunFromTheLeftWithTheLastLetterOutside) {
  auto s = letters(5, "CAXDE", "HHHHH");
  Params& p = s->p;
  p.LENPAT = 3;
  const float patterns[5][3] = {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {0, 1, 0}};
  for (int32_t j = 1; j <= 4; ++j)
    for (int32_t m = 1; m <= 3; ++m) s->pattrn(j, m) = patterns[j][m - 1];
  ASSERT_FALSE(CODING(*s, 1, 1));
  // Positions -1, 0 (letter E, the last), 1 (C), 2 (A), 3 (X: no letter of the alphabet, so E's).
  EXPECT_EQ(std::vector<float>(&s->ACTIV[1], &s->ACTIV[16]),
            (std::vector<float>{0, 1, 0, 0, 1, 0, 4, 5, 6, 1, 2, 3, 0, 1, 0}));
}

TEST(Coding, EvenWindowSpillsIntoTheCompositionCells) {
  auto s = letters(4, "ACDEA", "HHHHH");
  Params& p = s->p;
  p.LENPAT = 3;
  p.LCOMPO = 1;
  for (int32_t j = 1; j <= 4; ++j)
    for (int32_t m = 1; m <= 3; ++m) s->pattrn(j, m) = static_cast<float>(10 * j + m);
  ASSERT_FALSE(NETSET(*s));
  ASSERT_EQ(s->NCELL[1], 32);
  ASSERT_FALSE(CODING(*s, 1, 3));
  // Slots over positions 1..5; the fifth (A, at IPOS + 2) fills cells 13-15.
  EXPECT_EQ(std::vector<float>(&s->ACTIV[13], &s->ACTIV[17]), (std::vector<float>{11, 12, 13, 0}));
}

TEST(Compos, SharesOfTheCountedPositions) {
  auto s = make_state("ACDE", "HL", 3);
  Params& p = s->p;
  p.LCOMPO = 1;
  p.IFULL = 1;  // ISKIP 1: the first and last positions are not counted
  store(*s, {{"EAACDXD", "HHH-HHH"}, {"AAAA", "HHHH"}}, 1);
  ASSERT_FALSE(NETSET(*s));
  // Positions 2..6: A, A, (C under '-'), D, X. X counts but has no share.
  EXPECT_EQ(s->compvc(1, 1), 0.5f);
  EXPECT_EQ(s->compvc(1, 2), 0.0f);
  EXPECT_EQ(s->compvc(1, 3), 0.25f);
  EXPECT_EQ(s->compvc(1, 4), 0.0f);
  EXPECT_EQ(s->compvc(2, 1), 1.0f);
  // An alphabet of 21 letters: the 21st has no share either.
  s = make_state("ACDEFGHIKLMNPQRSTVWYZ", "HL", 1);
  s->p.LCOMPO = 1;
  store(*s, {{"AZ", "HH"}}, 1);
  ASSERT_FALSE(NETSET(*s));
  EXPECT_EQ(s->compvc(1, 1), 0.5f);
  EXPECT_EQ(s->compvc(1, 20), 0.0f);
}

TEST(CategoryCounts, CountedWindowsOnTheStep) {
  auto s = make_state("ACDE", "HLH", 3);
  Params& p = s->p;
  p.IFULL = 3;  // NBASE 1: positions 1, 4, 7, 10 ...; ISKIP 1
  store(*s, {{"AAAAAAAAAAAAA", "HLHLHLHLHXHL-"}, {"AAAAAAA", "LLLHLLH"}}, 1);
  ASSERT_FALSE(NETSET(*s));
  CATCNT(*s, 1, 1);
  // Sequence 1 counts positions 4 (L), 7 (H), 10 (X: no category); 13 lies past the range.
  EXPECT_EQ(s->seqcat(1, 1), 1);
  EXPECT_EQ(s->seqcat(1, 2), 1);
  EXPECT_EQ(s->seqcat(1, 3), 1);  // H is category 1 and 3
  // Sequence 2: positions 4 (H) only.
  EXPECT_EQ(s->seqcat(2, 1), 1);
  EXPECT_EQ(s->seqcat(2, 2), 0);
  CATCNT(*s, 1, 1);  // never cleared
  EXPECT_EQ(s->seqcat(1, 2), 2);
  CATSUM(*s, 1, 0);
  EXPECT_EQ(s->cattot(1, 1), 2);
  EXPECT_EQ(s->cattot(3, 1), 2);
  EXPECT_EQ(s->cattot(1, 2), 0);
  CATSUM(*s, 1, 1);
  EXPECT_EQ(s->cattot(1, 2), 2);
  EXPECT_EQ(s->cattot(2, 2), 0);
}

TEST(CategoryCounts, DistanceMatrixValuesPerSequence) {
  auto s = make_state("ACDE", "HL", 1);
  s->p.IDIST = 1;
  store(*s, {{"AAA", "HH-"}, {"AA", "LL"}}, 1);
  ASSERT_FALSE(NETSET(*s));
  const float values[] = {0.1f, 0.9f, 0.5f, 0.1f, 0.9f, 0.9f};
  for (int32_t k = 0; k < 3; ++k) {
    s->dmval(1, k + 1, 1) = values[2 * k];
    s->dmval(1, k + 1, 2) = values[2 * k + 1];
  }
  s->dmval(2, 1, 1) = s->dmval(2, 1, 2) = s->dmval(2, 2, 1) = s->dmval(2, 2, 2) = 0.1f;
  s->dmcnt(1, 1) = 50;  // cleared per sequence
  CATCNT(*s, 1, 1);
  EXPECT_EQ(s->dmcnt(1, 1), 2);  // 0.1 twice; 0.5 is not below 0.5; position 3 is '-'
  EXPECT_EQ(s->dmcnt(1, 2), 2);
  EXPECT_EQ(s->dmcnt(2, 1), 4);
  CATSUM(*s, 1, 1);
  EXPECT_EQ(s->DMTOT[1][1], 2);
  EXPECT_EQ(s->DMTOT[2][1], 2);
  EXPECT_EQ(s->DMTOT[1][2], 4);
}

TEST(Clean, OutputLettersOutsideTheAlphabet) {
  auto s = make_state("ACDE", "HL", 1);
  store(*s, {{"ACDEAC", "QxX-HL"}}, 1);
  CLEAN(*s);
  EXPECT_EQ(std::string(&s->seqout(1, 1), &s->seqout(1, 1) + 6), "LLX-HL");
  s->p.IPRIM = 1;
  CLEAN(*s);
  EXPECT_EQ(std::string(&s->seqout(1, 1), &s->seqout(1, 1) + 6), "ACDEAC");
}

TEST(Ramptg, GradesAroundASegment) {
  auto s = make_state("ACDE", "HL", 1);
  std::string out(60, 'L');
  out.replace(24, 6, "HHHHHH");  // positions 25..30
  store(*s, {{std::string(60, 'A'), out}}, 1);
  RAMPTG(*s, 1);
  auto ramp = [](int32_t i) { return static_cast<float>(static_cast<double>(0.94f) - static_cast<double>(0.04f) * i); };
  EXPECT_EQ(s->target(1, 24), ramp(1));
  EXPECT_EQ(s->target(1, 5), ramp(20));
  EXPECT_EQ(s->target(1, 31), ramp(1));
  EXPECT_EQ(s->target(1, 50), ramp(20));
  EXPECT_EQ(s->target(1, 30), ramp(1));  // later writes win
  EXPECT_EQ(s->target(1, 29), ramp(2));
  EXPECT_EQ(s->target(1, 28), ramp(4));
  EXPECT_EQ(s->target(2, 28), static_cast<float>(1.0 - ramp(4)));
  EXPECT_EQ(s->target(2, 55), 0.9f);
  EXPECT_EQ(s->target(1, 55), 0.0f);

  // A segment starting at 20 reaches position 0, which is never written.
  out.assign(60, 'L');
  out.replace(19, 3, "HHH");
  store(*s, {{std::string(60, 'A'), out}}, 1);
  float& row0 = s->TARGET[1];  // target(1, 0), outside the positions the accessor takes
  row0 = 0.0f;
  RAMPTG(*s, 1);
  EXPECT_EQ(row0, 0.0f);
  EXPECT_EQ(s->target(1, 1), ramp(19));
}

}  // namespace
}  // namespace veldra
