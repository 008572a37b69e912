/*
 * Tests the utility layer against exact expected output. It covers the fatal-exit helpers through
 * death tests, the memory copy rules, matrix allocation and the vector-matrix product, shuffling,
 * and in-place case change. It also covers the parameter-table reader and printer, and the fixed
 * and integer formatters, which are compared with snprintf. Parameter tests capture stderr around
 * each call, so both the warning text and its absence are checked.
 */
#include "utils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

TEST(FatalExits, FatalErrorWritesMessageAndStatus1) {
  // EXPECT_EXIT runs the call in a child process and matches the regex against its stderr; the
  // anchors reject any extra output.
  EXPECT_EXIT(FatalError("boom"), testing::ExitedWithCode(1), "^Error: boom\n$");
  // A null message still exits with status 1 but prints nothing.
  EXPECT_EXIT(FatalError(nullptr), testing::ExitedWithCode(1), "^$");
  EXPECT_EXIT(FatalErrorFormat("bad %d in %s", 3, "S1"), testing::ExitedWithCode(1), "^Error: bad 3 in S1\n$");
}

TEST(FatalExits, FatalMessageIsAFailure) {
  // The message is framed by empty lines; an error never ends with status 0.
  EXPECT_EXIT(FatalMessage("Couldn't open %s", "x"), testing::ExitedWithCode(1), "^\nERROR - Couldn't open x\n\n$");
}

TEST(FatalExits, OpenReadOfMissingFile) {
  // A missing file ends the program through the same "Error: " path as FatalError.
  EXPECT_EXIT(OpenRead("/nonexistent"), testing::ExitedWithCode(1), "^Error: Couldn't open file /nonexistent\n$");
}

TEST(Memory, CopyAndDupRules) {
  const char src[] = "abcdef";
  char dst[8] = "zzzzzzz";
  // Zero length returns null and, as the next check shows, leaves dst untouched.
  EXPECT_EQ(MemCopyOrDup(dst, src, 0), nullptr);
  EXPECT_STREQ(dst, "zzzzzzz");
  EXPECT_EQ(MemCopyOrDup(dst, nullptr, 3), nullptr);
  EXPECT_EQ(MemCopyOrDup(dst, src, 3), dst);
  EXPECT_STREQ(dst, "abczzzz");
  // A null destination makes a new heap block, distinct from src and released here with free.
  char *copy = static_cast<char *>(MemCopyOrDup(nullptr, src, 3));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, src);
  EXPECT_EQ(std::string(copy, 3), "abc");
  free(copy);
  EXPECT_EQ(MemDupNonEmpty(src, 0), nullptr);
  // A negative length is rejected like zero.
  EXPECT_EQ(MemDupNonEmpty(src, -1), nullptr);
  EXPECT_EQ(MemDupNonEmpty(nullptr, 5), nullptr);
  // Seven bytes include the terminator, so STREQ can read the copy.
  char *d = static_cast<char *>(MemDupNonEmpty(src, 7));
  EXPECT_STREQ(d, "abcdef");
  free(d);
}

