// Sliding windows against the literal rules: after every shift a window's composition,
// state list and entropy equal, bit for bit, those of a window kept by the plain update
// (the leaving letter's count and the last equal entry of the list go down, then the
// entering letter's count and the first equal entry go up, the entropy summed again), and
// those of a window freshly opened at the same place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../src/test_hooks.h"
#include "support.h"
#include "tessel.h"

using namespace tessel_test;

namespace {

int letter_of(char ch) {
  const unsigned char c = static_cast<unsigned char>(ch);
  return c < 128 && aaflag[c] == 0 ? aaindex[c] : -1;
}

// A window kept by the plain update, reading the same text as the library's window.
struct Literal {
  int32_t comp[20] = {};
  int32_t list[21] = {};
  double entropy = -2.0;

  void open(const char *text, int length) {
    std::fill(comp, comp + 20, 0);
    for (int i = 0; i < length; i++)
      if (int k = letter_of(text[i]); k >= 0) comp[k]++;
    sort_list();
    entropy = -2.0;
  }
  void sort_list() {
    std::fill(list, list + 21, 0);
    int n = 0;
    for (int k = 0; k < 20; k++)
      if (comp[k] != 0) list[n++] = comp[k];
    std::sort(list, list + n, [](int32_t a, int32_t b) { return a > b; });
  }
  void shift(char leaving, char entering, int table) {
    if (int k = letter_of(leaving); k >= 0) {
      const int32_t c = comp[k]--;
      for (int i = 20; i >= 0; i--)
        if (list[i] == c) {
          list[i] = c - 1;
          break;
        }
    }
    if (int k = letter_of(entering); k >= 0) {
      const int32_t c = comp[k]++;
      for (int i = 0; i < 21; i++)
        if (list[i] == c) {
          list[i] = c + 1;
          break;
        }
    }
    if (entropy > -2.0) entropy = defined_entropy(list, table);
  }
};

bool same_bits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

// Empty when w matches the literal window, else what differs.
std::string differences(const seqentry *w, const Literal &ref) {
  std::string d;
  if (memcmp(w->composition, ref.comp, sizeof ref.comp) != 0) d += " composition";
  if (memcmp(w->statelist, ref.list, sizeof ref.list) != 0) d += " state list";
  if (!same_bits(w->entropy, ref.entropy))
    d += " entropy " + std::to_string(w->entropy) + " vs " + std::to_string(ref.entropy);
  return d;
}

// Empty when w matches a window freshly opened at its place (with enton when w has its
// entropy), else what differs.
std::string differs_from_fresh(seqentry *w) {
  seqentry *fresh = openwin(w->parent, w->start, w->length);
  if (!fresh) return " no fresh window";
  if (w->entropy > -2.0) enton(fresh);
  std::string d;
  if (memcmp(w->composition, fresh->composition, 20 * sizeof(int32_t)) != 0) d += " composition";
  if (memcmp(w->statelist, fresh->statelist, 21 * sizeof(int32_t)) != 0) d += " state list";
  if (!same_bits(w->entropy, fresh->entropy)) d += " entropy";
  closewin(fresh);
  return d;
}

// How a slide moves its window: shiftwin1 alone, or shiftwinn over runs of varying length
// (with shiftwin1, n <= 0 and no entropy array now and then among them).
enum class Mover { kOne, kMany };

// The entropy a window freshly opened at start would hold (with enton when computed is
// set), with what differs between it and the literal window, when anything does.
std::string fresh_differs_from(seqentry *parent, int start, int length, bool computed, const Literal &ref,
                               double *entropy) {
  seqentry *fresh = openwin(parent, start, length);
  if (!fresh) return " no fresh window";
  if (computed) enton(fresh);
  std::string d;
  if (memcmp(fresh->composition, ref.comp, sizeof ref.comp) != 0) d += " fresh composition";
  if (memcmp(fresh->statelist, ref.list, sizeof ref.list) != 0) d += " fresh state list";
  *entropy = fresh->entropy;
  closewin(fresh);
  return d;
}

// Slides a window of the given length from start to the end of e (under the entropy table
// for the given length, which between may change), checking every shift
// against the literal window and, unless the text changes underneath, every seventh against
// a fresh one (every one, with each entropy shiftwinn stores, under Mover::kMany); calls
// between(w, ref, shifts made so far) before each call that moves the window. Returns the
// number of shifts, or -1 after a failure.
int slide_and_check(seqentry *e, int start, int length, const int &table, bool with_entropy,
                    const std::function<void(seqentry *, Literal &, int)> &between = nullptr, bool text_changes = false,
                    Mover mover = Mover::kOne) {
  seqentry *w = openwin(e, start, length);
  if (!w) {
    ADD_FAILURE() << "openwin " << start << " " << length;
    return -1;
  }
  Literal ref;
  ref.open(w->text, length);
  if (with_entropy) {
    enton(w);
    ref.entropy = defined_entropy(ref.list, table);
  }
  std::mt19937 pick(static_cast<uint32_t>(start * 131 + length));
  int shifts = 0;
  std::string d = differences(w, ref);
  while (d.empty()) {
    if (between) between(w, ref, shifts);
    // Run lengths: one shiftwin1 (0), shiftwinn of n (below 0: nothing moves), shiftwinn
    // without an entropy array (1000 + n).
    constexpr int kRuns[] = {0, 1, 2, 3, 5, 17, 64, 0, -1, 250, 1000 + 9, 100000};
    const int run = mover == Mover::kOne ? 0 : kRuns[pick() % std::size(kRuns)];
    const bool one = run == 0;
    const bool with_array = run < 1000;
    const int n = one ? 1 : with_array ? run : run - 1000;
    const int64_t room = static_cast<int64_t>(e->length) - w->start - length;
    const int expect = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(n, room)));
    std::string leaving(w->text, static_cast<size_t>(expect));
    std::string entering(w->text + length, static_cast<size_t>(expect));
    const double kUntouched = -7.5;
    std::vector<double> h(static_cast<size_t>(std::max(n, 0)) + 1, kUntouched);
    const int first = w->start;
    const int moved = one ? shiftwin1(w) : shiftwinn(w, n, with_array ? h.data() : nullptr);
    if (moved != expect) {
      d = " moved " + std::to_string(moved) + " of " + std::to_string(expect);
      break;
    }
    for (int j = 0; j < moved && d.empty(); j++) {
      ref.shift(leaving[static_cast<size_t>(j)], entering[static_cast<size_t>(j)], table);
      shifts++;
      if (one || !with_array) continue;
      if (!same_bits(h[static_cast<size_t>(j)], ref.entropy))
        d = " stored entropy " + std::to_string(h[static_cast<size_t>(j)]) + " vs " + std::to_string(ref.entropy) +
            " at shift " + std::to_string(j);
      double fresh = 0;
      if (d.empty() && !text_changes) d = fresh_differs_from(e, first + j + 1, length, ref.entropy > -2.0, ref, &fresh);
      if (d.empty() && !text_changes && !same_bits(fresh, h[static_cast<size_t>(j)])) d = " fresh entropy";
    }
    if (d.empty() && !h.empty() && !same_bits(h[static_cast<size_t>(with_array ? moved : 0)], kUntouched))
      d = " stored past the moves";
    if (!d.empty()) break;
    if (moved == 0) {
      if (n > 0) break;  // at the parent's end
      continue;          // n <= 0 moves nothing
    }
    d = differences(w, ref);
    if (d.empty() && w->text != e->text + w->start) d = " text";
    if (d.empty() && !text_changes && (mover == Mover::kMany || shifts % 7 == 0)) d = differs_from_fresh(w);
  }
  if (!d.empty()) ADD_FAILURE() << "length " << length << " table " << table << " start " << w->start << ":" << d;
  closewin(w);
  return d.empty() ? shifts : -1;
}

