// Completion of a read model: vector repair, default and normalised letter
// tables, null-state order, -log and log-odds tables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model_files.h"
#include "model_logprobs.h"
#include "utils.h"

namespace {

// Copies the first n entries of a raw table so whole tables can be compared with ExpectNear or
// EXPECT_EQ; n must not exceed the table's length.
std::vector<double> Vec(const double *v, int64_t n) { return std::vector<double>(v, v + n); }

// The size check is an ASSERT, so a length mismatch returns from this helper before any entry is
// read; entries must then agree within 1e-12, and what names the table in each failure message.
void ExpectNear(const std::vector<double> &got, const std::vector<double> &want, const std::string &what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << what << " entry " << i;
}

// in is handed to FixProbVector and out is the vector it must leave behind; -1 in the input marks
// an entry that was not given.
struct FixCase {
  std::vector<double> in;
  std::vector<double> out;
};

// gtest uses this to print a parameter in failure output; only the input values appear, joined by
// spaces and passed through Slug.
void PrintTo(const FixCase &c, std::ostream *os) {
  std::string s;
  for (double v : c.in) s += std::to_string(v) + " ";
  *os << Slug(s);
}

class FixProb : public testing::TestWithParam<FixCase> {};

// The parameter is copied first because FixProbVector repairs the vector in place.
TEST_P(FixProb, Repairs) {
  std::vector<double> v = GetParam().in;
  FixProbVector(v.data(), static_cast<int>(v.size()));
  ExpectNear(v, GetParam().out, "vector");
}

// Traces: {0.3, -1, -1} leaves 0.7 for the two missing entries, 0.35 each. {0.5, 0.3} has no gap,
// so it is scaled by 1/0.8. {0.7, 0.5, -1} already exceeds 1, so the given values are divided by
// 1.2 and the gap gets 0; {0.6, 0.6, -1} likewise gives 0.5, 0.5, 0. {0.998, -1} fills the gap
// with 0.002, and {0, 0} has nothing to scale and stays zero.
INSTANTIATE_TEST_SUITE_P(
    Vectors, FixProb,
    testing::Values(FixCase{{0.3, -1, -1}, {0.3, 0.35, 0.35}}, FixCase{{0.5, 0.3}, {0.625, 0.375}},
                    FixCase{{0.7, 0.5, -1}, {0.7 / 1.2, 0.5 / 1.2, 0}},
                    // Any negative value is "not given"; tiny values count as given zeros.
                    FixCase{{-5, -1}, {0.5, 0.5}}, FixCase{{1e-21, -1}, {0, 1}}, FixCase{{-1e-21, -1}, {0, 1}},
                    // Values at or below 1e-10 are never rescaled.
                    FixCase{{5e-11, 0.9, 0.2}, {5e-11, 0.9 / (5e-11 + 0.9 + 0.2), 0.2 / (5e-11 + 0.9 + 0.2)}},
                    FixCase{{0.2, 0.3}, {0.4, 0.6}}, FixCase{{0, 0}, {0, 0}}, FixCase{{0.6, 0.6, -1}, {0.5, 0.5, 0}},
                    FixCase{{0.998, -1}, {0.998, 0.002}}));

// 0.2 + 0.3 leaves 0.5 for two gaps, 0.25 each; EXPECT_EQ checks that the given values come back
// exactly, not merely near.
TEST(FixProbVector, GapFillKeepsGivenValues) {
  std::vector<double> v = {0.2, -1, 0.3, -1};
  FixProbVector(v.data(), 4);
  EXPECT_EQ(v, (std::vector<double>{0.2, 0.25, 0.3, 0.25}));
}

// Two letters make K 2, so an order-0 letter table has 3 entries: A, C and the none entry.
const char *kAC = "header { alphabet AC; }\n";

// ACGT gives K = 4, so an order-0 table has K+1 = 5 entries and an order-1:1 table 5 × 5 = 25.
// Normalised defaults are 1/4 in each order-0 entry and 1/16 in each of the 25. The power table
// holds (K+1)^(k+1) for k up to max_order, here 5 and 25.
TEST(FinishModel, DefaultTablesAreUniformWhenNormalised) {
  Model *m = ReadText("header { alphabet ACGT; }\nbegin { trans S T; }\nS { trans S; }\nT { trans T; order 1:1; }\n");
  ExpectNear(Vec(StateNamed(m, "S")->letter_prob, 5), std::vector<double>(5, 0.25), "order 0");
  ExpectNear(Vec(StateNamed(m, "T")->letter_prob, 25), std::vector<double>(25, 0.0625), "order 1:1");
  EXPECT_EQ(m->max_order, 1);
  ASSERT_NE(m->alphabet->power, nullptr);
  EXPECT_EQ(m->alphabet->power[0], 5);
  EXPECT_EQ(m->alphabet->power[1], 25);
  FreeParsed(m);
}

// With normalisation off (the second argument 0), a default table holds 1 for each real letter and
// 1/K = 0.25 for every entry involving the none letter, and given vectors keep -1 in the entries
// that were not given.
TEST(FinishModel, DefaultTablesHoldOnesWithoutNormalisation) {
  Model *m = ReadText(
      "header { alphabet ACGT; }\nbegin { trans S; }\nS { trans S; }\nT { trans T; order 1; }\n"
      "U { trans U:0.3 S; letter A:0.5; }\n",
      0);
  ExpectNear(Vec(StateNamed(m, "S")->letter_prob, 5), {1, 1, 1, 1, 0.25}, "order 0");
  std::vector<double> t(25, 1.0);
  // Entry i of the order-1 table pairs the digits i/5 and i%5; these are the nine indices with the
  // none digit 4 in either place.
  for (int i : {4, 9, 14, 19, 20, 21, 22, 23, 24}) t[static_cast<size_t>(i)] = 0.25;
  ExpectNear(Vec(StateNamed(m, "T")->letter_prob, 25), t, "order 1");
  ExpectNear(Vec(StateNamed(m, "U")->letter_prob, 5), {0.5, -1, -1, -1, 0.25}, "given");
  ExpectNear(Vec(StateNamed(m, "U")->trans_prob, 2), {0.3, -1}, "transitions");
  FreeParsed(m);
}

TEST(FinishModel, BlocksOfSecondOrder) {
  // Model B: the none entries count as given zeros while each block is repaired.
  Model *m = ReadText(
      "header { alphabet WX; wildcards N; }\nbegin { trans S; }\nS { trans S; order 1; letter WW: 0.9 XW: 0.2; }\n");
  // Entries are indexed 3 × first letter + second. The W block (0..2) holds WW 0.9, the missing WX
  // gets 0.1 and the none entry reads 1/K = 0.5 without taking a share. The X block holds XW 0.2
  // and XX 0.8, and the block after the none letter (6..8) is all 0.5.
  ExpectNear(Vec(StateNamed(m, "S")->letter_prob, 9), {0.9, 0.1, 0.5, 0.2, 0.8, 0.5, 0.5, 0.5, 0.5}, "model B");
  FreeParsed(m);
  m = ReadText(std::string(kAC) + "begin { trans S; }\nS { trans S; order 1:1; letter AA:0.4 AC:0.2 CA:0.2; }\n");
  // With order 1:1 the four real pairs form one block, so 0.4 + 0.2 + 0.2 leaves 0.2 for CC, while
  // each entry involving the none letter is 0.25.
  ExpectNear(Vec(StateNamed(m, "S")->letter_prob, 9), {0.4, 0.2, 0.25, 0.2, 0.2, 0.25, 0.25, 0.25, 0.25}, "joint");
  FreeParsed(m);
  // With order 2:1 the blocks are grouped by the oldest letter. AAA 0.5 and AAC 1.5 sum to 2, so
  // they become 0.25 and 0.75, and the ungiven ACA at index 3 stays 0.
  m = ReadText(std::string(kAC) + "begin { trans S; }\nS { trans S; order 2:1; letter AAA:0.5 AAC:1.5; }\n");
  const State *s = StateNamed(m, "S");
  EXPECT_NEAR(s->letter_prob[0], 0.25, 1e-12);  // block A: AA 0.5, AC 1.5, the rest 0 -> /2
  EXPECT_NEAR(s->letter_prob[1], 0.75, 1e-12);
  EXPECT_NEAR(s->letter_prob[3], 0, 1e-12);
  EXPECT_NEAR(s->letter_prob[9], 0.25, 1e-12);  // block C: nothing given
  EXPECT_NEAR(s->letter_prob[2], 0.25, 1e-12);  // none entries (1/K)^2
  FreeParsed(m);
}

// The begin state's label z is left out of the labels string. The other labels appear once each in
// first-seen order, so T's repeated b adds nothing. Only N1 counts as null: T has type -1, and it
// ends with order 0 and no letter table.
TEST(FinishModel, NullStatesAndLabels) {
  Model *m = ReadText(std::string(kAC) +
                      "begin { trans N1 S; label z; }\nN1 { trans S; letter NULL; label b; }\n"
                      "S { trans S T; letter A:0.5; label a; }\nT { trans S; type -1; label b; }\n");
  EXPECT_EQ(m->nnull, 1);
  EXPECT_STREQ(m->labels, "ba");
  EXPECT_EQ(StateNamed(m, "T")->order, 0);
  EXPECT_EQ(StateNamed(m, "T")->letter_prob, nullptr);
  FreeParsed(m);
}

// The begin state and the null state N both lose their first order, though N keeps its second
// order 2, so max_order comes from S alone.
TEST(FinishModel, TypeBelowOneGetsOrderZero) {
  Model *m = ReadText(std::string(kAC) +
                      "begin { trans S N; order 2; }\nS { trans S; order 1:1; }\n"
                      "N { trans S; order 3:2; letter NULL; }\n");
  EXPECT_EQ(m->state[0]->order, 0);
  EXPECT_EQ(StateNamed(m, "N")->order, 0);
  EXPECT_EQ(StateNamed(m, "N")->order2, 2);
  EXPECT_EQ(m->max_order, 1);
  FreeParsed(m);
}

// The model is parsed but not finished, and S is then turned into a null state that holds a letter
// table. FinishModel must exit with code 1, and the anchored pattern requires those two lines to
// be all of standard error.
TEST(FinishModelDeath, NullStateWithLetters) {
  Model *m = ParseText(std::string(kAC) + "begin { trans S; }\nS { trans S; }\n");
  State *s = StateNamed(m, "S");
  s->type = 0;
  s->letter_prob = static_cast<double *>(MemCalloc(3, sizeof(double)));
  EXPECT_EXIT(FinishModel(m, 1), testing::ExitedWithCode(1),
              "^State 1 \\(S\\) is specified as NULL state, but\nError: it points to a prob array for letters\n$");
  FreeParsed(m);
}

// S2 names a single target, yet it takes S1's three targets and shares S1's transition array, so
// all three count as emitting.
TEST(FinishModel, ResolvesTiesAndSetsEmittingCounts) {
  Model *m = ReadText(std::string(kAC) +
                      "begin { trans S1; }\nS1 { trans S1:0.2 S2:0.3 S3:0.5; letter A:0.9; }\n"
                      "S2 { trans S3; tied_trans S1; }\nS3 { trans S1 S2 S3; slave_trans S2; tied_letter S2; }\n");
  const State *s1 = StateNamed(m, "S1");
  const State *s2 = StateNamed(m, "S2");
  const State *s3 = StateNamed(m, "S3");
  EXPECT_EQ(s2->trans_tie, 1);
  EXPECT_EQ(s2->ntrans, 3);
  EXPECT_EQ(s2->nemit, 3);
  EXPECT_EQ(s2->trans_prob, s1->trans_prob);
  // S3's slave_trans names S2, yet its trans_tie is 1: the tie is followed through S2 to S1, the
  // state whose array is shared.
  EXPECT_EQ(s3->trans_tie, 1);
  EXPECT_EQ(s3->nemit, 3);
  // S2 emits its own default letters; S3 shares them.
  EXPECT_EQ(s3->letter_tie, 2);
  EXPECT_EQ(s3->letter_prob, s2->letter_prob);
  FreeParsed(m);
}

// A state tied to itself already forms a cycle, and a two-state cycle is reported at S. Ties to
// the begin state or to a null state fail as well, and each case must exit with code 1.
TEST(FinishModelDeath, BadTies) {
  const std::string head = std::string(kAC) + "begin { trans S; }\n";
  EXPECT_EXIT(ReadTextLoud(head + "S { trans S; tied_letter begin; }\n"), testing::ExitedWithCode(1),
              "Error: State S: letters tied to the begin state\n$");
  EXPECT_EXIT(ReadTextLoud(head + "S { trans S; tied_trans S; }\n"), testing::ExitedWithCode(1),
              "Error: State S: transition ties form a cycle\n$");
  EXPECT_EXIT(ReadTextLoud(head + "S { trans S; slave_letter S; }\n"), testing::ExitedWithCode(1),
              "Error: State S: letter ties form a cycle\n$");
  EXPECT_EXIT(ReadTextLoud(head + "S { trans T; tied_trans T; }\nT { trans S; tied_trans S; }\n"),
              testing::ExitedWithCode(1), "Error: State S: transition ties form a cycle\n$");
  EXPECT_EXIT(ReadTextLoud(head + "S { trans N; tied_letter N; }\nN { trans S; letter NULL; }\n"),
              testing::ExitedWithCode(1), "Error: State S: letters tied to N, which has none\n$");
}

// Target order after CheckNullStates: emitting targets first, then null ones.
std::vector<int> Targets(const State *s) { return std::vector<int>(s->target, s->target + s->ntrans); }

// Numbers here are begin 0, N1 1 and S 2. Sorting puts S before N1, the probabilities move with
// their targets, and the two unfilled transitions get 0.5 each.
TEST(CheckNullStates, EmittingTargetsFirst) {
  // Model C.
  Model *m = ReadText(std::string(kAC) +
                      "begin { trans N1 S; }\nN1 { trans S; letter NULL; }\nS { trans S; letter A: 0.5; }\n");
  const State *b = m->state[0];
  EXPECT_EQ(Targets(b), (std::vector<int>{2, 1}));
  EXPECT_EQ(b->nemit, 1);
  ExpectNear(Vec(b->trans_prob, 2), {0.5, 0.5}, "begin");
  FreeParsed(m);

  m = ReadText(std::string(kAC) +
               "begin { trans N2:0.1 S:0.2 N1:0.3 T:0.15 S:0.25; }\nN1 { trans S; letter NULL; }\n"
               "N2 { trans N1:0.7:1 S:0.3:2; type 0; }\nS { trans N1:0.6:3 S:0.4:4; }\nT { trans S N2 X; type -1; }\n"
               "X { trans S; }\n");
  // Numbers: begin 0, N2 1, S 2, N1 3, T 4, X 5. Equal targets keep their order.
  b = m->state[0];
  // Emitting S, S and T (type -1) come first, then the null N2 and N1, each group ascending. The
  // probabilities 0.2, 0.25, 0.15, 0.1 and 0.3 follow their targets.
  EXPECT_EQ(Targets(b), (std::vector<int>{2, 2, 4, 1, 3}));
  ExpectNear(Vec(b->trans_prob, 5), {0.2, 0.25, 0.15, 0.1, 0.3}, "begin");
  EXPECT_EQ(b->nemit, 3);
  const State *n1 = StateNamed(m, "N1");
  EXPECT_EQ(Targets(n1), (std::vector<int>{2}));
  EXPECT_EQ(n1->nemit, 1);
  const State *n2 = StateNamed(m, "N2");
  EXPECT_EQ(Targets(n2), (std::vector<int>{2, 3}));
  EXPECT_EQ(n2->nemit, 1);
  // N2 lists N1:0.7:1 before S:0.3:2; after sorting, both the probabilities and the priors are
  // swapped along with the targets.
  ExpectNear(Vec(n2->trans_prob, 2), {0.3, 0.7}, "N2");
  ExpectNear(Vec(n2->trans_prior, 2), {2, 1}, "N2 priors");
  const State *s = StateNamed(m, "S");
  EXPECT_EQ(Targets(s), (std::vector<int>{2, 3}));
  ExpectNear(Vec(s->trans_prior, 2), {4, 3}, "S priors");
  EXPECT_EQ(s->nemit, 1);
  // A state of type -1 is no null state here: it sorts with the emitting ones.
  const State *t = StateNamed(m, "T");
  // X (5) emits, so T's three targets split into two emitting ones followed by the null N2.
  EXPECT_EQ(Targets(t), (std::vector<int>{2, 5, 1}));
  EXPECT_EQ(t->nemit, 2);
  FreeParsed(m);
}

TEST(CheckNullStates, TypeBelowZeroIsNotNull) {
  // Without other null states nothing is sorted, and with them a type -1
  // state is still not null: it may lead to a lower null state.
  Model *m = ReadText(std::string(kAC) +
                      "begin { trans T; }\nN { trans S; letter NULL; }\nT { trans N S; type -1; }\n"
                      "S { trans T; }\n");
  // Numbers: begin 0, T 1, N 2, S 3.
  EXPECT_EQ(Targets(StateNamed(m, "T")), (std::vector<int>{3, 2}));
  EXPECT_EQ(StateNamed(m, "T")->nemit, 1);
  EXPECT_EQ(Targets(StateNamed(m, "N")), (std::vector<int>{3}));
  FreeParsed(m);
  // Here the null N (2) leads to T (1). Because T has type -1, this is not a null state feeding a
  // lower one, so the read succeeds and nnull counts N only.
  m = ReadText(std::string(kAC) + "begin { trans T N; }\nN { trans T; letter NULL; }\nT { trans N; type -1; }\n");
  EXPECT_EQ(m->nnull, 1);
  FreeParsed(m);
}

// S is numbered 1 and N 2 by first mention. After sorting, the 150 transitions to S fill positions
// 0..149 and the 150 to N follow; the asserts check both sides of that boundary.
TEST(CheckNullStates, ManyTransitionsToFewStates) {
  std::string trans;
  for (int i = 0; i < 300; ++i) trans += i % 2 ? " N" : " S";
  Model *m =
      ReadText(std::string(kAC) + "begin { trans" + trans + "; }\nN { trans S; letter NULL; }\nS { trans S; }\n");
  const State *b = m->state[0];
  ASSERT_EQ(b->ntrans, 300);
  EXPECT_EQ(b->nemit, 150);
  EXPECT_EQ(b->target[149], StateIndex(m, "S"));
  EXPECT_EQ(b->target[150], StateIndex(m, "N"));
  FreeParsed(m);
}

// R's N:0.3 S:0.7 becomes S, N with 0.7, 0.3. T shares R's reordered array, so its own targets M S
// are reordered the same way to S, M. That puts M, a type-0 null state, in the null position, just
// as N is in R's list.
TEST(CheckNullStates, TiedStatesFollowTheirRoot) {
  Model *m = ReadText(std::string(kAC) +
                      "begin { trans R T; }\nR { trans N:0.3 S:0.7; }\nT { trans M S; tied_trans R; }\n"
                      "N { trans S; letter NULL; }\nM { trans S; type 0; }\nS { trans S; }\n");
  const State *r = StateNamed(m, "R");
  const State *t = StateNamed(m, "T");
  const int S = StateIndex(m, "S");
  EXPECT_EQ(Targets(r), (std::vector<int>{S, StateIndex(m, "N")}));
  ExpectNear(Vec(r->trans_prob, 2), {0.7, 0.3}, "root");
  EXPECT_EQ(Targets(t), (std::vector<int>{S, StateIndex(m, "M")}));
  EXPECT_EQ(t->nemit, 1);
  EXPECT_EQ(t->trans_prob, r->trans_prob);
  FreeParsed(m);
}

// The null states are numbered N1 1 and N2 2, so N2 leading back to N1 dies. Leading to the null
// begin state 0, or to itself, fails the same way.
TEST(CheckNullStatesDeath, NullStateFeedsLowerNullState) {
  EXPECT_EXIT(ReadTextLoud(std::string(kAC) +
                           "begin { trans N1; }\nN1 { trans N2; letter NULL; }\nN2 { trans N1; letter NULL; }\n"),
              testing::ExitedWithCode(1),
              "Error: State 2 \\(N2\\) is a null state and feeds into\nError: a lower null state 1 \\(N1\\)\n"
              "Error:   -  program dies\n$");
  EXPECT_EXIT(
      ReadTextLoud(std::string(kAC) + "begin { trans N; }\nN { trans S begin; letter NULL; }\nS { trans S; }\n"),
      testing::ExitedWithCode(1),
      "Error: State 1 \\(N\\) is a null state and feeds into\nError: a lower null state 0 \\(begin\\)\n");
  EXPECT_EXIT(ReadTextLoud(std::string(kAC) + "begin { trans N; }\nN { trans N; letter NULL; }\n"),
              testing::ExitedWithCode(1), "a lower null state 1 \\(N\\)\n");
  // First-mention numbering decides which null state is lower.
  const std::string swapped =
      "header{alphabet ACGT;}\nbegin{trans N2 N1;}\nN1{letter NULL; trans N2;}\n"
      "N2{letter NULL; trans S;}\nS{only A:1; trans S;}\n";
  // begin lists N2 first, making N2 1 and N1 2, so N1 leading to N2 dies. With the names in
  // begin's list swapped back, the next model reads with two null states.
  EXPECT_EXIT(ReadTextLoud(swapped), testing::ExitedWithCode(1),
              "Error: State 2 \\(N1\\) is a null state and feeds into\nError: a lower null state 1 \\(N2\\)\n");
  Model *m = ReadText(
      "header{alphabet ACGT;}\nbegin{trans N1 N2;}\nN1{letter NULL; trans N2;}\n"
      "N2{letter NULL; trans S;}\nS{only A:1; trans S;}\n");
  EXPECT_EQ(m->nnull, 2);
  FreeParsed(m);
}

// T lists S N where R lists N S, and this tie is refused; in TiedStatesFollowTheirRoot the tied
// state lists its targets in the same null and emitting pattern as its root, and the tie is
// accepted.
TEST(CheckNullStatesDeath, TiedStatesThatCannotFollowTheirRoot) {
  const std::string head = std::string(kAC) +
                           "begin { trans R T; }\nR { trans N S; }\nN { trans S; letter NULL; }\n"
                           "S { trans S; }\n";
  EXPECT_EXIT(ReadTextLoud(head + "T { trans S N; tied_trans R; }\n"), testing::ExitedWithCode(1),
              "Error: State T: tied transitions do not match the null and emitting targets of R\n$");
  // T, numbered 2, is null and leads to begin, numbered 0, and the null-order error is the one
  // reported for this model.
  EXPECT_EXIT(ReadTextLoud(head + "T { trans N begin; tied_trans R; letter NULL; }\n"), testing::ExitedWithCode(1),
              "Error: State 2 \\(T\\) is a null state and feeds into\nError: a lower null state 0 \\(begin\\)\n");
}

// The model is read without normalisation. A zero probability, or a -1 that was never filled,
// gives 1e300 in place of -log. A probability of 1 gives 0, and the none entry 1/K = 0.5 gives log
// 2. T's tied tables share S's -log tables, and log_mark 1 marks the tables as -log probabilities.
TEST(LogTables, MinusLogProbabilities) {
  Model *m = ReadText(std::string(kAC) +
                          "begin { trans S:1 T:0; }\nS { trans S:0.5 T; letter A:1; }\nT { trans S; tied_trans S; "
                          "tied_letter S; }\n",
                      0);
  MakeLogProbs(m);
  EXPECT_EQ(m->log_mark, 1);
  const State *b = m->state[0];
  EXPECT_EQ(b->trans_log[0], 0);
  EXPECT_EQ(b->trans_log[1], 1e300);
  const State *s = StateNamed(m, "S");
  EXPECT_NEAR(s->trans_log[0], std::log(2.0), 1e-15);
  EXPECT_EQ(s->trans_log[1], 1e300);  // not given, not normalised
  EXPECT_EQ(s->letter_log[0], 0);
  EXPECT_EQ(s->letter_log[1], 1e300);
  EXPECT_NEAR(s->letter_log[2], std::log(2.0), 1e-15);
  const State *t = StateNamed(m, "T");
  EXPECT_EQ(t->trans_log, s->trans_log);
  EXPECT_EQ(t->letter_log, s->letter_log);
  // A second call reuses the tables.
  double *old = s->trans_log;
  MakeLogProbs(m);
  EXPECT_EQ(s->trans_log, old);
  FreeParsed(m);
}

// With no background, each entry is -log(p / 0.25): A at 0.5 gives -log 2, C and G give 0, and T
// at 0 stays near 1e300. A log_mark of -1 marks log odds.
TEST(LogTables, LogOddsOrderZero) {
  Model *m = ReadText("header { alphabet ACGT; }\nbegin { trans S; }\nS { trans S; only A:0.5 C:0.25 G:0.25; }\n");
  MakeLogOdds(m, nullptr);
  EXPECT_EQ(m->log_mark, -1);
  const double *t = StateNamed(m, "S")->letter_log;
  EXPECT_NEAR(t[0], -0.693147, 1e-6);
  EXPECT_NEAR(t[1], 0, 1e-15);
  EXPECT_NEAR(t[2], 0, 1e-15);
  EXPECT_NEAR(t[3], 1e300, 1e286);
  EXPECT_NEAR(t[4], std::log(4.0), 1e-15);  // the none entry is left alone
  FreeParsed(m);

  m = ReadText("header { alphabet ACGT; }\nbegin { trans S; }\nS { trans S; only A:0.5 C:0.25 G:0.25 T:0; }\n");
  // Background entries enter as -log too. G gives -log 0.25 + log 0.125, and T, which is zero in
  // both tables, gives 1e300 - 1e300 = 0.
  const double background[4] = {0.5, 0.25, 0.125, 0};
  MakeLogOdds(m, background);
  t = StateNamed(m, "S")->letter_log;
  EXPECT_NEAR(t[0], 0, 1e-15);
  EXPECT_NEAR(t[2], std::log(0.125) - std::log(0.25), 1e-15);
  EXPECT_NEAR(t[3], 0, 1e-15);  // 1e300 - 1e300
  FreeParsed(m);
}

TEST(LogTables, LogOddsHigherOrderLooksAtDigitsZeroToMAndN) {
  // Order 2 over AC (K = 2) gives 27 entries with digits 0..2, where 2 is the none letter. Each
  // entry is -log p, less ln 2 only when the newest digit z and the oldest digit x are both real
  // letters.
  Model *m = ReadText(std::string(kAC) + "begin { trans S; }\nS { trans S; order 2; }\n");
  MakeLogOdds(m, nullptr);
  const double *t = StateNamed(m, "S")->letter_log;
  const double ln2 = std::log(2.0);
  const State *s = StateNamed(m, "S");
  // Entry (digit2, digit1, digit0) = x*9 + y*3 + z over K = 2.
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y)
      for (int z = 0; z < 3; ++z) {
        const int i = x * 9 + y * 3 + z;
        double want = -std::log(s->letter_prob[i]);
        if (z < 2 && x < 2) want -= ln2;  // digit 1 is not looked at
        EXPECT_NEAR(t[i], want, 1e-12) << i;
      }
  FreeParsed(m);
}

