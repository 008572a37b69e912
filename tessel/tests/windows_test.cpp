// Windows: bounds, shifting, composition, state list and entropy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support.h"
#include "tessel.h"

using namespace tessel_test;

namespace {

// composition holds 20 letter counts in table order. statelist holds 21 counts: the non-zero
// counts, largest first, then zeros.
std::vector<int32_t> list_of(const seqentry *w) { return {w->statelist, w->statelist + 21}; }
std::vector<int32_t> comp_of(const seqentry *w) { return {w->composition, w->composition + 20}; }
// padded fills an expected list with zeros up to 21 entries, so that it compares with list_of.
std::vector<int32_t> padded(std::vector<int32_t> v) {
  v.resize(21, 0);
  return v;
}

class Windows : public ::testing::Test {
 protected:
  // Windows read the letter tables, so each test rebuilds them first.
  void SetUp() override { tesselinit(); }
};

TEST_F(Windows, FullWindowAndItsBounds) {
  entropy_init(20);
  seqentry *e = entry_of("ACDEFGHIKLMNPQRSTVWY");
  // On an entry, parent and root are both e, and text points into e's own text at start. An
  // entropy of -2.0 marks a value not yet computed.
  seqentry *w = openwin(e, 0, 20);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->parent, e);
  EXPECT_EQ(w->root, e);
  EXPECT_EQ(w->text, e->text);
  EXPECT_EQ(w->entropy, -2.0);
  EXPECT_EQ(comp_of(w), std::vector<int32_t>(20, 1));
  EXPECT_EQ(list_of(w), padded(std::vector<int32_t>(20, 1)));
  // Twenty different letters, one of each, give log2(20); enton also stores the value in
  // w->entropy.
  EXPECT_NEAR(enton(w), 4.321928094887362, 1e-9);
  EXPECT_EQ(w->entropy, enton(w));

  // openwin refuses start plus length past the parent's end, a negative start or length, sums near
  // INT32_MAX and a null parent.
  EXPECT_EQ(openwin(e, 0, 21), nullptr);
  EXPECT_EQ(openwin(e, 1, 20), nullptr);
  EXPECT_EQ(openwin(e, -1, 2), nullptr);
  EXPECT_EQ(openwin(e, 0, -1), nullptr);
  EXPECT_EQ(openwin(e, 20, 1), nullptr);
  EXPECT_EQ(openwin(e, INT32_MAX, INT32_MAX), nullptr);
  EXPECT_EQ(openwin(e, 1, INT32_MAX), nullptr);
  EXPECT_EQ(openwin(nullptr, 0, 0), nullptr);

  const double h = w->entropy;
  // A window already touching its parent's end cannot move: shiftwin1 returns 0 and leaves start,
  // text, entropy and list unchanged.
  EXPECT_EQ(shiftwin1(w), 0);
  EXPECT_EQ(w->start, 0);
  EXPECT_EQ(w->text, e->text);
  EXPECT_EQ(w->entropy, h);
  EXPECT_EQ(list_of(w), padded(std::vector<int32_t>(20, 1)));
  closewin(w);

  seqentry *end = openwin(e, 20, 0);  // empty window at the very end
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(shiftwin1(end), 0);
  closewin(end);
  closeseq(e);
}

TEST_F(Windows, EmptyWindow) {
  entropy_init(15);
  seqentry *e = entry_of("ACDEFGHIKL");
  // An empty window has an all-zero list and entropy 0.
  seqentry *w = openwin(e, 5, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(list_of(w), std::vector<int32_t>(21, 0));
  EXPECT_EQ(enton(w), 0.0);
  // It moves along without counting what passes it.
  for (int i = 6; i <= 10; i++) {
    EXPECT_EQ(shiftwin1(w), 1);
    EXPECT_EQ(w->start, i);
    EXPECT_EQ(comp_of(w), std::vector<int32_t>(20, 0));
    EXPECT_EQ(list_of(w), std::vector<int32_t>(21, 0));
    EXPECT_EQ(w->entropy, 0.0);
  }
  // start has reached the entry's length of 10, so there is nowhere left to move.
  EXPECT_EQ(shiftwin1(w), 0);
  closewin(w);
  closeseq(e);
}

TEST_F(Windows, EntropyCases) {
  struct {
    const char *text;
    int table;  // argument of entropy_init
    double expect;
    std::vector<int32_t> list;
  } cases[] = {
      {"AAAA", 4, 0.0, {4}},
      {"aaaa", 3, 0.0, {4}},  // formula path
      {"ACDX", 4, std::log2(3.0), {1, 1, 1}},
      {"AACD", 4, 1.5, {2, 1, 1}},
      {"AACD", 9, 1.5, {2, 1, 1}},
      {"AACDB*-", 7, 1.5, {2, 1, 1}},
      {"XBZU*-", 6, 0.0, {}},
      {"ACDEFGHIKLMNPQRSTVWYACDEFGHIKLMNPQRSTVWY", 40, std::log2(20.0), std::vector<int32_t>(20, 2)},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.text);
    entropy_init(c.table);
    seqentry *e = entry_of(c.text);
    seqentry *w = openwin(e, 0, e->length);
    EXPECT_EQ(list_of(w), padded(c.list));
    double h = enton(w);
    EXPECT_NEAR(h, c.expect, 1e-12);
    // A zero entropy must be +0.0, not -0.0.
    EXPECT_FALSE(std::signbit(h));
    closewin(w);
    closeseq(e);
  }
}

