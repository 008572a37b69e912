/*
 * Unit tests for the model library: state defaults, letter table sizes, the base K+1 context
 * arithmetic in which digit K means "no letter", tie resolution, deep copies, resizing and name
 * lookup. ModelFixture builds a model state by state over a two-letter alphabet, fills each
 * state's arrays with heap copies made by the Table and Ints helpers, and frees model and alphabet
 * in TearDown. Fatal paths are checked with EXPECT_EXIT, which runs the call in a child process
 * and matches exit code 1 and an anchored stderr pattern, so the parent's model is left as the
 * test set it.
 */
#include "model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "utils.h"

namespace {

// Heap copies via MemDup, so the model can own the arrays and FreeModel or free can release them
// after the vector is gone.
double *Table(std::vector<double> v) { return static_cast<double *>(MemDup(v.data(), v.size() * sizeof(double))); }
int *Ints(std::vector<int> v) { return static_cast<int *>(MemDup(v.data(), v.size() * sizeof(int))); }

// A model of named states over the alphabet AC (K = 2); frees itself.
struct ModelFixture : testing::Test {
  // TearDown frees this alphabet itself after FreeModel, so the model only borrows it; DupModel
  // copies share the same pointer.
  Alphabet *alph = NewAlphabet("AC", 2);
  Model *m = nullptr;
  void Make(std::vector<const char *> names) {
    // Slots are filled in order, so state i carries names[i]; every test puts "begin" at index 0.
    m = NewModel(static_cast<int>(names.size()));
    m->alphabet = alph;
    for (const char *n : names) m->state[m->nstates++] = NewState(n);
  }
  // Gives state i its own transitions to the targets, probabilities 1/n.
  void Trans(int i, std::vector<int> targets) {
    State *s = m->state[i];
    // Overwrites the state's arrays, so Trans is meant for states that have none yet.
    s->ntrans = static_cast<int>(targets.size());
    s->target = Ints(targets);
    // Uniform start: two targets give 0.5 each, which later tests read back as the untouched
    // value.
    s->trans_prob = Table(std::vector<double>(targets.size(), 1.0 / targets.size()));
    s->trans_count = Table(std::vector<double>(targets.size(), 0.0));
  }
  void Letters(int i, std::vector<double> probs) {
    // The caller sizes probs to the letter table; with K = 2 and order 1 that is (2+1)^(1+1) = 9
    // entries.
    m->state[i]->letter_prob = Table(probs);
    m->state[i]->letter_count = Table(std::vector<double>(probs.size(), 0.0));
  }
  void TearDown() override {
    FreeModel(m);
    FreeAlphabet(alph);
  }
};

// Tie fields default to -1, meaning untied; end and type default to 1.
TEST(State, DefaultsAreNotZero) {
  State *s = NewState("S1");
  EXPECT_STREQ(s->name, "S1");
  EXPECT_EQ(s->end, 1);
  EXPECT_EQ(s->type, 1);
  EXPECT_EQ(s->trans_tie, -1);
  EXPECT_EQ(s->letter_tie, -1);
  EXPECT_EQ(s->label, 0);
  EXPECT_EQ(s->order, 0);
  EXPECT_EQ(s->order2, 0);
  EXPECT_EQ(s->ntrans, 0);
  EXPECT_EQ(s->target, nullptr);
  EXPECT_EQ(s->letter_prob, nullptr);
  EXPECT_EQ(s->trans_slave + s->trans_fix + s->letter_slave + s->letter_fix, 0);
  FreeState(s);
}

// The size is (K+1)^(order+1): K 20, order 4 gives 21^5 = 4084101. The cap is 2^24 inclusive (K 1,
// order 23 passes, order 24 does not), and a negative order or an oversize table yields -1.
TEST(LetterTables, SizesAreCheckedIn64Bits) {
  EXPECT_EQ(LetterTableSize(4, 0), 5);
  EXPECT_EQ(LetterTableSize(4, 2), 125);
  EXPECT_EQ(LetterTableSize(20, 4), 4084101);
  EXPECT_EQ(LetterTableSize(4, 9), 9765625);
  EXPECT_EQ(LetterTableSize(4, 10), -1);  // 5^11 > 2^24
  EXPECT_EQ(LetterTableSize(4, 13), -1);  // 5^14 wraps in 32 bits
  EXPECT_EQ(LetterTableSize(4, -1), -1);
  EXPECT_EQ(LetterTableSize(1, 23), int64_t{1} << 24);
  EXPECT_EQ(LetterTableSize(1, 24), -1);
}

// StateTableSize checks order >= 0, order2 within 0..order and the size cap, and exits naming the
// state; order 2 with K 4 gives 5^3 = 125.
TEST(LetterTables, BadOrdersAreRefusedNamingTheState) {
  State *s = NewState("S7");
  s->order = 2;
  s->order2 = 1;
  EXPECT_EQ(StateTableSize(s, 4), 125);
  s->order = -1;
  s->order2 = 0;
  EXPECT_EXIT(StateTableSize(s, 4), testing::ExitedWithCode(1), "^Error: State S7: order -1 is negative\n$");
  s->order = 2;
  s->order2 = 3;
  EXPECT_EXIT(StateTableSize(s, 4), testing::ExitedWithCode(1), "^Error: State S7: second order 3 outside 0..2\n$");
  s->order2 = -1;
  EXPECT_EXIT(StateTableSize(s, 4), testing::ExitedWithCode(1), "^Error: State S7: second order -1 outside 0..2\n$");
  s->order = 13;
  s->order2 = 0;
  EXPECT_EXIT(StateTableSize(s, 4), testing::ExitedWithCode(1),
              "^Error: State S7: letter table of order 13 has more than 16777216 entries\n$");
  FreeState(s);
}

// ContextIndex gets a pointer to the current letter plus p, the count of letters before it, and
// returns n+1 indexes, entry j covering j letters back; the helper copies them out and does not
// free the returned buffer.
std::vector<int> Context(std::vector<char> letters, int p, int K, int n) {
  int *r = ContextIndex(letters.data() + p, p, K, n);
  return std::vector<int>(r, r + n + 1);
}

// First case: current letter 2 gives 2; one back is 1, so 2 + 1*5 = 7; two back is 0, so 7 + 0*25
// = 7. From the first missing or wildcard letter onward every entry is K.
TEST(ContextIndex, FoldsNoneContextsIntoK) {
  // K = 4; letter 4 is a wildcard.
  struct Case {
    std::vector<char> letters;
    int p, n;
    std::vector<int> want;
  } cases[] = {
      {{3, 3, 3, 0, 1, 2}, 5, 2, {2, 7, 7}},  // 2, 2 + 1*5, 7 + 0*25
      {{3, 1, 2}, 2, 2, {2, 7, 82}},          // 7 + 3*25
      {{2}, 0, 2, {2, 4, 4}},                 // nothing before the start
      {{1, 2}, 1, 2, {2, 7, 4}},              // one letter back only
      {{1, 1, 4}, 2, 2, {4, 4, 4}},           // current wildcard
      {{1, 4, 2}, 2, 2, {2, 4, 4}},           // wildcard one back
      {{4, 1, 2}, 2, 2, {2, 7, 4}},           // wildcard two back
      {{3, 9}, 1, 1, {4, 4}},                 // any code >= K is none
      {{3, 1}, 1, 0, {1}},
      {{3, 7}, 1, 0, {4}},
  };
  // All cases use K = 4, so the base is 5 and 4 is the none digit.
  for (const Case &c : cases) EXPECT_EQ(Context(c.letters, c.p, 4, c.n), c.want);
  // Sequence codes are unsigned bytes; codes above 127 are none as well.
  const unsigned char codes[] = {1, 2, 200, 3};
  // Current 2, one back 1: 2 + 1*5 = 7. The next two show 200, read unsigned, acting as none.
  EXPECT_EQ(ContextIndex(codes + 1, 1, 4, 1)[1], 7);
  EXPECT_EQ(ContextIndex(codes + 3, 3, 4, 1)[1], 4);
  EXPECT_EQ(ContextIndex(codes + 2, 2, 4, 1)[0], 4);
}

// Changing K with the same order must not reuse multiples of the old base: {1,1} gives 1 + 1*5 = 6
// for K 4 but 1 + 1*3 = 4 for K 2.
TEST(ContextIndex, CacheFollowsTheAlphabetSize) {
  EXPECT_EQ(Context({1, 1}, 1, 4, 1), (std::vector<int>{1, 6}));
  // Same order, other K: the multiples must be those of K = 2.
  EXPECT_EQ(Context({1, 1}, 1, 2, 1), (std::vector<int>{1, 4}));
  // Order 2 under K 2: 4 + 1*9 = 13.
  EXPECT_EQ(Context({1, 1, 1}, 2, 2, 2), (std::vector<int>{1, 4, 13}));
  // A smaller order after a larger one still gives entries 0..n.
  EXPECT_EQ(Context({0, 1}, 1, 2, 1), (std::vector<int>{1, 1}));
  EXPECT_EQ(Context({0, 1}, 1, 2, 0), (std::vector<int>{1}));
}

// ContextString inverts the index: 82 = 2 + 1*5 + 3*25 reads oldest first as Z, X, Y; 21 = 1 + 4*5
// gives "0X" since the digit 4 prints as '0'.
TEST(ContextString, OldestLetterFirstZeroForNone) {
  Alphabet *a = NewAlphabet("WXYZ", 4);
  EXPECT_EQ(ContextString(7, 1, a), "XY");
  EXPECT_EQ(ContextString(21, 1, a), "0X");
  EXPECT_EQ(ContextString(4, 0, a), "0");
  EXPECT_EQ(ContextString(3, 0, a), "Z");
  EXPECT_EQ(ContextString(82, 2, a), "ZXY");
  char buf[4];
  // The buffer form writes order+1 letters plus a terminator into the caller's array and returns
  // it; 24 = 4 + 4*5 gives "00".
  EXPECT_EQ(ContextString(24, buf, 1, a), buf);
  EXPECT_STREQ(buf, "00");
  FreeAlphabet(a);
}

std::vector<int> NoneEntries(int K, int order) {
  // A zeroed table of exactly LetterTableSize entries, so only entries FillNoneContexts marks
  // become 1.0.
  std::vector<double> t(static_cast<size_t>(LetterTableSize(K, order)), 0.0);
  FillNoneContexts(t.data(), K, order, 1.0);
  std::vector<int> set;
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i] == 1.0) set.push_back(static_cast<int>(i));
  return set;
}