TEST(Matrix, VecTimesMatrixClearsResult) {
  // The matrix is indexed as m[i][j] and handed back as void ** with its row count to FreeMatrix.
  double **m = reinterpret_cast<double **>(AllocMatrix(2, 3, sizeof(double)));
  const double rows[2][3] = {{1, 2, 3}, {4, 5, 6}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = rows[i][j];
  const double v[2] = {1, 2};
  double r[3] = {1e9, -7, 42};
  // r[j] is the sum over i of v[i]*m[i][j]: r[0] = 1*1 + 2*4 = 9, r[1] = 2 + 10 = 12, r[2] = 3 +
  // 12 = 15. The stale values in r show that the result is overwritten, not added to.
  VecTimesMatrix(v, m, r, 2, 3);
  EXPECT_EQ(r[0], 9);
  EXPECT_EQ(r[1], 12);
  EXPECT_EQ(r[2], 15);
  FreeMatrix(reinterpret_cast<void **>(m), 2);

  // CallocMatrix must zero every element.
  int **z = reinterpret_cast<int **>(CallocMatrix(3, 4, sizeof(int)));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(z[i][j], 0);
  FreeMatrix(reinterpret_cast<void **>(z), 3);
}

TEST(Shuffle, SortsByKeysFromRandom) {
  // Keys come from random(): seeding with 1 gives the default sequence.
  srandom(1);
  const char *items[5] = {"a", "b", "c", "d", "e"};
  void **out = Shuffle(5, reinterpret_cast<void **>(const_cast<char **>(items)), nullptr);
  std::string order;
  for (int i = 0; i < 5; ++i) order += static_cast<const char *>(out[i]);
  // The expected order holds only for this seed and this random() sequence.
  EXPECT_EQ(order, "bcdae");
  free(out);

  // Keys compare by their number: a smaller number sorts first, and equal keys give 0.
  ShuffleKey a{nullptr, 7}, b{nullptr, 2147483600};
  EXPECT_LT(CompareKeys(&a, &b), 0);
  EXPECT_GT(CompareKeys(&b, &a), 0);
  EXPECT_EQ(CompareKeys(&a, &a), 0);
}

TEST(Case, ConvertsInPlace) {
  // Both calls return their argument, and the byte above the ASCII range is left unchanged by
  // each.
  char text[] = "aBc1\xe9";
  EXPECT_EQ(StrUpper(text), text);
  EXPECT_STREQ(text, "ABC1\xe9");
  EXPECT_EQ(StrLower(text), text);
  EXPECT_STREQ(text, "abc1\xe9");
}

struct ParamFixture : testing::Test {
  double alpha = 0;
  int n = 0;
  char name[8] = "";
  // Each entry holds a type letter, a name, an address and a buffer size; only the string entry
  // uses the size, and the all-zero entry ends the table.
  ParamEntry table[4] = {
      {'f', "alpha", &alpha, 0}, {'d', "n", &n, 0}, {'s', "name", name, sizeof name}, {0, nullptr, nullptr, 0}};
  // The file name includes the test's name, so tests never share a parameter file.
  std::string path = testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name() + "_params.txt";
  void Write(const std::string &text) { std::ofstream(path) << text; }
};

TEST_F(ParamFixture, ReadsKnownLinesAndReportsMatchingFailures) {
  // "n7" sets n, so the name need not be followed by a space. The comment line and the line with a
  // leading space are expected to print nothing.
  Write("alpha 0.5\nn7\n#x\n beta 9\nbeta 3\nname\n");
  testing::internal::CaptureStderr();
  ReadParamFile(table, path.c_str());
  // "name" alone fails with EOF on the last entry and is silent; the message
  // keeps the line's own line break.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Couldn't understand: beta 3\n  - Program continues\n");
  EXPECT_EQ(alpha, 0.5);
  EXPECT_EQ(n, 7);
  // "name" with no value leaves the buffer as it was.
  EXPECT_STREQ(name, "");

  char *buf = nullptr;
  size_t len = 0;
  // open_memstream collects output in a heap buffer; buf and len are valid only after fclose.
  FILE *out = open_memstream(&buf, &len);
  PrintParams(out, table);
  fclose(out);
  // Each entry prints as its name, a space and its value; alpha uses six decimals, and the empty
  // string leaves "name ".
  EXPECT_EQ(std::string(buf, len), "alpha 0.500000\nn 7\nname \n");
  free(buf);
}

TEST_F(ParamFixture, StringValueStaysWithinOwnersBuffer) {
  testing::internal::CaptureStderr();
  // The value is cut to the buffer size less one, so eight bytes hold "abcdefg" and its
  // terminator, with no warning.
  EXPECT_EQ(ScanParamLine("name abcdefghijklmnop\n", table), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_STREQ(name, "abcdefg");
}

TEST(Params, LastEntryDecidesTheMessage) {
  int n = 0;
  double alpha = 0;
  // Last entry alpha: "alpha" without a value is EOF there, so silent.
  ParamEntry last_alpha[3] = {{'d', "n", &n, 0}, {'f', "alpha", &alpha, 0}, {0, nullptr, nullptr, 0}};
  // Last entry n: "alpha" alone is a matching failure of "n%d".
  ParamEntry last_n[3] = {{'f', "alpha", &alpha, 0}, {'d', "n", &n, 0}, {0, nullptr, nullptr, 0}};
  ParamEntry empty[1] = {{0, nullptr, nullptr, 0}};
  struct Case {
    ParamEntry *table;
    const char *line;
    int result;
    const char *err;
  } cases[] = {
      {last_alpha, "alpha\n", 0, ""},
      {last_alpha, "beta 3\n", 0, "Couldn't understand: beta 3\n  - Program continues\n"},
      {last_n, "alpha\n", 0, "Couldn't understand: alpha\n  - Program continues\n"},
      {last_n, "n 12\n", 1, ""},
      {empty, "n 12\n", 0, "Couldn't understand: n 12\n  - Program continues\n"},
  };
  // Each case gets its own capture, and the line is streamed into any failure message.
  for (const Case &c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(ScanParamLine(c.line, c.table), c.result) << c.line;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.line;
  }
  // n keeps 12 from the one case that matched.
  EXPECT_EQ(n, 12);
}

TEST(Params, PrintValueKinds) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *out = open_memstream(&buf, &len);
  double d = 0.1;
  int i = 255;
  char s[] = "txt";
  PrintValue(out, 'f', &d);
  PrintValue(out, 'd', &i);
  PrintValue(out, 'x', &i);
  PrintValue(out, 's', s);
  fclose(out);
  // Values print with no separator: 'f' as 0.100000, 'd' as 255, 'x' as hex ff, and 's' as the
  // string itself.
  EXPECT_EQ(std::string(buf, len), "0.100000255fftxt");
  free(buf);
}

TEST(Params, MissingFileStops) {
  ParamEntry empty[1] = {{0, nullptr, nullptr, 0}};
  EXPECT_EXIT(ReadParamFile(empty, "/nonexistent/p"), testing::ExitedWithCode(1),
              "^Error: Couldn't open file /nonexistent/p\n$");
}

}  // namespace