TEST_F(Windows, CompositionCountsOnlyTheTwentyLetters) {
  entropy_init(4);
  seqentry *e = entry_of("ACDX");
  seqentry *w = openwin(e, 0, 4);
  int sum = 0;
  // X is not counted, so the four-letter window sums to 3 and its entropy is log2(3).
  for (int k = 0; k < 20; k++) sum += w->composition[k];
  EXPECT_EQ(sum, 3);
  EXPECT_EQ(w->composition[0], 1);  // A
  EXPECT_EQ(w->composition[1], 1);  // C
  EXPECT_EQ(w->composition[2], 1);  // D
  EXPECT_NEAR(enton(w), 1.584962500721156, 1e-12);
  closewin(w);
  closeseq(e);

  // Bytes of 128 and above in a caller's text are not letters.
  e =
      entry_of(std::string("\xc1\x81\xff\x80"
                           "Aa\x01",
                           7));
  // Only 'A' and 'a' count, both at index 0, giving 2; the high bytes and \x01 are skipped.
  w = openwin(e, 0, 7);
  EXPECT_EQ(w->composition[0], 2);
  EXPECT_EQ(list_of(w), padded({2}));
  closewin(w);
  closeseq(e);
}

TEST_F(Windows, ShiftWithTheSameLetterLeavingAndEntering) {
  seqentry *e = entry_of("ACDA");
  seqentry *w = openwin(e, 0, 3);
  auto comp = comp_of(w);
  auto list = list_of(w);
  // ACD becomes CDA: A leaves and A enters, so the counts stay the same while start and text
  // advance by one.
  EXPECT_EQ(shiftwin1(w), 1);
  EXPECT_EQ(comp_of(w), comp);
  EXPECT_EQ(list_of(w), list);
  EXPECT_EQ(w->start, 1);
  EXPECT_EQ(w->text, e->text + 1);
  closewin(w);
  closeseq(e);
}

TEST_F(Windows, CountDroppingToZeroShortensTheList) {
  seqentry *e = entry_of("ACDD");
  seqentry *w = openwin(e, 0, 3);
  EXPECT_EQ(list_of(w), padded({1, 1, 1}));
  // ACD becomes CDD: A's count falls to 0 and drops out of the list, D's 2 moves to the front, and
  // slot 20 stays 0.
  EXPECT_EQ(shiftwin1(w), 1);
  EXPECT_EQ(list_of(w), padded({2, 1}));
  EXPECT_EQ(w->statelist[20], 0);
  EXPECT_EQ(w->composition[0], 0);
  EXPECT_EQ(w->composition[2], 2);
  closewin(w);
  closeseq(e);
}