TEST(FillNoneContexts, EveryEntryWithANoneDigit) {
  EXPECT_EQ(NoneEntries(4, 0), (std::vector<int>{4}));
  // K 4, order 1: entries whose low digit is 4 (4, 9, 14, 19, 24) or whose high digit is 4
  // (20..24).
  EXPECT_EQ(NoneEntries(4, 1), (std::vector<int>{4, 9, 14, 19, 20, 21, 22, 23, 24}));
  // K 1 means base 2 with digit 1 as none, so only entry 0 has no none digit.
  EXPECT_EQ(NoneEntries(1, 2), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));  // all but 0
}

// Seeding each entry with its own index makes any stray write visible; tables larger than 200000
// entries or refused sizes are skipped.
TEST(FillNoneContexts, AgreesWithTheDigitDefinition) {
  // Every entry with a digit K gets the value, every other keeps its own.
  for (int K : {1, 2, 4, 20})
    for (int order = 0; order <= 6; ++order) {
      const int64_t size = LetterTableSize(K, order);
      if (size < 0 || size > 200000) continue;
      std::vector<double> t(static_cast<size_t>(size));
      for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<double>(i);
      FillNoneContexts(t.data(), K, order, -7.0);
      for (int64_t idx = 0; idx < size; ++idx) {
        bool none = false;
        // Reads the order+1 base K+1 digits of idx, lowest first, and flags a none digit.
        for (int64_t x = idx, d = 0; d <= order; ++d, x /= K + 1) none = none || x % (K + 1) == K;
        ASSERT_EQ(t[static_cast<size_t>(idx)], none ? -7.0 : static_cast<double>(idx))
            << "K " << K << " order " << order << " entry " << idx;
      }
    }
}