namespace {

// FormatFixed against printf itself, bit for bit.
void ExpectLikePrintf(double x, int decimals) {
  // want needs 400 bytes because %f of the largest double has 309 integer digits plus up to nine
  // decimals.
  char want[400], got[kFixedBuffer];
  snprintf(want, sizeof want, "%.*f", decimals, x);
  const int n = FormatFixed(x, decimals, got);
  ASSERT_EQ(std::string(got), std::string(want)) << "value " << x << " decimals " << decimals;
  // FormatFixed returns the length it wrote, which must equal the length printf gives.
  ASSERT_EQ(n, static_cast<int>(strlen(want)));
}

TEST(Formatting, FixedAgreesWithPrintf) {
  // Exact ties of the last digit (odd multiples of 2^-7 at six decimals),
  // signed zeros, the edges of the fast range, subnormals and the values
  // printf handles alone.
  const double special[] = {0.0,
                            -0.0,
                            0.5,
                            1.5,
                            2.5,
                            -2.5,
                            1.0 / 128,
                            3.0 / 128,
                            5.0 / 128,
                            -1.0 / 128,
                            0.0000005,
                            0.0000015,
                            1e-7,
                            -1e-9,
                            4.9e-324,
                            -4.9e-324,
                            2.2250738585072014e-308,
                            9223372036854775807.0,
                            9223372036854775808.0,
                            -9223372036854775808.0,
                            1e19,
                            1e300,
                            -1e300,
                            1.7976931348623157e308,
                            HUGE_VAL,
                            -HUGE_VAL,
                            NAN,
                            -NAN,
                            123456.0000005,
                            0.1,
                            0.7,
                            999999.9999995,
                            4503599627370495.5,
                            4503599627370497.0};
  // Every special value is checked at each count from 0 to 9 decimals.
  for (double x : special)
    for (int d = 0; d <= 9; ++d) ExpectLikePrintf(x, d);
  // Odd multiples of 2^-k for small k are exact ties at some digit.
  for (int k = 1; k <= 12; ++k)
    for (int j = -4001; j <= 4001; j += 2)
      for (int d : {0, 1, 3, 5, 6}) ExpectLikePrintf(std::ldexp(j, -k), d);
  // Random bit patterns over the whole range, and values of the size scores have.
  uint64_t state = 88172645463325252ull;
  // A fixed xorshift generator makes every run, and so every failure, repeat exactly.
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 100000; ++i) {
    const uint64_t bits = next();
    double x;
    // Reinterpreting random bits as a double reaches NaNs, infinities and subnormals as well as
    // ordinary values.
    std::memcpy(&x, &bits, sizeof x);
    ExpectLikePrintf(x, static_cast<int>(next() % 10));
    // The top 53 bits over 2^53 give a value in [0, 1); after subtracting 0.5, the result is
    // scaled by 2^-20 to 2^59.
    const double score = (static_cast<double>(next() >> 11) / 9007199254740992.0 - 0.5) *
                         std::ldexp(1.0, static_cast<int>(next() % 80) - 20);
    ExpectLikePrintf(score, 6);
    ExpectLikePrintf(score, 5);
  }
}

TEST(Formatting, LongAgreesWithPrintf) {
  // The cases cover digit-count boundaries (9, 10, 99, 100), the 32-bit limits, and LONG_MAX and
  // LONG_MIN.
  const long values[] = {0,   1,         -1,         9,          10,           -10,      99,
                         100, 123456789, -987654321, 2147483647, -2147483648L, LONG_MAX, LONG_MIN};
  for (long v : values) {
    char want[32], got[32];
    snprintf(want, sizeof want, "%ld", v);
    // Only the n characters FormatLong reports are compared, so no terminator is needed.
    const int n = FormatLong(v, got);
    EXPECT_EQ(std::string(got, static_cast<size_t>(n)), want);
  }
}

}  // namespace