TEST_F(Windows, NextwinBounds) {
  seqentry *e = entry_of("ACDEFGHIKL");
  seqentry *w = openwin(e, 3, 4);
  // nextwin opens a new window of w's length at w->start plus the offset in w's parent. It refuses
  // positions outside the parent, offsets near the int32 limits, and an entry, which has no
  // parent.
  EXPECT_EQ(nextwin(w, -4), nullptr);
  EXPECT_EQ(nextwin(w, 4), nullptr);  // 7 + 4 > 10
  EXPECT_EQ(nextwin(w, INT32_MAX), nullptr);
  EXPECT_EQ(nextwin(w, INT32_MIN), nullptr);
  EXPECT_EQ(nextwin(e, 0), nullptr);  // an entry has no parent
  // An offset of 0 gives a separate window at the same place.
  seqentry *same = nextwin(w, 0);
  ASSERT_NE(same, nullptr);
  EXPECT_NE(same, w);
  EXPECT_EQ(same->start, 3);
  EXPECT_EQ(same->length, 4);
  EXPECT_EQ(same->parent, e);
  seqentry *first = nextwin(w, -3);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->start, 0);
  seqentry *last = nextwin(w, 3);
  ASSERT_NE(last, nullptr);
  // 3 + 3 = 6 and length 4 reach the entry's end, so the text reads "HIKL".
  EXPECT_STREQ(last->text, "HIKL");
  // Opening windows with nextwin leaves w unchanged.
  EXPECT_EQ(shiftwin1(w), 1);  // w is still usable
  EXPECT_EQ(w->start, 4);
  closewin(same);
  closewin(first);
  closewin(last);
  closewin(w);
  closeseq(e);
}

TEST_F(Windows, WindowOnAWindow) {
  seqentry *e = entry_of("ACDEFGHIKL");
  seqentry *w1 = openwin(e, 1, 6);   // CDEFGH
  // start and text are relative to the parent w1, while root is always the entry at the bottom of
  // the chain.
  seqentry *w2 = openwin(w1, 2, 3);  // EFG
  ASSERT_NE(w2, nullptr);
  EXPECT_EQ(w2->root, e);
  EXPECT_EQ(w2->parent, w1);
  EXPECT_EQ(w2->start, 2);
  EXPECT_EQ(w2->text, w1->text + 2);
  EXPECT_EQ(openwin(w1, 4, 3), nullptr);  // past w1's end
  EXPECT_EQ(shiftwin1(w2), 1);            // FGH
  // w2 at start 3 with length 3 already ends at w1's length of 6.
  EXPECT_EQ(shiftwin1(w2), 0);            // would pass w1's end
  EXPECT_EQ(w2->start, 3);
  EXPECT_EQ(std::string(w2->text, 3), "FGH");
  seqentry *w3 = openwin(w2, 0, 1);
  EXPECT_EQ(w3->root, e);
  closewin(w3);
  closewin(w2);
  closewin(w1);
  closeseq(e);
}

TEST_F(Windows, EntropyStaysUncomputedUntilEnton) {
  entropy_init(3);
  seqentry *e = entry_of("ACDDEFFFA");
  seqentry *w = openwin(e, 0, 3);
  EXPECT_EQ(shiftwin1(w), 1);
  EXPECT_EQ(shiftwin1(w), 1);
  // Shifts before any enton leave the entropy at -2.0, uncomputed.
  EXPECT_EQ(w->entropy, -2.0);
  enton(w);  // DDE
  EXPECT_NEAR(w->entropy, defined_entropy(w->statelist, 3), 0);
  // Once enton has run, each shift keeps the entropy current: DEF has three different letters,
  // giving log2(3).
  EXPECT_EQ(shiftwin1(w), 1);  // DEF
  EXPECT_NEAR(w->entropy, std::log2(3.0), 1e-12);
  EXPECT_EQ(shiftwin1(w), 1);  // EFF
  EXPECT_NEAR(w->entropy, defined_entropy(w->statelist, 3), 0);
  closewin(w);
  closeseq(e);
}

TEST_F(Windows, EntriesGetCountsToo) {
  entropy_init(15);
  seqentry *e = entry_of("AACD");
  // stateon on an entry returns the entry's own statelist after filling it.
  EXPECT_EQ(stateon(e), e->statelist);
  EXPECT_EQ(std::vector<int32_t>(e->statelist, e->statelist + 21), padded({2, 1, 1}));
  EXPECT_NEAR(enton(e), 1.5, 1e-15);
  closeseq(e);
}