// A qsort-style comparator on the leading int only: a and c differ in other but compare equal.
TEST(CompareInts, AscendingOnLeadingInt) {
  struct Rec {
    int key;
    double other;
  } a{3, 0}, b{5, 0}, c{3, 1};
  EXPECT_EQ(CompareInts(&a, &b), -1);
  EXPECT_EQ(CompareInts(&b, &a), 1);
  EXPECT_EQ(CompareInts(&a, &c), 0);
}

// Chain S3 -> S2 -> S1 must resolve both ties to the root S1, share its probability and count
// arrays and take its ntrans.
TEST_F(ModelFixture, TransitionChainsResolveToTheRoot) {
  Make({"begin", "S1", "S2", "S3"});
  Trans(1, {1, 2});
  m->state[2]->trans_tie = 1;
  m->state[2]->target = Ints({3, 3});  // as many targets as the root: kept
  m->state[2]->ntrans = 2;
  m->state[3]->trans_tie = 2;
  m->state[3]->target = Ints({1});  // fewer: a copy of the root's
  m->state[3]->ntrans = 1;
  // S3's single target is replaced by a copy of S1's {1, 2}, still a separate array from the
  // root's.
  ResolveTies(m);
  for (int i : {2, 3}) {
    SCOPED_TRACE(i);
    const State *s = m->state[i];
    EXPECT_EQ(s->trans_tie, 1);
    EXPECT_EQ(s->ntrans, 2);
    EXPECT_EQ(s->trans_prob, m->state[1]->trans_prob);
    EXPECT_EQ(s->trans_count, m->state[1]->trans_count);
    EXPECT_NE(s->target, m->state[1]->target);
  }
  EXPECT_EQ(m->state[2]->target[0], 3);
  EXPECT_EQ(m->state[3]->target[0], 1);
  EXPECT_EQ(m->state[3]->target[1], 2);
}

