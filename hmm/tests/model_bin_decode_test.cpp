// Models read from text files, saved as images and loaded again decode the
// same and carry the same records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "fbwork.h"
#include "forward.h"
#include "estimate.h"
#include "model.h"
#include "model_bin.h"
#include "model_logprobs.h"
#include "model_read.h"
#include "sequence.h"
#include "viterbi.h"

namespace {

// A temporary file removed at the end of the test.
struct TempFile {
  // Cleared when the text could not be written in full.
  std::string path;
  // mkstemp replaces the XXXXXX suffix with a unique name and creates the file; any text is
  // written and the descriptor closed, so readers open the file by its path.
  explicit TempFile(const std::string &text = "") {
    char name[] = "/tmp/model_bin_decodeXXXXXX";
    int fd = mkstemp(name);
    path = name;
    if (fd >= 0) {
      if (!text.empty() && write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) path.clear();
      close(fd);
    }
  }
  // Runs on scope exit, so the file is removed even when an expectation fails.
  ~TempFile() { unlink(path.c_str()); }
};

// Owns a model for one test and frees it together with its alphabet.
struct Owned {
  Model *m;
  explicit Owned(Model *x) : m(x) {}
  ~Owned() {
    // The alphabet pointer is read before FreeModel, because the model cannot be read once it is
    // freed.
    Alphabet *a = m->alphabet;
    FreeModel(m);
    FreeAlphabet(a);
  }
};

// The file is unlinked when image leaves scope, which is after ReadModelBin has returned, so the
// result comes only from what was read.
Model *ThroughImage(Model *m) {
  TempFile image;
  WriteModelBin(m, image.path.c_str());
  return ReadModelBin(image.path.c_str());
}

// Each call makes and frees its own workspace. The letters are converted through the model's own
// alphabet, so each model maps them with its own copy.
double Fw(Model *m, const char *letters) {
  Sequence *s = StringToSequence(letters, m->alphabet->letters);
  FBWork *ws = NewFBWork();
  double score = Forward(m, s, ws, 0, 0, nullptr);
  FreeFBWork(ws);
  FreeSequence(s);
  return score;
}

double Vit(Model *m, const char *letters) {
  Sequence *s = StringToSequence(letters, m->alphabet->letters);
  double score = ViterbiDecode(m, s, 0, 0);
  FreeSequence(s);
  return score;
}

TEST(ModelBinDecode, ImageDecodesLikeTheTextModel) {
  TempFile text("header { alphabet AC; }\nbegin { trans S; }\nS { trans S: 0.5; letter A: 0.75; }\n");
  Owned a(ReadModel(text.path.c_str(), 1));
  Owned b(ThroughImage(a.m));
  // Doubles are compared with EXPECT_EQ, so the image must give bit-identical scores, not just
  // close ones.
  EXPECT_EQ(Fw(b.m, "AAC"), Fw(a.m, "AAC"));
  EXPECT_EQ(Vit(b.m, "AAC"), Vit(a.m, "AAC"));
  // The value is also pinned, so that the two models cannot agree on a wrong score.
  EXPECT_NEAR(Vit(b.m, "AAC"), 1.961659, 1e-6);
}

// A state that emits nothing gets order 0 and keeps the second order of its
// file; its image is accepted, and so is one of a null state made from an
// order-2 block.
TEST(ModelBinDecode, StatesWithoutLettersKeepTheirSecondOrder) {
  TempFile text(
      "header { alphabet AC; }\nbegin { trans N S T; }\nN { trans S; order 3:2; letter NULL; }\n"
      "S { trans S; order 1:1; letter AC: 0.5; }\nT { trans S; order 2:1; type -1; }\n");
  Owned a(ReadModel(text.path.c_str(), 1));
  Owned b(ThroughImage(a.m));
  // States are found by name rather than by index, so the check does not depend on where each one
  // sits.
  for (const char *name : {"N", "T"}) {
    const State *s = nullptr;
    for (int i = 0; i < b.m->nstates; ++i)
      if (strcmp(b.m->state[i]->name, name) == 0) s = b.m->state[i];
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->order, 0) << name;
  }
  EXPECT_EQ(Fw(b.m, "ACCA"), Fw(a.m, "ACCA"));
}

TEST(ModelBinDecode, CompletedModelWithCountsAndLogTablesComesBack) {
  TempFile text(
      "header { alphabet AC; }\nbegin { trans N1 S; }\nN1 { trans S; letter NULL; }\nS { trans S; letter A: 0.5; }\n");
  Owned a(ReadModel(text.path.c_str(), 1));
  // Counts are zeroed and then one is set to a nonzero value, so the comparison of counts below
  // checks a real value.
  ZeroCounts(a.m, 0, 0);
  a.m->state[2]->trans_count[0] = 3.25;
  // Log tables are built here, but the image carries neither the tables nor the log mark, as the
  // null and zero checks below expect.
  MakeLogProbs(a.m);
  Owned b(ThroughImage(a.m));
  const Model *x = a.m, *y = b.m;
  ASSERT_EQ(y->nstates, x->nstates);
  EXPECT_EQ(y->log_mark, 0);
  EXPECT_EQ(y->max_order, x->max_order);
  EXPECT_EQ(y->nnull, x->nnull);
  EXPECT_STREQ(y->labels, x->labels);
  // The order map must be present in both models or in neither.
  EXPECT_EQ(y->order_map == nullptr, x->order_map == nullptr);
  if (x->order_map) {
    for (int i = 0; i < x->nstates; ++i) EXPECT_EQ(y->order_map[i], x->order_map[i]);
  }
  for (int i = 0; i < x->nstates; ++i) {
    SCOPED_TRACE(i);
    const State *s = x->state[i], *t = y->state[i];
    EXPECT_STREQ(t->name, s->name);
    EXPECT_EQ(t->type, s->type);
    EXPECT_EQ(t->end, s->end);
    ASSERT_EQ(t->ntrans, s->ntrans);
    EXPECT_EQ(t->nemit, s->nemit);
    for (int k = 0; k < s->ntrans; ++k) {
      EXPECT_EQ(t->target[k], s->target[k]);
      EXPECT_EQ(t->trans_prob[k], s->trans_prob[k]);
      EXPECT_EQ(t->trans_count[k], s->trans_count[k]);
    }
    EXPECT_EQ(t->trans_log, nullptr);
    EXPECT_EQ(t->letter_log, nullptr);
    EXPECT_EQ(t->trans_tie, s->trans_tie);
    EXPECT_EQ(t->letter_tie, s->letter_tie);
    ASSERT_EQ(t->letter_prob == nullptr, s->letter_prob == nullptr);
    if (s->letter_prob) {
      // An order-0 table over two letters has K + 1 = 3 entries.
      for (int c = 0; c <= 2; ++c) EXPECT_EQ(t->letter_prob[c], s->letter_prob[c]);
    }
  }
  // One bit for the record A, as from the text model.
  EXPECT_EQ(Fw(b.m, "A"), Fw(a.m, "A"));
  EXPECT_NEAR(Fw(b.m, "A"), std::log(2.0), 1e-12);
}

}  // namespace