// After every shift a window equals a window freshly opened at the same place.
TEST_F(Windows, SlidingMatchesAFreshWindow) {
  dbase *db = opendbase(data_path("sliding.fa").c_str());
  ASSERT_NE(db, nullptr);
  seqentry *e = nextseq(db);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->length, 500);
  struct {
    int table, width;
  } setups[] = {{15, 15}, {15, 1}, {15, 2}, {15, 20}, {15, 37}, {37, 37}, {0, 0}, {-1, 15}, {500, 500}};
  for (auto &s : setups) {
    SCOPED_TRACE(std::to_string(s.table) + " " + std::to_string(s.width));
    entropy_init(s.table);
    seqentry *w = openwin(e, 0, s.width);
    ASSERT_NE(w, nullptr);
    enton(w);
    int moves = 0;
    while (shiftwin1(w)) {
      moves++;
      seqentry *fresh = openwin(e, w->start, s.width);
      ASSERT_NE(fresh, nullptr);
      enton(fresh);
      ASSERT_EQ(comp_of(w), comp_of(fresh)) << "start " << w->start;
      ASSERT_EQ(list_of(w), list_of(fresh)) << "start " << w->start;
      ASSERT_EQ(w->statelist[20], 0);
      ASSERT_EQ(w->entropy, fresh->entropy) << "start " << w->start;
      // defined_entropy computes the value from the list under the given table, and the two must
      // match exactly.
      ASSERT_EQ(w->entropy, defined_entropy(w->statelist, s.table)) << "start " << w->start;
      ASSERT_EQ(w->text, e->text + w->start);
      closewin(fresh);
    }
    // A window of width w on 500 letters moves exactly 500 - w times.
    EXPECT_EQ(moves, 500 - s.width);
    closewin(w);
  }
  closeseq(e);
  closedbase(db);
}

// Long runs of one letter (counts past what the quick shift keeps), non-letters, a table
// replaced while sliding, and several windows at once: still equal to fresh windows.
TEST_F(Windows, SlidingThroughRunsAndTableChanges) {
  std::string text = std::string(70, 'A') + "CDXCD*" + std::string(40, 'w') + "ACDEFGHIKLMNPQRSTVWY";
  std::mt19937 rng(3);
  // The random tail mixes runs of A, scattered letters, and non-letters X and b.
  for (int i = 0; i < 400; i++) text += "AAAAACDEFGXb"[rng() % 12];
  text += std::string(60, 'k');
  seqentry *e = entry_of(text);
  for (int width : {40, 33, 15, 3}) {
    SCOPED_TRACE(width);
    entropy_init(width);
    seqentry *w = openwin(e, 0, width);
    // A second, narrower window slides alongside w, so both windows are shifted in the same loop.
    seqentry *other = openwin(e, 0, 5);
    enton(w);
    enton(other);
    int moves = 0;
    while (shiftwin1(w)) {
      moves++;
      shiftwin1(other);
      // Every 97th move replaces the table, alternating between the width and 7. At those moves
      // w's entropy was computed under the earlier table, so that comparison is skipped.
      if (moves % 97 == 0) entropy_init(moves % 2 ? width : 7);
      seqentry *fresh = openwin(e, w->start, width);
      enton(fresh);
      ASSERT_EQ(comp_of(w), comp_of(fresh)) << "start " << w->start;
      ASSERT_EQ(list_of(w), list_of(fresh)) << "start " << w->start;
      if (moves % 97 != 0) {  // computed under the table now in force
        ASSERT_EQ(w->entropy, fresh->entropy) << "start " << w->start;
      }
      closewin(fresh);
    }
    EXPECT_EQ(moves, static_cast<int>(text.size()) - width);
    closewin(other);
    closewin(w);
  }
  closeseq(e);
}

TEST_F(Windows, EntropyOfStateLists) {
  // Lists as callers may pass them, against the definition, bit for bit.
  std::mt19937 rng(11);
  for (int W : {15, 20, 3}) {
    entropy_init(W);
    for (int round = 0; round < 20000; round++) {
      int32_t list[21] = {};
      // A list has 0 to 20 non-zero counts. Two rounds in three use counts up to 8 and the rest up
      // to 300; odd rounds sort the counts largest first, and even rounds leave them unsorted.
      int n = static_cast<int>(rng() % 21);
      for (int i = 0; i < n; i++) list[i] = 1 + static_cast<int32_t>(rng() % (round % 3 ? 8 : 300));
      if (round % 2) std::sort(list, list + n, [](int32_t a, int32_t b) { return a > b; });
      ASSERT_EQ(entropy(list), defined_entropy(list, W)) << round;
    }
  }
  entropy_init(15);
  int32_t table_sum[21] = {5, 5, 4, 1};
  // The counts sum to 15, matching the table, so the table value and the formula (table -1) must
  // agree to 1e-12.
  EXPECT_NEAR(entropy(table_sum), defined_entropy(table_sum, -1), 1e-12);  // table and formula agree
  int32_t after_zero[21] = {2, 0, 7, 7};
  EXPECT_EQ(entropy(after_zero), 0.0);  // the first 0 ends the list
}