// A transition tie to begin is accepted, unlike a letter tie to begin (see BadTiesAreRefused).
TEST_F(ModelFixture, TieToBeginIsFollowedSlaveKeepsCounts) {
  Make({"begin", "S1"});
  Trans(0, {1});
  Trans(1, {1});
  double *own_counts = m->state[1]->trans_count;
  free(m->state[1]->trans_prob);
  m->state[1]->trans_prob = nullptr;
  m->state[1]->trans_tie = 0;
  // Slave: probabilities come from the root but the state's own count array must survive.
  m->state[1]->trans_slave = 1;
  ResolveTies(m);
  EXPECT_EQ(m->state[1]->trans_tie, 0);
  EXPECT_EQ(m->state[1]->trans_prob, m->state[0]->trans_prob);
  EXPECT_EQ(m->state[1]->trans_count, own_counts);
}

// S3 reaches S1 through S2; both take S1's letter table and both orders.
TEST_F(ModelFixture, LetterTiesShareTablesAndOrders) {
  Make({"begin", "S1", "S2", "S3"});
  Letters(1, std::vector<double>(9, 0.25));
  m->state[1]->order = 1;
  m->state[1]->order2 = 1;
  m->state[2]->letter_tie = 1;
  m->state[3]->letter_tie = 2;
  m->state[3]->letter_slave = 1;
  // Only three entries for an order-0 table; as a slave S3 must end up with its own counts of the
  // root's size, 9.
  m->state[3]->letter_count = Table({1, 2, 3});  // order-0 counts: resized to the root's order
  ResolveTies(m);
  for (int i : {2, 3}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m->state[i]->letter_tie, 1);
    EXPECT_EQ(m->state[i]->letter_prob, m->state[1]->letter_prob);
    EXPECT_EQ(m->state[i]->order, 1);
    EXPECT_EQ(m->state[i]->order2, 1);
  }
  EXPECT_EQ(m->state[2]->letter_count, m->state[1]->letter_count);
  EXPECT_NE(m->state[3]->letter_count, m->state[1]->letter_count);
  // Writing all 9 entries lets AddressSanitizer catch a count array left at 3.
  for (int k = 0; k < 9; ++k) m->state[3]->letter_count[k] += 1;  // ASan: must hold 9 entries
}

struct BadTie {
  int state, trans_tie, letter_tie;
  const char *message;
};