// Texts of the kinds that matter for the counts a shift meets.
std::vector<std::string> sample_texts() {
  std::mt19937 rng(20261214);
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  std::vector<std::string> texts;
  std::string s;
  for (int i = 0; i < 700; i++) s += letters[rng() % 20];  // even letters
  texts.push_back(s);
  s.clear();
  for (int i = 0; i < 700; i++) s += "AAAAAAAACCCCDDEW"[rng() % 16];  // a few letters, high counts
  texts.push_back(s);
  s.clear();
  for (int i = 0; i < 700; i++) s += "ACDEFGHIKLmnpqrstvwyXBZU*-"[rng() % 26];  // case, non-letters
  texts.push_back(s);
  s.clear();
  for (int run = 0; s.size() < 700; run++) s += std::string(1 + rng() % 40, "AKXwQ"[run % 5]);  // runs
  texts.push_back(s);
  s.clear();
  for (int i = 0; i < 700; i++)  // any byte but 0, letters among them
    s += static_cast<char>(i % 3 ? 1 + rng() % 255 : letters[rng() % 20] | (rng() % 2 ? 0x20 : 0));
  texts.push_back(s);
  return texts;
}

// A text of the given size whose letters drift between the first `least` of the 20 and all
// of them, the mixture changing every `stretch` letters (shifted by round); with an X in
// place of about one letter in x_every when that is above 0.
std::string mixture(std::mt19937 &rng, int size, int least, int stretch, int round, int x_every) {
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  std::string text;
  for (int i = 0; i < size; i++) {
    const int spread = least + (i / stretch + round) % (21 - least);
    const bool x = x_every > 0 && rng() % static_cast<uint32_t>(x_every) == 0;
    text += x ? 'X' : letters[rng() % static_cast<uint32_t>(spread)];
  }
  return text;
}