TEST_F(Windows, RefusedTableMeansFormula) {
  int32_t list[21] = {1, 1, 1};
  entropy_init(3);
  const double from_table = entropy(list);
  // A negative size is refused, so entropy switches to the formula, matching defined_entropy with
  // -1 bit for bit and the earlier table value of log2(3) closely.
  entropy_init(-5);
  EXPECT_EQ(entropy(list), defined_entropy(list, -1));
  EXPECT_NEAR(entropy(list), from_table, 1e-15);
  int32_t empty[21] = {};
  EXPECT_EQ(entropy(empty), 0.0);
}

TEST_F(Windows, ListWithoutTerminatorReadsOnlyItsEntries) {
  // Exactly 21 counts on the heap: reading further would be caught by the sanitizer.
  std::vector<int32_t> full(21, 1);
  // Twenty-one counts of 1 sum to the table's 21, giving log2(21).
  entropy_init(21);
  EXPECT_NEAR(entropy(full.data()), std::log2(21.0), 1e-12);
}

TEST_F(Windows, StateonSortsACallersComposition) {
  seqentry *e = entry_of("");
  e->composition = static_cast<int32_t *>(calloc(20, sizeof(int32_t)));
  e->composition[0] = INT32_MIN;
  e->composition[3] = 5;
  e->composition[7] = INT32_MAX;
  e->composition[19] = 5;
  // stateon sorts the composition largest first and drops zeros. INT32_MIN is non-zero, so it
  // stays and lands last.
  stateon(e);
  EXPECT_EQ(std::vector<int32_t>(e->statelist, e->statelist + 21), padded({INT32_MAX, 5, 5, INT32_MIN}));
  closeseq(e);
}

TEST_F(Windows, StateonSortsCompositionsOfEveryKind) {
  // Small counts with many ties (as windows have), negative ones (counts gone wrong under a
  // changed text), zeros among them, and counts about 2^25 either way, where sorting takes
  // another way: the non-zero counts largest first, then zeros.
  std::mt19937 rng(17);
  // Counts around 2^25 and the int32 limits are included. Rounds use the first 4, the first 9, or
  // all 16 values of around.
  constexpr int32_t kB = 1 << 25;
  const int32_t around[] = {0,      1,  2,      3,   -1,      -2,      14,        15,
                            kB - 1, kB, kB + 1, -kB, -kB - 1, 1 << 30, INT32_MAX, INT32_MIN};
  for (int round = 0; round < 3000; round++) {
    seqentry *e = entry_of("");
    e->composition = static_cast<int32_t *>(calloc(20, sizeof(int32_t)));
    const uint32_t spread = round < 1000 ? 4 : round < 2000 ? 9 : std::size(around);
    for (int k = 0; k < 20; k++) e->composition[k] = around[rng() % spread];
    std::vector<int32_t> expect;
    for (int k = 0; k < 20; k++)
      if (e->composition[k] != 0) expect.push_back(e->composition[k]);
    std::sort(expect.begin(), expect.end(), [](int32_t a, int32_t b) { return a > b; });
    stateon(e);
    ASSERT_EQ(list_of(e), padded(expect)) << round;
    closeseq(e);
  }
}

TEST_F(Windows, RepeatedStateonKeepsEarlierArrays) {
  // Callers may hold the earlier arrays: they stay valid.
  seqentry *e = entry_of("AAC");
  seqentry *w = openwin(e, 0, 3);
  int32_t *old_list = w->statelist;
  int32_t *old_comp = w->composition;
  // stateon points statelist at a different array and leaves the old one readable. compon does the
  // same for composition, so the old arrays are freed here by hand.
  stateon(w);
  EXPECT_NE(w->statelist, old_list);
  EXPECT_EQ(w->composition, old_comp);
  EXPECT_EQ(old_list[0], 2);
  compon(w);
  EXPECT_NE(w->composition, old_comp);
  EXPECT_EQ(old_comp[0], 2);
  free(old_list);
  free(old_comp);
  closewin(w);
  closeseq(e);
}

}  // namespace