// Four states means valid ties are 0..3; a state tied to itself counts as a cycle.
TEST_F(ModelFixture, BadTiesAreRefused) {
  const BadTie cases[] = {
      {1, 4, -1, "^Error: State S1: transition tie 4 out of range\n$"},
      {1, -2, -1, "^Error: State S1: transition tie -2 out of range\n$"},
      {2, -1, 9, "^Error: State S2: letter tie 9 out of range\n$"},
      {2, -1, -3, "^Error: State S2: letter tie -3 out of range\n$"},
      {2, -1, 0, "^Error: State S2: letters tied to the begin state\n$"},
      {1, 1, -1, "^Error: State S1: transition ties form a cycle\n$"},
      {2, -1, 2, "^Error: State S2: letter ties form a cycle\n$"},
  };
  Make({"begin", "S1", "S2", "S3"});
  for (const BadTie &c : cases) {
    State *s = m->state[c.state];
    s->trans_tie = c.trans_tie;
    s->letter_tie = c.letter_tie;
    EXPECT_EXIT(ResolveTies(m), testing::ExitedWithCode(1), c.message);
    // Reset so the next case sees only its own bad tie and TearDown frees an untied model.
    s->trans_tie = -1;
    s->letter_tie = -1;
  }
}

// A three-state loop must be found, reported at S1, for transitions and for letters.
TEST_F(ModelFixture, LongerTieCyclesAreRefused) {
  Make({"begin", "S1", "S2", "S3"});
  m->state[1]->trans_tie = 2;
  m->state[2]->trans_tie = 3;
  m->state[3]->trans_tie = 1;
  EXPECT_EXIT(ResolveTies(m), testing::ExitedWithCode(1), "^Error: State S1: transition ties form a cycle\n$");
  m->state[1]->trans_tie = m->state[2]->trans_tie = m->state[3]->trans_tie = -1;
  m->state[1]->letter_tie = 3;
  m->state[2]->letter_tie = 1;
  m->state[3]->letter_tie = 2;
  EXPECT_EXIT(ResolveTies(m), testing::ExitedWithCode(1), "^Error: State S1: letter ties form a cycle\n$");
  m->state[1]->letter_tie = m->state[2]->letter_tie = m->state[3]->letter_tie = -1;
}

// DupModel must deep-copy strings, order_map and per-state arrays, share only the alphabet, and
// re-point ties in the copy at the copy's root.
TEST_F(ModelFixture, DupModelIsIndependent) {
  Make({"begin", "S1", "S2"});
  Trans(0, {1});
  Trans(1, {1, 2});
  m->state[2]->ntrans = 1;
  m->state[2]->target = Ints({1});
  m->state[2]->trans_tie = 1;
  Letters(1, {0.5, 0.5, 0});
  m->state[2]->letter_tie = 1;
  m->state[1]->signal_name = StrDup("sig");
  m->labels = StrDup("io");
  m->order_map = Ints({0, 1, 2});
  m->version = StrDup("1.1g");
  m->max_order = 0;
  // S2 has one target against S1's two, so after this S2 holds ntrans 2.
  ResolveTies(m);

  Model *c = DupModel(m);
  EXPECT_EQ(c->nstates, 3);
  EXPECT_EQ(c->alphabet, m->alphabet);
  EXPECT_STREQ(c->labels, "io");
  EXPECT_NE(c->labels, m->labels);
  EXPECT_NE(c->order_map, m->order_map);
  EXPECT_EQ(c->order_map[2], 2);
  EXPECT_STREQ(c->version, "1.1g");
  EXPECT_STREQ(c->state[1]->name, "S1");
  EXPECT_STREQ(c->state[1]->signal_name, "sig");
  EXPECT_NE(c->state[1]->signal_name, m->state[1]->signal_name);
  // Ties of the copy point into the copy.
  EXPECT_NE(c->state[1]->trans_prob, m->state[1]->trans_prob);
  EXPECT_EQ(c->state[2]->trans_prob, c->state[1]->trans_prob);
  EXPECT_EQ(c->state[2]->letter_prob, c->state[1]->letter_prob);
  EXPECT_EQ(c->state[2]->ntrans, 2);
  c->state[1]->trans_prob[0] = 0.9;
  c->state[1]->letter_prob[0] = 0.9;
  EXPECT_EQ(m->state[1]->trans_prob[0], 0.5);
  EXPECT_EQ(m->state[1]->letter_prob[0], 0.5);
  // Freeing the copy must leave all of the source's arrays usable, checked below.
  FreeModel(c);  // the source stays whole (ASan)
  EXPECT_STREQ(m->labels, "io");
  EXPECT_EQ(m->state[2]->trans_prob[1], 0.5);
}