// Negative and tiny entries count as zeros, so 2 and 6 are divided by their sum 8, giving 0.25 and
// 0.75. A vector with nothing above zero becomes all zeros.
TEST(Normalize, VectorsAndTables) {
  std::vector<double> v = {2, -1, 1e-21, 6};
  NormalizeVector(v.data(), 4);
  EXPECT_EQ(v, (std::vector<double>{0.25, 0, 0, 0.75}));
  std::vector<double> z = {0, -3};
  NormalizeVector(z.data(), 2);
  EXPECT_EQ(z, (std::vector<double>{0, 0}));

  Alphabet *a = NewAlphabet("WX", 2);
  std::vector<double> t0 = {3, 1, 7};
  // At order 0, 3 and 1 are divided by 4, and the none entry is set to 1/K = 0.5 whatever it held.
  NormalizeLetters(t0.data(), 0, 0, a);
  EXPECT_EQ(t0, (std::vector<double>{0.75, 0.25, 0.5}));
  std::vector<double> t1 = {2, 2, 9, 0, 0, 9, 9, 9, 9};
  // Order 1 normalises each block of three on its two real entries: {2, 2} gives 0.5 each and the
  // all-zero block stays zero. Every none entry, including the whole block after the none letter,
  // becomes 0.5.
  NormalizeLetters(t1.data(), 1, 0, a);
  EXPECT_EQ(t1, (std::vector<double>{0.5, 0.5, 0.5, 0, 0, 0.5, 0.5, 0.5, 0.5}));
  std::vector<double> t2 = {1, 1, 9, 1, 1, 9, 9, 9, 9};
  // With second order 1 the four real pairs form one block at 1/4 each, and every none entry
  // becomes (1/K)^2 = 0.25.
  NormalizeLetters(t2.data(), 1, 1, a);
  EXPECT_EQ(t2, (std::vector<double>{0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25}));
  FreeAlphabet(a);

  Model *m = ReadText(std::string(kAC) +
                          "begin { trans S:2 T:6; }\nS { trans S; letter A:3 C:1; }\n"
                          "T { trans S; tied_letter S; }\n",
                      0);
  StateNamed(m, "S")->letter_prob[0] = 6;
  // Begin's 2 and 6 become 0.25 and 0.75. S's letters, with A raised to 6 after reading, become
  // 6/7 and 1/7, while the none entry keeps 0.5.
  NormalizeTrans(m);
  ExpectNear(Vec(m->state[0]->trans_prob, 2), {0.25, 0.75}, "begin");
  ExpectNear(Vec(StateNamed(m, "S")->letter_prob, 3), {6.0 / 7, 1.0 / 7, 0.5}, "S");
  FreeParsed(m);
}

}  // namespace
