#include "model_scan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "model_parse.h"

namespace {

// Files in the test's temporary folder; scans them through the scanner.
struct ScanFixture : testing::Test {
  // One folder name prefix per test: ctest runs tests in parallel.
  std::string dir = testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name() + "_";
  std::vector<FILE *> open_files;
  std::string Write(const std::string &name, const std::string &text) {
    std::string path = dir + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  void Start(const std::string &name, const std::string &text) {
    FILE *f = fopen(Write(name, text).c_str(), "r");
    ASSERT_NE(f, nullptr);
    open_files.push_back(f);
    ScanStart(f, name.c_str());
  }
  void TearDown() override {
    ScanFinish();
    for (FILE *f : open_files) fclose(f);
  }
};

TEST_F(ScanFixture, FreshStateAfterAnAbandonedInclude) {
  std::string inner = Write("inner.inc", "x\ny }\n");
  Start("a.hmm", "{ {\nINCLUDE " + inner + " after\n");
  EXPECT_EQ(ScanToken(), TOK_LBRACE);
  EXPECT_EQ(ScanToken(), TOK_LBRACE);
  EXPECT_EQ(ScanToken(), TOK_NAME);  // x, read from the include
  EXPECT_STREQ(model_lval.text, "x");
  EXPECT_EQ(ScanDepth, 2);
  // The parse stops here (a syntax error, say); the next one starts afresh.
  Start("b.hmm", "b {");
  EXPECT_EQ(ScanToken(), TOK_TOP_NAME);
  EXPECT_STREQ(model_lval.text, "b");
  EXPECT_EQ(ScanLine, 1);
  EXPECT_EQ(ScanTokenColumn, 1);
  EXPECT_EQ(ScanToken(), TOK_LBRACE);
  EXPECT_EQ(ScanDepth, 1);
  EXPECT_EQ(ScanToken(), 0);  // neither y nor after
}

TEST_F(ScanFixture, FreshConditionAfterAnIncludeWithoutName) {
  Start("a.hmm", "{ {\nINCLUDE");
  EXPECT_EQ(ScanToken(), TOK_LBRACE);
  EXPECT_EQ(ScanToken(), TOK_LBRACE);
  EXPECT_EQ(ScanToken(), 0);
  // The next scan is in the normal condition: "name" is not a file to open.
  Start("b.hmm", "name");
  EXPECT_EQ(ScanToken(), TOK_TOP_NAME);
  EXPECT_STREQ(model_lval.text, "name");
  EXPECT_EQ(ScanToken(), 0);
}

TEST_F(ScanFixture, FreshStateAfterAnUnterminatedComment) {
  testing::internal::CaptureStderr();
  Start("a.hmm", "{ /* open");
  EXPECT_EQ(ScanToken(), TOK_LBRACE);
  EXPECT_EQ(ScanToken(), -1);
  EXPECT_EQ(ScanToken(), 0);  // the input has ended
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning: unterminated comment on line 1 at column 3\n");
  Start("b.hmm", "end");
  EXPECT_EQ(ScanToken(), TOK_TOP_NAME);
}

TEST_F(ScanFixture, TokensWithoutValueLeaveTheRecord) {
  Start("a.hmm", "{ k: 0.5 ; 7 } x");
  EXPECT_EQ(ScanToken(), TOK_LBRACE);
  EXPECT_EQ(ScanToken(), TOK_NAME);
  const char *k = model_lval.text;
  EXPECT_EQ(ScanToken(), TOK_COLON);
  EXPECT_EQ(model_lval.text, k);
  EXPECT_EQ(ScanToken(), TOK_REAL);
  EXPECT_EQ(model_lval.real, 0.5);
  EXPECT_EQ(ScanToken(), TOK_SEMI);
  EXPECT_EQ(ScanToken(), TOK_INT);
  EXPECT_EQ(model_lval.integer, 7);
  EXPECT_EQ(model_lval.real, 0.5);  // not overlaid: each kind has its own field
  EXPECT_EQ(ScanToken(), TOK_RBRACE);
  EXPECT_EQ(model_lval.integer, 7);
  EXPECT_EQ(ScanToken(), TOK_TOP_NAME);
  // Texts of earlier tokens stay valid for the rest of the scan.
  EXPECT_STREQ(k, "k");
  EXPECT_STREQ(model_lval.text, "x");
}

TEST_F(ScanFixture, TokenLongerThanTheInputBuffer) {
  std::string name(40000, 'n');
  Start("a.hmm", "{ " + name + " }");
  EXPECT_EQ(ScanToken(), TOK_LBRACE);
  EXPECT_EQ(ScanToken(), TOK_NAME);
  EXPECT_EQ(std::string(model_lval.text), name);
  EXPECT_EQ(ScanToken(), TOK_RBRACE);
  EXPECT_EQ(ScanTokenColumn, 40004);
}

TEST_F(ScanFixture, WarningFormat) {
  testing::internal::CaptureStderr();
  ParseWarning("something odd", 12, 7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning: something odd on line 12 at column 7\n");
  EXPECT_EQ(ScanWrap(), 1);
}

}  // namespace