// S2 starts tied to S1, so its arrays are S1's; CopyState must untie it and give it its own arrays
// instead of writing through the shared ones.
TEST_F(ModelFixture, CopyStateNeverWritesIntoSharedArrays) {
  Make({"begin", "S1", "S2"});
  Trans(1, {1, 2});
  Trans(2, {2});
  m->state[2]->trans_tie = 1;  // S2 shares S1's arrays
  free(m->state[2]->trans_prob);
  free(m->state[2]->trans_count);
  m->state[2]->trans_prob = m->state[2]->trans_count = nullptr;
  ResolveTies(m);

  // An untied source with three transitions copied into S2.
  State *src = NewState("X");
  src->ntrans = 3;
  src->target = Ints({0, 1, 2});
  src->trans_prob = Table({0.2, 0.3, 0.5});
  src->trans_prior = Table({1, 1, 1});
  src->order = 1;
  src->letter_prob = Table(std::vector<double>(9, 0.1));
  CopyState(src, m->state[2], 2);
  const State *d = m->state[2];
  EXPECT_STREQ(d->name, "S2");
  EXPECT_EQ(d->trans_tie, -1);
  EXPECT_EQ(d->ntrans, 3);
  EXPECT_NE(d->trans_prob, m->state[1]->trans_prob);
  EXPECT_EQ(d->trans_prob[2], 0.5);
  // Arrays absent in the source become null in the destination rather than keeping old contents.
  EXPECT_EQ(d->trans_count, nullptr);  // the source has none
  EXPECT_EQ(d->trans_prior[0], 1);
  EXPECT_EQ(d->letter_prob[8], 0.1);
  EXPECT_EQ(d->order, 1);
  EXPECT_EQ(m->state[1]->trans_prob[0], 0.5);  // the old root is untouched
  EXPECT_EQ(m->state[1]->trans_prob[1], 0.5);

  // Copying again into the now owned arrays of the same size reuses them.
  const double *kept = d->trans_prob;
  src->trans_prob[0] = 0.7;
  // Same ntrans as the array S2 now owns, so the pointer stays and only values change.
  CopyState(src, m->state[2], 2);
  EXPECT_EQ(d->trans_prob, kept);
  EXPECT_EQ(d->trans_prob[0], 0.7);

  // A smaller source into a larger owned array: a fresh array, no overflow.
  State *small = NewState("Y");
  small->ntrans = 1;
  small->target = Ints({1});
  small->trans_prob = Table({1.0});
  // One transition into a three-entry array; fields the small source lacks are cleared.
  CopyState(small, m->state[2], 2);
  EXPECT_EQ(d->ntrans, 1);
  EXPECT_EQ(d->trans_prob[0], 1.0);
  EXPECT_EQ(d->trans_prior, nullptr);
  EXPECT_EQ(d->letter_prob, nullptr);
  FreeState(small);
  FreeState(src);
}

// DupState of a tied source keeps the tie index and leaves the shared arrays null, but a slave's
// own counts are duplicated.
TEST_F(ModelFixture, CopyStateOfTiedSourceCopiesOnlySlaveCounts) {
  Make({"begin", "S1"});
  State *src = NewState("T");
  src->ntrans = 1;
  src->target = Ints({1});
  src->trans_tie = 1;
  src->trans_slave = 1;
  src->trans_count = Table({4.0});
  src->letter_tie = 1;
  State *d = DupState(src, 2);
  EXPECT_STREQ(d->name, "T");
  EXPECT_EQ(d->trans_tie, 1);
  EXPECT_EQ(d->trans_prob, nullptr);
  ASSERT_NE(d->trans_count, nullptr);
  EXPECT_NE(d->trans_count, src->trans_count);
  EXPECT_EQ(d->trans_count[0], 4.0);
  EXPECT_EQ(d->letter_prob, nullptr);
  FreeState(d);
  FreeState(src);
}

