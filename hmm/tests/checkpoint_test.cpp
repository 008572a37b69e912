// Long records: a workspace that keeps checkpoints instead of every forward
// column must give the same bits as one that keeps them all, through every
// decoder, the posterior label table, the per-state rows and the give-up
// path, with and without sharing the backward pass between the decoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "backward.h"
#include "test_models.h"
#include "fbwork.h"
#include "forward.h"

namespace {

using decode_test::RandomLetters;
using decode_test::RandomSpec;
using decode_test::RandomSpecs;
using decode_test::StateSpec;
using decode_test::TestModel;
using decode_test::TestSeq;

std::string ReadAll(FILE *f) {
  std::string out;
  rewind(f);
  int c;
  while ((c = fgetc(f)) != EOF) out.push_back(static_cast<char>(c));
  return out;
}

std::string Bits(const double *v, size_t n) {
  return std::string(reinterpret_cast<const char *>(v), n * sizeof(double));
}

// Everything the decoder program takes from the passes over one record, in
// its order: the table, the score, posterior and one-state decoding, then the
// per-state rows.
struct Outcome {
  std::string table, scores, posterior, onestate, rows, messages;
  bool operator==(const Outcome &) const = default;
};

Outcome Decode(Model *m, Sequence *s, FBWork *ws) {
  Outcome o;
  const int L = s->length;
  const bool labelled = m->labels && m->labels[0];
  testing::internal::CaptureStderr();
  if (labelled) {
    FILE *f = tmpfile();
    ForwardScore(m, s, ws, 0, 0);
    PrintPostLabProb(m, s, ws, f);
    o.table = ReadAll(f);
    fclose(f);
  }
  double score = Forward(m, s, ws, 0, 0, nullptr);
  o.scores += Bits(&score, 1);
  if (labelled) {
    PosteriorDecode(m, s, ws);
    o.posterior = std::string(s->predicted, L) + Bits(reinterpret_cast<const double *>(s->path), 0);
    for (int t = 0; t < L; ++t) o.posterior += std::to_string(s->path[t]) + ",";
    score = ForwardScore(m, s, ws, 0, 0);
    o.scores += Bits(&score, 1);
  }
  OneStateDecode(m, s, ws);
  for (int t = 0; t < L; ++t) o.onestate += std::to_string(s->path[t]) + ",";
  PostStates *post = NewPostStates(L, 2, nullptr);
  post->states[0] = 1;
  post->states[1] = m->nstates - 1;
  score = Forward(m, s, ws, 0, 0, post);
  o.scores += Bits(&score, 1);
  RealBackward(m, s, ws, 0, 0, post);
  for (int k = 0; k < 2; ++k) o.rows += Bits(post->forward[k], L) + Bits(post->backward[k], L);
  FreePostStates(post);
  o.messages = testing::internal::GetCapturedStderr();
  return o;
}

FBWork *Checkpointing(int interval, int reuse, int ahead = 2) {
  FBWork *ws = NewFBWork();
  ws->checkpoint_above = 1;  // every record
  ws->checkpoint_interval = interval;
  ws->reuse_posterior = reuse;
  ws->recompute_ahead = ahead;
  return ws;
}

// Letter B impossible in every state: the forward pass stops at the first B.
void ForbidB(Model *m) {
  for (int i = 1; i < m->nstates; ++i) {
    State *st = m->state[i];
    if (!st->letter_prob) continue;
    const int size = st->order == 0 ? 3 : 9;
    for (int a = 0; a < size; ++a)
      if (a % 3 == 1) st->letter_prob[a] = 0.0;
  }
}

TEST(Checkpoints, SameBitsAsKeptColumnsOnRandomModels) {
  std::mt19937 rng(4242);
  int segmented = 0, gave_up = 0, stopped = 0;
  for (int trial = 0; trial < 240; ++trial) {
    RandomSpec r;
    r.states = 2 + static_cast<int>(rng() % 5);
    r.nulls = trial % 3 == 1;
    r.order1 = trial % 4 == 2;
    r.unlabelled = trial % 5 == 3;
    std::vector<StateSpec> specs = RandomSpecs(rng, r);
    if (trial % 11 == 5)
      for (StateSpec &sp : specs) sp.end = 0;  // no way to end: the backward pass gives up
    TestModel model("AB", specs);
    if (trial % 13 == 7) ForbidB(model);
    const int L = 1 + static_cast<int>(rng() % 40);
    const std::string text = RandomLetters(rng, L);
    // The plain pass on a fresh workspace, against every way of checkpointing.
    FBWork *plain = NewFBWork();
    TestSeq seq(text.c_str(), "AB");
    const Outcome want = Decode(model, seq, plain);
    FreeFBWork(plain);
    gave_up += want.messages.find("gives 0") != std::string::npos;
    stopped += trial % 13 == 7 && text.find('B') != std::string::npos && text.find('B') + 1 < text.size();
    // Two threads taking turns over the segments, or one doing it all.
    for (int interval : {1, 2, 3, 7, 0})
      for (int reuse : {0, 1}) {
        const int ahead = (trial + interval + reuse) % 3 != 0 ? 2 : 0;
        FBWork *ws = Checkpointing(interval, reuse, ahead);
        TestSeq again(text.c_str(), "AB");
        const Outcome got = Decode(model, again, ws);
        segmented += interval > 0 && interval < L;
        EXPECT_TRUE(got == want) << "trial " << trial << " interval " << interval << " reuse " << reuse << " ahead "
                                 << ahead << " " << text << "\n"
                                 << want.messages << "--\n"
                                 << got.messages << "\n"
                                 << want.table << "--\n"
                                 << got.table;
        FreeFBWork(ws);
      }
  }
  EXPECT_GT(segmented, 1000);
  EXPECT_GT(gave_up, 10);
  EXPECT_GT(stopped, 5);
}

// One workspace for records of changing length, as the decoder program uses
// it: long records with checkpoints, short ones with every column, in turn.
TEST(Checkpoints, OneWorkspaceForLongAndShortRecords) {
  std::mt19937 rng(99);
  RandomSpec r;
  r.states = 6;
  r.nulls = true;
  TestModel model("AB", RandomSpecs(rng, r));
  FBWork *ws = NewFBWork();
  ws->checkpoint_above = 64 * 8 * 7;  // records above 63 letters
  ws->reuse_posterior = 1;
  for (int len : {300, 20, 1000, 63, 64, 2, 700}) {
    const std::string text = RandomLetters(rng, len);
    FBWork *plain = NewFBWork();
    TestSeq a(text.c_str(), "AB"), b(text.c_str(), "AB");
    const Outcome want = Decode(model, a, plain);
    FreeFBWork(plain);
    EXPECT_TRUE(Decode(model, b, ws) == want) << len;
    EXPECT_EQ(ws->checkpoints && ws->checkpoints->active, len > 63) << len;
  }
  FreeFBWork(ws);
}

// Whether decoding text over letters AB gives the same outcome with the
// vector steps as with the plain loops (checkpointed: a workspace that keeps
// checkpoints every five positions and shares the backward pass).
bool VectorsMatchPlain(Model *model, const std::string &text, bool checkpointed) {
  Outcome got[2];
  for (int on : {0, 1}) {
    SetDecodeVectors(on != 0);
    FBWork *ws = checkpointed ? Checkpointing(5, 1) : NewFBWork();
    TestSeq seq(text.c_str(), "AB");
    got[on] = Decode(model, seq, ws);
    FreeFBWork(ws);
  }
  SetDecodeVectors(true);
  return got[0] == got[1];
}

// Records of hundreds of segments on models large enough for the vector
// steps and the four-column summaries: the two threads taking turns give the
// same bits as one thread, also where either of them gives up.
TEST(Checkpoints, TwoThreadsSameBitsAsOne) {
  std::mt19937 rng(2718);
  int gave_up = 0;
  for (int trial = 0; trial < 24; ++trial) {
    RandomSpec r;
    r.states = 5 + static_cast<int>(rng() % 20);
    r.nulls = trial % 4 == 1;
    r.order1 = trial % 3 == 2;
    r.sparse = trial % 2 == 0;
    std::vector<StateSpec> specs = RandomSpecs(rng, r);
    // No way to end: the backward pass gives up at its first step, in the
    // last segment (this thread's) or, when that segment holds one position
    // only, in the one before it (the other thread's).
    const bool stuck = trial % 4 == 3;
    if (stuck)
      for (StateSpec &sp : specs) sp.end = 0;
    TestModel model("AB", specs);
    const int interval = 2 + trial % 5;
    int L = 300 + static_cast<int>(rng() % 400);
    if (trial % 8 == 7) L += 1 - L % interval;
    const std::string text = RandomLetters(rng, L);
    Outcome got[2];
    for (int ahead : {0, 1}) {
      FBWork *ws = Checkpointing(interval, trial % 2, 2 * ahead);
      TestSeq seq(text.c_str(), "AB");
      got[ahead] = Decode(model, seq, ws);
      FreeFBWork(ws);
    }
    gave_up += got[0].messages.find("gives 0") != std::string::npos;
    EXPECT_TRUE(got[0] == got[1]) << "trial " << trial << "\n" << got[0].messages << "--\n" << got[1].messages;
  }
  EXPECT_EQ(gave_up, 6);
}

// A table of many blocks of rows, which two threads format in turns, and the
// same through one thread and through the kept columns.
TEST(Checkpoints, LongTableSameBytesOnTwoThreads) {
  std::mt19937 rng(31);
  RandomSpec r;
  r.states = 4;
  TestModel model("AB", RandomSpecs(rng, r));
  const std::string text = RandomLetters(rng, 60000);
  std::string table[3];
  for (int way = 0; way < 3; ++way) {
    FBWork *ws = way == 2 ? NewFBWork() : Checkpointing(0, 1, 2 * way);
    if (way == 2) ws->recompute_ahead = 2;
    TestSeq seq(text.c_str(), "AB");
    FILE *f = tmpfile();
    ForwardScore(model, seq, ws, 0, 0);
    PrintPostLabProb(model, seq, ws, f);
    table[way] = ReadAll(f);
    fclose(f);
    FreeFBWork(ws);
  }
  EXPECT_EQ(std::count(table[0].begin(), table[0].end(), '\n'), 60001);
  EXPECT_TRUE(table[0] == table[1]);
  EXPECT_TRUE(table[0] == table[2]);
}

// The vector steps against the plain loops, on models large enough for
// several groups of four of every size.
TEST(Checkpoints, VectorStepsSameBitsAsPlainLoops) {
  if (!DecodeVectors()) GTEST_SKIP() << "no vector steps on this processor";
  std::mt19937 rng(515);
  for (int trial = 0; trial < 120; ++trial) {
    RandomSpec r;
    r.states = 1 + static_cast<int>(rng() % 30);
    r.nulls = trial % 3 == 1;
    r.order1 = trial % 4 == 2;
    r.unlabelled = trial % 5 == 3;
    r.sparse = trial % 2 == 0;
    std::vector<StateSpec> specs = RandomSpecs(rng, r);
    if (trial % 9 == 4)
      for (StateSpec &sp : specs) sp.end = 0;
    TestModel model("AB", specs);
    const std::string text = RandomLetters(rng, 1 + static_cast<int>(rng() % 60));
    EXPECT_TRUE(VectorsMatchPlain(model, text, trial % 2 == 0)) << "trial " << trial << " " << text;
  }
}

// Columns that are not clean (negative, infinite or NaN entries, from
// negative, huge or NaN probabilities a library caller may set): the vector
// steps must still keep the plain loops' tests term by term.
TEST(Checkpoints, VectorStepsSameBitsOnUncleanColumns) {
  if (!DecodeVectors()) GTEST_SKIP() << "no vector steps on this processor";
  std::mt19937 rng(2718);
  for (int trial = 0; trial < 160; ++trial) {
    RandomSpec r;
    r.states = 4 + static_cast<int>(rng() % 27);
    r.nulls = trial % 8 == 7;
    r.sparse = trial % 2 == 0;
    std::vector<StateSpec> specs = RandomSpecs(rng, r);
    const int kind = trial % 5;
    for (size_t i = 1; i < specs.size(); ++i) {
      if (rng() % 3) continue;
      StateSpec &sp = specs[i];
      if (kind == 0 && !sp.trans.empty()) sp.trans[rng() % sp.trans.size()].second = -0.3;
      if (kind == 1 && !sp.trans.empty()) sp.trans[rng() % sp.trans.size()].second = 1e250;
      if (kind == 2 && !sp.letters.empty()) sp.letters[rng() % sp.letters.size()] = 1e300;
      if (kind == 3 && !sp.letters.empty()) sp.letters[rng() % sp.letters.size()] = std::nan("");
      if (kind == 4 && !sp.letters.empty()) sp.letters[rng() % sp.letters.size()] = -0.5;
    }
    TestModel model("AB", specs);
    const std::string text = RandomLetters(rng, 1 + static_cast<int>(rng() % 60));
    EXPECT_TRUE(VectorsMatchPlain(model, text, trial % 2 == 0)) << "trial " << trial << " kind " << kind << " " << text;
  }
}

// Seven states alike: every posterior ties, and the lowest state must win
// in the vector search as in the plain one.
TEST(Checkpoints, VectorSearchBreaksTiesLow) {
  std::vector<StateSpec> specs(8);
  for (int i = 0; i < 8; ++i) {
    for (int j = 1; j < 8; ++j) specs[i].trans.push_back({j, 1.0 / 7});
    if (i > 0) {
      specs[i].label = i % 2 ? 'X' : 'Y';
      specs[i].letters = {0.25, 0.75};
    }
  }
  TestModel model("AB", specs);
  for (int on : {0, 1}) {
    SetDecodeVectors(on != 0);
    FBWork *ws = NewFBWork();
    TestSeq seq("ABBAB", "AB");
    ForwardScore(model, seq, ws, 0, 0);
    OneStateDecode(model, seq, ws);
    for (int t = 0; t < 5; ++t) EXPECT_EQ(seq.get()->path[t], 1) << on << " " << t;
    FreeFBWork(ws);
  }
  SetDecodeVectors(true);
}

// A workspace that keeps checkpoints offers no per-column views.
TEST(Checkpoints, ColumnViewsStop) {
  std::mt19937 rng(7);
  TestModel model("AB", RandomSpecs(rng, RandomSpec{}));
  TestSeq s("ABBABA", "AB");
  FBWork *ws = Checkpointing(2, 0);
  ForwardScore(model, s, ws, 0, 0);
  EXPECT_EXIT(PrintTrace(model, s, ws, 0, 1, nullptr), testing::ExitedWithCode(1), "checkpoints");
  FreeFBWork(ws);
}

}  // namespace
