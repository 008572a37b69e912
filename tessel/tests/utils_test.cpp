// Letter tables, the allocation record and the small text and number functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support.h"
#include "tessel.h"

using namespace tessel_test;

namespace {

// The twenty letters are listed in table order. Each upper-case code and its lower-case form (code
// plus 32) map to index k with flag 0, and aachar[k] holds the lower-case form. Every other code
// below 128 has flag 1 and index 20, so 'B' gets 20.
TEST(Tables, LettersIndexFlagAndChar) {
  tesselinit();
  const char letters[] = "ACDEFGHIKLMNPQRSTVWY";
  for (int k = 0; k < 20; k++) {
    unsigned char up = static_cast<unsigned char>(letters[k]);
    EXPECT_EQ(aaindex[up], k);
    EXPECT_EQ(aaindex[up + 32], k);
    EXPECT_EQ(aaflag[up], 0);
    EXPECT_EQ(aaflag[up + 32], 0);
    EXPECT_EQ(aachar[k], static_cast<char>(up + 32));
  }
  EXPECT_EQ(aaindex['A'], 0);
  EXPECT_EQ(aaindex['a'], 0);
  EXPECT_EQ(aaindex['Y'], 19);
  EXPECT_EQ(aaindex['B'], 20);
  EXPECT_EQ(aaflag['w'], 0);
  EXPECT_EQ(aaflag['x'], 1);
  EXPECT_EQ(aachar[0], 'a');
  EXPECT_EQ(aachar[19], 'y');
  int letters_seen = 0;
  for (int c = 0; c < 128; c++) {
    if (aaflag[c] == 0) {
      letters_seen++;
    } else {
      EXPECT_EQ(aaflag[c], 1) << c;
      EXPECT_EQ(aaindex[c], 20) << c;
    }
  }
  // Twenty letters in two cases make exactly 40 codes with flag 0.
  EXPECT_EQ(letters_seen, 40);
}

// Calling tesselinit a second time must leave all three tables byte for byte as the first call
// built them.
TEST(Tables, SecondInitGivesTheSameTables) {
  tesselinit();
  int32_t index[128];
  char flag[128], chars[20];
  memcpy(index, aaindex, sizeof index);
  memcpy(flag, aaflag, sizeof flag);
  memcpy(chars, aachar, sizeof chars);
  tesselinit();
  EXPECT_EQ(memcmp(index, aaindex, sizeof index), 0);
  EXPECT_EQ(memcmp(flag, aaflag, sizeof flag), 0);
  EXPECT_EQ(memcmp(chars, aachar, sizeof chars), 0);
}

TEST(AllocationRecord, RecordsAndClearsBlocks) {
  // In a child: the record is process-wide and only grows.
  ChildResult r = run_child([] {
    void *a = tmalloc(8);
    void *b = tmalloc(8);
    // The record fills in order of allocation, so rptr is 2 with a in slot 0 and b in slot 1.
    printf("%d %d %d\n", rptr, record_ptrs[0] == a, record_ptrs[1] == b);
    tfree(a);
    // Freeing a recorded block sets its slot to null but leaves rptr at 2, so emptied slots are
    // not reused.
    printf("%d %d %d\n", rptr, record_ptrs[0] == nullptr, record_ptrs[1] == b);
    void *foreign = malloc(8);
    tfree(foreign);  // not recorded: released, the record untouched
    printf("%d %d\n", rptr, record_ptrs[1] == b);
    tfree(b);
    // Even a zero-byte request takes a slot, so rptr becomes 3 with c in slot 2.
    void *c = tmalloc(0);
    printf("%d %d\n", rptr, record_ptrs[2] == c);
    tfree(c);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "2 1 1\n2 1 1\n2 1\n3 1\n");
}

TEST(TextFunctions, LowerUpperInPlace) {
  struct {
    const char *in;
    int length;
    bool up;
    const char *out;
  } cases[] = {
      {"abcdef", 3, true, "ABCdef"}, {"ABCDEF", 6, false, "abcdef"},    {"aBc", 0, true, "aBc"},
      {"aBc", -4, false, "aBc"},     {"x1-\xe9y", 5, true, "X1-\xe9Y"},
  };
  // Only the first length bytes change, and a length of 0 or below leaves the text alone. Digits,
  // '-' and the byte 0xe9 pass unchanged, so with length 5 "x1-\xe9y" becomes "X1-\xe9Y".
  for (auto &c : cases) {
    std::string s = c.in;
    (c.up ? upper : lower)(s.data(), c.length);
    EXPECT_EQ(s, c.out) << c.in;
  }
}

TEST(TextFunctions, Findchar) {
  // findchar returns the index of the first match or -1. The terminator can be searched for, so
  // '\0' gives the text's length.
  EXPECT_EQ(findchar("abc", '\0'), 3);
  EXPECT_EQ(findchar("", '\0'), 0);
  EXPECT_EQ(findchar("abc", 'd'), -1);
  EXPECT_EQ(findchar("abcabc", 'c'), 2);
  EXPECT_EQ(findchar("a\xff", '\xff'), 1);
}

TEST(NumberFunctions, MinMax) {
  // The parentheses keep any function-like macro named min or max from expanding.
  EXPECT_EQ((min)(-1, 2), -1);
  EXPECT_EQ((max)(-1, 2), 2);
  EXPECT_EQ((min)(INT32_MIN, INT32_MAX), INT32_MIN);
  EXPECT_EQ((max)(INT32_MIN, INT32_MAX), INT32_MAX);
  EXPECT_EQ((min)(4, 4), 4);
}

}  // namespace
