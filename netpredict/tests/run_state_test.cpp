// The sanitizer build checks the run state's indexes: a step one past a row
// must stop the run there, even where the flat array still holds an element.
#include "fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace veldra {
namespace {

using testing::make_state;
using testing::store;

TEST(IndexChecks, OnePastARowAborts) {
#ifndef NET_CHECK_INDEXES
  GTEST_SKIP() << "index checks are on in the sanitizer build only";
#else
  auto s = make_state("ACDE", "HL", 1, kLimits51);
  store(*s, {{"ACDE", "HLHL"}, {"CC", "LL"}}, 1);
  RunState& r = *s;
  struct Case {
    const char* what;
    std::function<void()> step;
  } cases[] = {
      {"letter index 5 outside 1..4", [&] { r.seqin(1, 5); }},
      {"letter index 0 outside 1..2", [&] { r.seqout(2, 0); }},
      {"sequence index 2001 outside 1..2000", [&] { r.seqin(2001, 1); }},
      {"DMVAL unit index 3 outside 1..2", [&] { r.dmval(1, 1, 3); }},
      {"OUTACT index 22 outside 1..21", [&] { r.outact(22, 1); }},
      {"OUTACT index 4001 outside 1..4000", [&] { r.outact(1, 4001); }},
      {"TARGET index 0 outside 1..4000", [&] { r.target(1, 0); }},
      {"SEQCAT index 2001 outside 1..2000", [&] { r.seqcat(2001, 1); }},
      {"CATTOT index 3 outside 1..2", [&] { r.cattot(1, 3); }},
      {"DMCNT index 2001 outside 1..2000", [&] { r.dmcnt(2001, 1); }},
      {"COMPVC letter index 21 outside 1..20", [&] { r.compvc(1, 21); }},
      {"PATTRN value index 101 outside 1..100", [&] { r.pattrn(1, 101); }},
      {"LRNWIN position index 4001 outside 1..4000", [&] { r.lrnwin(1, 4001); }},
  };
  for (const Case& c : cases) EXPECT_DEATH(c.step(), std::string("index check: ") + c.what) << c.what;
  // The last entries of each row pass.
  r.outact(21, 4000) = 1.0f;
  r.target(21, 4000) = 1.0f;
  EXPECT_EQ(r.seqin(1, 4), 'E');
  EXPECT_EQ(r.seqout(2, 2), 'L');
#endif
}

}  // namespace
}  // namespace veldra