// A window of the given length at the start of e with its entropy, and the literal window
// beside it (under the table for that length).
seqentry *open_beside(seqentry *e, int length, Literal &ref) {
  seqentry *w = openwin(e, 0, length);
  ref.open(w->text, length);
  enton(w);
  ref.entropy = defined_entropy(ref.list, length);
  return w;
}

// Each test runs with shiftwinn matching letters 16, 32 and 64 positions at a time (those
// this processor has; the others are skipped).
class Sliding : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    tesselinit();
    if (tessel_internal::set_match_lanes(GetParam()) != GetParam())
      GTEST_SKIP() << "no " << GetParam() << "-lane vectors on this processor";
  }
  void TearDown() override { tessel_internal::set_match_lanes(0); }
};
INSTANTIATE_TEST_SUITE_P(Lanes, Sliding, ::testing::Values(16, 32, 64),
                         [](const ::testing::TestParamInfo<int> &p) { return std::to_string(p.param); });

TEST_P(Sliding, EveryWindowLengthOverRandomTexts) {
  for (const std::string &text : sample_texts()) {
    SCOPED_TRACE(text.substr(0, 30));
    seqentry *e = entry_of(text);
    for (int length = 0; length <= 70; length++) {
      // The table for this length (full windows from the table), for another length and none.
      for (Mover mover : {Mover::kOne, Mover::kMany}) {
        for (int table : {length, 15, -1}) {
          entropy_init(table);
          ASSERT_EQ(slide_and_check(e, 0, length, table, true, nullptr, false, mover), e->length - length);
        }
        ASSERT_EQ(slide_and_check(e, 3, length, length, false, nullptr, false, mover), e->length - length - 3);
      }
    }
    closeseq(e);
  }
}

TEST_P(Sliding, EntropyTakenUpMidwayAndTablesReplaced) {
  seqentry *e = entry_of(sample_texts()[2]);
  for (Mover mover : {Mover::kOne, Mover::kMany}) {
    for (int length : {1, 8, 15, 40}) {
      int table = length;
      entropy_init(table);
      int next_table = 60;
      ASSERT_GT(slide_and_check(
                    e, 0, length, table, false,
                    [&](seqentry *w, Literal &ref, int shift) {
                      if (shift >= 50 && ref.entropy == -2.0) {  // entropy from here on
                        enton(w);
                        ref.entropy = defined_entropy(ref.list, table);
                      }
                      if (shift >= next_table) {  // a new table for the next shifts
                        next_table = shift + 61;
                        table = table == length ? 7 : length;
                        entropy_init(table);
                      }
                    },
                    false, mover),
                0);
    }
  }
  closeseq(e);
}

TEST_P(Sliding, ArraysMadeAgainWhileSliding) {
  // stateon and compon make new arrays (the earlier ones are the caller's to free); the
  // window goes on from them.
  seqentry *e = entry_of(sample_texts()[1]);
  entropy_init(12);
  std::vector<int32_t *> earlier;
  for (Mover mover : {Mover::kOne, Mover::kMany}) {
    int next_list = 5, next_comp = 7;
    ASSERT_GT(slide_and_check(
                  e, 0, 12, 12, true,
                  [&](seqentry *w, Literal &, int shift) {
                    if (shift >= next_list) {
                      next_list = shift + 37;
                      earlier.push_back(w->statelist);
                      stateon(w);
                    }
                    if (shift >= next_comp) {
                      next_comp = shift + 53;
                      earlier.push_back(w->composition);
                      compon(w);
                    }
                  },
                  false, mover),
              0);
  }
  for (int32_t *a : earlier) free(a);
  closeseq(e);
}

TEST_P(Sliding, TextChangedUnderTheWindow) {
  // A caller masking letters as it goes (or writing anything else) changes what later shifts
  // read; the counts then no longer describe the window, and may even go below 0. The window
  // still follows the rules exactly.
  std::mt19937 rng(7);
  for (Mover mover : {Mover::kOne, Mover::kMany})
    for (int length : {4, 15, 30}) {
      seqentry *e = entry_of(sample_texts()[0]);
      entropy_init(length);
      ASSERT_GT(slide_and_check(
                    e, 0, length, length, true,
                    [&](seqentry *w, Literal &, int) {
                      const int32_t at = static_cast<int32_t>(rng() % static_cast<uint32_t>(e->length));
                      if (rng() % 3 == 0) e->text[at] = "XxAAAAAAAAW*"[rng() % 12];
                      (void)w;
                    },
                    true, mover),
                0);
      closeseq(e);
    }
}