// CopyModel exits when state counts differ; with equal counts it copies contents, keeps
// destination names and clears log_mark.
TEST_F(ModelFixture, CopyModelNeedsEqualLengths) {
  Make({"begin", "S1"});
  Model *other = NewModel(3);
  other->alphabet = alph;
  for (const char *n : {"begin", "A", "B"}) other->state[other->nstates++] = NewState(n);
  EXPECT_EXIT(CopyModel(other, m), testing::ExitedWithCode(1),
              "^Error: Can't copy between models of different lengths\n$");
  // Drops the third state so both models have two.
  FreeState(other->state[2]);
  other->state[2] = nullptr;
  other->nstates = 2;
  Trans(1, {1});
  other->state[1]->ntrans = 1;
  other->state[1]->target = Ints({0});
  other->state[1]->trans_prob = Table({0.25});
  m->log_mark = 1;
  CopyModel(other, m);
  EXPECT_EQ(m->log_mark, 0);
  EXPECT_STREQ(m->state[1]->name, "S1");  // names stay
  EXPECT_EQ(m->state[1]->target[0], 0);
  EXPECT_EQ(m->state[1]->trans_prob[0], 0.25);
  FreeModel(other);
}

// Growing keeps states and order_map entries and leaves new slots null; shrinking frees every
// state at or beyond the new capacity, even ones parked past nstates, and clamps nstates.
TEST_F(ModelFixture, ResizeKeepsEntriesAndFreesDroppedSlots) {
  Make({"begin", "S1"});
  m->order_map = Ints({1, 0});
  ResizeModel(m, 5);
  EXPECT_EQ(m->capacity, 5);
  EXPECT_EQ(m->nstates, 2);
  EXPECT_STREQ(m->state[1]->name, "S1");
  EXPECT_EQ(m->state[4], nullptr);
  EXPECT_EQ(m->order_map[0], 1);
  EXPECT_EQ(m->order_map[4], 0);
  m->state[2] = NewState("generic");  // parked after the last state
  ResizeModel(m, 1);                  // frees S1 and the parked state (ASan)
  EXPECT_EQ(m->capacity, 1);
  EXPECT_EQ(m->nstates, 1);
  ResizeModel(m, 3);
  // Freed by FreeModel in TearDown, since it sits within the capacity.
  m->state[2] = NewState("parked");  // freed with the model
}

// Names are split on '#' with empty pieces skipped, matched exactly and case-sensitively; "S"
// picks state 3, not a prefix of S1. The result is heap memory the caller frees, with its length
// in count.
TEST_F(ModelFixture, Names2Numbers) {
  Make({"begin", "S1", "S2", "S"});
  int count = -1;
  struct Case {
    const char *text;
    std::vector<int> want;
  } cases[] = {{"S1#S2", {1, 2}}, {"S2#S1", {2, 1}}, {"S1##S2", {1, 2}}, {"#S#", {3}}, {"", {}}, {"##", {}}};
  for (const Case &c : cases) {
    std::string text = c.text;
    int *r = names2numbers(m, text.c_str(), &count);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::vector<int>(r, r + count), c.want) << c.text;
    EXPECT_EQ(text, c.text);  // the caller's text is untouched
    free(r);
  }
  // Exits when any name is missing, is begin, or repeats.
  for (const char *bad : {"begin#S1", "S#S", "nosuch", "S1#s2"})
    EXPECT_EXIT(names2numbers(m, bad, &count), testing::ExitedWithCode(1),
                "^Error: names2numbers: Not all states were found\n$")
        << bad;
}

// A state without a name must be skipped instead of compared.
TEST_F(ModelFixture, Names2NumbersSkipsUnnamedStates) {
  Make({"begin", nullptr, "S2"});
  int count = 0;
  int *r = names2numbers(m, "S2", &count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(r[0], 2);
  free(r);
}

// DupAlphabet copies the letters, K and nletters, but not the power table, which stays null in the
// copy.
TEST(Alphabet, DupHasNoPowerTable) {
  Alphabet *a = NewAlphabet("ACGTN", 4);
  EXPECT_EQ(a->K, 4);
  EXPECT_EQ(a->nletters, 5);
  a->power = Ints({5, 25});
  Alphabet *b = DupAlphabet(a);
  EXPECT_STREQ(b->letters, "ACGTN");
  EXPECT_NE(b->letters, a->letters);
  EXPECT_EQ(b->K, 4);
  EXPECT_EQ(b->nletters, 5);
  EXPECT_EQ(b->power, nullptr);
  FreeAlphabet(a);
  FreeAlphabet(b);
}

}  // namespace
