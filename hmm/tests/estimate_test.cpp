// Parameter estimation support: count set-up, counts to probabilities,
// re-estimation steps, priors, noise and submodels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "estimate.h"
#include "test_models.h"

using namespace fixture;

namespace {

// begin -> S (p = 1); S emits ACGT at 0.25 each and loops (p = 1).
Model *OneStateModel() {
  // The letter table has K + 1 = 5 entries, the last for the none letter, which is why the tests
  // below index [4] and allocate five priors.
  return BuildModel("ACGT", 4,
                    {{"begin", 0, 0, 1, {{1, 1.0}}, {}}, {"S", 'X', 1, 1, {{1, 1.0}}, {0.25, 0.25, 0.25, 0.25}}});
}

TEST(Counts, NoiseDrawsFollowStateAndPartOrder) {
  srandom(1);  // the generator's unseeded state
  Model *m = OneStateModel();
  // The expected values pin the order of draws, so changing the order in which ZeroCounts visits
  // states, parts or letters changes every number below.
  ZeroCounts(m, 0, 1.0);
  const State *b = m->state[0], *s = m->state[1];
  // Draws: begin's transition, then S's four letters, then S's transition.
  EXPECT_EQ(Format("%f", b->trans_count[0]), "0.840188");
  EXPECT_EQ(Format("%f %f %f %f", s->letter_count[0], s->letter_count[1], s->letter_count[2], s->letter_count[3]),
            "0.098596 0.195775 0.199610 0.227912");
  EXPECT_EQ(s->letter_count[4], 0.0);  // the none entry takes no draw
  EXPECT_EQ(Format("%f", s->trans_count[0]), "0.197551");
  FreeBuiltModel(m);
}

TEST(Counts, ZeroCountsOnTiedStates) {
  Model *m = BuildModel("AB", 2,
                        {{"begin", 0, 0, 1, {{1, 0.5}, {2, 0.5}}, {}},
                         {"R", 'X', 1, 1, {{1, 0.5}, {2, 0.5}}, {0.5, 0.5}},
                         {"T", 'X', 1, 1, {{1, 0.5}, {2, 0.5}}, {0.5, 0.5}},
                         {"U", 'X', 1, 1, {{1, 0.5}, {2, 0.5}}, {0.5, 0.5}}});
  // States T and U lose their own probability tables and are tied to state 1 (R) for both
  // transitions and letters; ResolveTies then links them.
  for (int i = 2; i <= 3; ++i) {
    State *s = m->state[i];
    free(s->trans_prob);
    free(s->letter_prob);
    s->trans_prob = s->letter_prob = nullptr;
    s->trans_tie = 1;
    s->letter_tie = 1;
  }
  // Only U is also a slave, and the checks below show it gets zeroed count arrays of its own while
  // T shares R's.
  m->state[3]->trans_slave = m->state[3]->letter_slave = 1;
  ResolveTies(m);
  ZeroCounts(m, 0, 0);
  const State *R = m->state[1], *T = m->state[2], *U = m->state[3];
  ASSERT_NE(R->trans_count, nullptr);
  EXPECT_EQ(T->trans_count, R->trans_count);
  EXPECT_EQ(T->letter_count, R->letter_count);
  ASSERT_NE(U->trans_count, nullptr);
  EXPECT_NE(U->trans_count, R->trans_count);
  EXPECT_NE(U->letter_count, R->letter_count);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(U->trans_count[k], 0.0);
  // Three letter counts: K = 2 letters plus the none entry.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(U->letter_count[k], 0.0);
  // A write through R shows up through T, so the two share one array rather than holding copies.
  R->trans_count[0] = 5;
  EXPECT_EQ(T->trans_count[0], 5);
  FreeBuiltModel(m);
}

// Begin goes to s1 with p0 and to s2 with p1, and each of those loops on itself; p0 and p1 need
// not sum to 1, and AddNoise below passes 1 and 3.
Model *TwoWay(double p0, double p1) {
  return BuildModel("AB", 2,
                    {{"begin", 0, 0, 1, {{1, p0}, {2, p1}}, {}},
                     {"s1", 'X', 1, 1, {{1, 1.0}}, {0.5, 0.5}},
                     {"s2", 'Y', 1, 1, {{2, 1.0}}, {0.5, 0.5}}});
}

TEST(Estimate, CountsToProbs) {
  Model *m = TwoWay(0.5, 0.5);
  ZeroCounts(m, 0, 0);
  m->log_mark = 1;
  State *b = m->state[0];
  // Counts 2 and 6 give 2/8 = 0.25 and 6/8 = 0.75; letter counts 3 and 1 give 3/4 = 0.75.
  b->trans_count[0] = 2;
  b->trans_count[1] = 6;
  m->state[1]->letter_count[0] = 3;
  m->state[1]->letter_count[1] = 1;
  CountsToProbs(m, 1, 1);
  EXPECT_EQ(b->trans_prob[0], 0.25);
  EXPECT_EQ(b->trans_prob[1], 0.75);
  EXPECT_EQ(m->state[1]->letter_prob[0], 0.75);
  EXPECT_EQ(m->state[1]->letter_prob[2], 0.5);  // the none entry: 1/K
  EXPECT_EQ(m->log_mark, 0);
  // With every count of begin at zero its probabilities come out as 0.
  b->trans_count[0] = b->trans_count[1] = 0;
  CountsToProbs(m, 0, 1);
  EXPECT_EQ(b->trans_prob[0], 0.0);
  EXPECT_EQ(b->trans_prob[1], 0.0);
  // With the transitions fixed, a count of 1 that would otherwise give probability 1 leaves the 0
  // from the previous call in place.
  b->trans_fix = 1;
  b->trans_count[0] = 1;
  CountsToProbs(m, 0, 1);
  EXPECT_EQ(b->trans_prob[0], 0.0);
  FreeBuiltModel(m);
}

TEST(Estimate, UpdateAndExpUpdate) {
  Model *m = TwoWay(0.5, 0.5);
  ZeroCounts(m, 0, 0);
  State *b = m->state[0];
  b->trans_count[0] = 1;
  b->trans_count[1] = 3;
  // The result matches adding the counts to the old probabilities and normalising: (0.5 + 1) /
  // (0.5 + 1 + 0.5 + 3) = 0.3 and 3.5 / 5 = 0.7.
  UpdateParams(m, 1, 0, 1, 1.0, 0.0);
  EXPECT_NEAR(b->trans_prob[0], 0.3, 1e-15);
  EXPECT_NEAR(b->trans_prob[1], 0.7, 1e-15);

  b->trans_prob[0] = b->trans_prob[1] = 0.5;
  b->trans_count[0] = 1;
  b->trans_count[1] = 0;
  // The result matches multiplying each probability by exp(step × count): 0.5 × e^(ln 2 × 1) = 1,
  // while the entry with count 0 keeps 0.5.
  ExpUpdate(m, 0, 1, std::log(2.0), 0.0, 0.0);
  EXPECT_NEAR(b->trans_prob[0], 1.0, 1e-15);  // not normalised
  EXPECT_EQ(b->trans_prob[1], 0.5);
  b->trans_count[0] = 0;
  ExpUpdate(m, 0, 1, std::log(2.0), 0.0, 0.0);
  EXPECT_NEAR(b->trans_prob[0], 1.0, 1e-15);  // all counts 0: untouched
  FreeBuiltModel(m);
}

TEST(Estimate, Priors) {
  Model *m = TwoWay(0.2, 0.8);
  State *b = m->state[0];
  // Scaling each probability by 10 gives priors 0.2 × 10 = 2 and 0.8 × 10 = 8.
  PriorsFromProbs(m, 10, 0);
  ASSERT_NE(b->trans_prior, nullptr);
  EXPECT_EQ(b->trans_prior[0], 2.0);
  EXPECT_EQ(b->trans_prior[1], 8.0);
  b->trans_prior[0] = b->trans_prior[1] = 1;
  PriorsFromProbs(m, 10, 0);
  EXPECT_EQ(b->trans_prior[0], 1.0);  // existing priors stay
  // A negative scale overwrites existing priors with |scale| times the probabilities.
  PriorsFromProbs(m, -10, 0);
  EXPECT_EQ(b->trans_prior[0], 2.0);
  EXPECT_EQ(b->trans_prior[1], 8.0);
  NormalizePriors(m);
  EXPECT_NEAR(b->trans_nprior[0], 0.2, 1e-15);
  EXPECT_EQ(b->trans_prior[0], 2.0);  // the priors themselves stay
  FreeBuiltModel(m);

  Model *o = OneStateModel();
  State *s = o->state[1];
  s->letter_prior = CallocArray<double>(5);
  for (int a = 0; a < 4; ++a) s->letter_prior[a] = 1;
  // Priors of 1 on all four letters make a flat Dirichlet whose density is Γ(4) = 3! = 6 at every
  // point, so the log is ln 6.
  EXPECT_NEAR(PriorLogDensity(o), std::log(6.0), 1e-12);
  s->letter_prob[0] = 0;  // a prior of 1 at a value of 0 adds nothing
  // Taken literally, (1 − 1) × log 0 is NaN; the check requires such a term to leave the sum a
  // number.
  EXPECT_FALSE(std::isnan(PriorLogDensity(o)));
  FreeBuiltModel(o);
}

TEST(Estimate, AddNoise) {
  Model *m = TwoWay(1.0, 3.0);
  m->log_mark = 1;
  srandom(1);
  AddNoise(m, 0, 0.0);
  EXPECT_EQ(m->state[0]->trans_prob[0], 1.0);
  EXPECT_EQ(m->log_mark, 1);  // nothing changed
  // The next draw after the call, compared below to show that the normalising call consumed the
  // same number of draws.
  const long after_off = random();
  srandom(1);
  AddNoise(m, 1, 0.0);
  // Normalising alone gives 1 / (1 + 3) = 0.25.
  EXPECT_EQ(m->state[0]->trans_prob[0], 0.25);
  EXPECT_EQ(m->log_mark, 0);       // costs of the old values are stale
  EXPECT_EQ(random(), after_off);  // one draw per entry either way
  srandom(1);
  AddNoise(m, 0, 1.0);
  // At level 1 the first entry becomes 0.25 + 0.25 × u, u being the first draw divided by 2^31,
  // and is not normalised.
  EXPECT_NEAR(m->state[0]->trans_prob[0], 0.25 + 1804289383 / 2147483648.0 * 0.25, 1e-15);
  FreeBuiltModel(m);
}

// S1 goes to S2 with 0.4 and to S3 with 0.6; begin goes to S1 and S3.
Model *ThreeStates() {
  return BuildModel("AB", 2,
                    {{"begin", 0, 0, 1, {{1, 0.5}, {3, 0.5}}, {}},
                     {"S1", 'X', 1, 1, {{2, 0.4}, {3, 0.6}}, {0.5, 0.5}},
                     {"S2", 'Y', 1, 1, {{2, 1.0}}, {0.5, 0.5}},
                     {"S3", 'Z', 1, 1, {{3, 1.0}}, {0.5, 0.5}}});
}

TEST(Estimate, Submodel) {
  Model *m = ThreeStates();
  ZeroCounts(m, 0, 0);
  m->state[1]->trans_count[0] = 7;  // S1 -> S2
  m->state[1]->trans_count[1] = 9;  // S1 -> S3
  // The names are separated by '#'; begin stays as state 0, and S1 and S3 become states 1 and 2.
  Model *sub = Submodel(m, "S1#S3");
  ASSERT_EQ(sub->nstates, 3);
  EXPECT_STREQ(sub->state[1]->name, "S1");
  EXPECT_STREQ(sub->state[2]->name, "S3");
  const State *s1 = sub->state[1];
  ASSERT_EQ(s1->ntrans, 1);
  EXPECT_EQ(s1->target[0], 2);
  // Dropping the transition to S2 leaves the 0.6 as it was, not renormalised to 1.
  EXPECT_EQ(s1->trans_prob[0], 0.6);
  EXPECT_EQ(s1->trans_count[0], 9);  // counts stay with their transitions
  EXPECT_EQ(sub->state[0]->target[0], 1);
  EXPECT_EQ(sub->state[0]->target[1], 2);
  ASSERT_NE(sub->order_map, nullptr);
  EXPECT_EQ(sub->order_map[2], 2);
  EXPECT_STREQ(sub->labels, "XZ");
  FreeModel(sub);
  FreeBuiltModel(m);
}

TEST(Estimate, SubmodelFailures) {
  Model *m = ThreeStates();
  // S2's transitions are tied to S3, which the first request leaves out, so Submodel exits with
  // code 1.
  m->state[2]->trans_tie = 3;
  EXPECT_EXIT(Submodel(m, "S1#S2"), testing::ExitedWithCode(1),
              "^\nERROR - Submodel: state S2 tied to a state not in submodel\n\n$");
  // A list naming begin fails the name lookup and exits as well.
  EXPECT_EXIT(Submodel(m, "begin#S1"), testing::ExitedWithCode(1), "names2numbers: Not all states were found");
  m->state[2]->trans_tie = -1;
  FreeBuiltModel(m);
}

}  // namespace