TEST_P(Sliding, ManyShiftsOfAWindowInAWindow) {
  // shiftwinn stops at the end of the window's own parent, here a window, as shiftwin1 does.
  seqentry *e = entry_of(sample_texts()[2]);
  entropy_init(15);
  seqentry *outer = openwin(e, 5, 200);
  seqentry *one = openwin(outer, 0, 15), *many = openwin(outer, 0, 15);
  enton(one);
  enton(many);
  std::vector<double> h(1000, -7.5);
  ASSERT_EQ(shiftwinn(many, 1000, h.data()), 185);
  for (int i = 0; i < 185; i++) {
    ASSERT_EQ(shiftwin1(one), 1);
    ASSERT_TRUE(same_bits(one->entropy, h[static_cast<size_t>(i)])) << i;
  }
  EXPECT_EQ(shiftwin1(one), 0);
  EXPECT_EQ(shiftwinn(many, 5, h.data()), 0);
  EXPECT_EQ(many->start, one->start);
  EXPECT_EQ(0, memcmp(many->statelist, one->statelist, 21 * sizeof(int32_t)));
  EXPECT_EQ(0, memcmp(many->composition, one->composition, 20 * sizeof(int32_t)));
  EXPECT_TRUE(same_bits(many->entropy, one->entropy));
  closewin(one);
  closewin(many);
  closewin(outer);
  closeseq(e);
}

TEST_P(Sliding, BeyondEveryListTheLibraryKeeps) {
  // Windows of 90 over changing mixtures meet far more distinct lists than the library keeps
  // for quick shifts; past that the shifts go on by the plain rules. Run in a child so that
  // the lists kept here do not carry over into other tests.
  ChildResult r = run_child([] {
    tesselinit();
    constexpr int kLength = 90;
    entropy_init(kLength);
    std::mt19937 rng(99);
    std::set<std::vector<int32_t>> lists;
    for (int round = 0; round < 40; round++) {
      seqentry *e = entry_of(mixture(rng, 3000, 2, 150, round, 0));
      Literal ref;
      seqentry *w = open_beside(e, kLength, ref);
      while (true) {
        const char leaving = w->text[0], entering = w->text[kLength];
        if (!shiftwin1(w)) break;
        ref.shift(leaving, entering, kLength);
        lists.insert(std::vector<int32_t>(w->statelist, w->statelist + 21));
        if (!differences(w, ref).empty()) {
          fprintf(stderr, "differs at %d:%s\n", w->start, differences(w, ref).c_str());
          _exit(1);
        }
      }
      closewin(w);
      closeseq(e);
    }
    printf("%zu\n", lists.size());
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_GT(std::stoul(r.out), 40000u);  // well past the 32768 lists kept
}

TEST_P(Sliding, BeyondEveryEntropyShiftwinnKeeps) {
  // shiftwinn keeps the entropies of at most 32768 lists at a time; windows of 60 over
  // changing mixtures (an X now and then, so that the sums vary too) meet more, so the kept
  // ones are dropped and made again on the way. Every stored entropy still equals the
  // literal window's. In a child, as above.
  ChildResult r = run_child([] {
    tesselinit();
    constexpr int kLength = 60;
    entropy_init(kLength);
    std::mt19937 rng(5);
    std::set<std::vector<int32_t>> lists;
    std::vector<double> h(1000);
    for (int round = 0; round < 60; round++) {
      seqentry *e = entry_of(mixture(rng, 4000, 6, 200, round, 8));
      Literal ref;
      seqentry *w = open_beside(e, kLength, ref);
      while (true) {
        const int n = 1 + static_cast<int>(rng() % h.size());
        const char *before = w->text;
        const int moved = shiftwinn(w, n, h.data());
        for (int j = 0; j < moved; j++) {
          ref.shift(before[j], before[j + kLength], kLength);
          if (*std::max_element(ref.list, ref.list + 21) <= 14)
            lists.insert(std::vector<int32_t>(ref.list, ref.list + 21));
          if (!same_bits(h[static_cast<size_t>(j)], ref.entropy)) {
            fprintf(stderr, "entropy differs at %d\n", w->start - moved + j + 1);
            _exit(1);
          }
        }
        if (!differences(w, ref).empty()) {
          fprintf(stderr, "differs at %d:%s\n", w->start, differences(w, ref).c_str());
          _exit(1);
        }
        if (moved < n) break;
      }
      closewin(w);
      closeseq(e);
    }
    printf("%zu\n", lists.size());
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_GT(std::stoul(r.out), 70000u);  // twice the 32768 entropies kept at a time
}

}  // namespace
