/*
 * Shared helpers for the model fuzz targets. ExerciseModel turns a model into a binary image and
 * back, prints it as text, and runs Decode on a short record built by ShortRecord. Decode compares
 * the fast Viterbi and N-best decoders bit for bit with the plain ones and reports any difference
 * through Finding. InitHmmFuzzing must run once before any guarded run so the library's lazily
 * made state exists, and it registers ResetHmmLibrary as the guard's reset.
 */
#include "hmm_exercise.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backward.h"
#include "fbwork.h"
#include "forward.h"
#include "guard.h"
#include "model.h"
#include "model_bin.h"
#include "model_read.h"
#include "model_scan.h"
#include "model_write.h"
#include "nbest.h"
#include "nbest_plain.h"
#include "sequence.h"
#include "viterbi.h"

namespace {

// Compares bit patterns, so two NaNs with equal bits match while 0.0 and -0.0 do not.
bool SameBits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

void CompareNbest(const Hypothesis *a, const Hypothesis *b) {
  // Walks both lists in step. When only one pointer is null, Finding aborts before ->next is read
  // on it.
  for (; a || b; a = a->next, b = b->next) {
    if (!a || !b) Finding("N-best lists of different lengths (fast and plain)");
    if (!SameBits(a->score, b->score) || !SameBits(a->last_scale, b->last_scale) || a->nseg != b->nseg)
      Finding("N-best hypotheses differ (fast and plain)");
    // Segments are followed through prev.
    for (const HypSegment *x = a->seg, *y = b->seg; x || y; x = x->prev, y = y->prev)
      if (!x || !y || x->label != y->label || x->start != y->start || !SameBits(x->score, y->score))
        Finding("N-best segments differ (fast and plain)");
  }
}

// A record of a few positions over every letter and wildcard, with labels
// cycling through the model's label letters when it has any.
Sequence *ShortRecord(const Model *m) {
  const Alphabet *a = m->alphabet;
  if (!a || a->nletters < 1) return nullptr;
  std::string text;
  // With 4 letters, the indices are 1, 0, 3, 2, 1, 0, 3.
  for (int t = 0; t < 7; ++t) text += a->letters[(3 * t + 1) % a->nletters];
  Sequence *seq = StringToSequence(text.c_str(), a->letters);
  const size_t nlab = m->labels ? strlen(m->labels) : 0;
  if (nlab > 0) {
    seq->labels = static_cast<char *>(malloc(text.size() + 1));
    // With labels "AB", the labels are A B A 0 A B A, and position 3 is always unlabelled.
    for (size_t t = 0; t < text.size(); ++t) seq->labels[t] = t == 3 ? 0 : m->labels[t % nlab];
    seq->labels[text.size()] = 0;
  }
  return seq;
}

void Decode(Model *m, FILE *sink) {
  Sequence *seq = ShortRecord(m);
  if (!seq) return;
  FBWork *ws = NewFBWork();
  // A forward pass is run before each of PosteriorDecode, PrintPostLabProb and OneStateDecode, so
  // each one reads a freshly filled ws.
  ForwardScore(m, seq, ws, 0, 0);
  PosteriorDecode(m, seq, ws);
  ForwardScore(m, seq, ws, 0, 0);
  PrintPostLabProb(m, seq, ws, sink);
  ForwardScore(m, seq, ws, 0, 0);
  OneStateDecode(m, seq, ws);
  PathToLabels(m, seq);
  Forward(m, seq, ws, 1, 0, nullptr);
  RealBackward(m, seq, ws, 1, 0, nullptr);
  FreeFBWork(ws);

  // Covers anywhere 0 and 1. The fast path is copied before the plain decoder overwrites
  // seq->path.
  for (int anywhere = 0; anywhere < 2; ++anywhere) {
    const double fast = ViterbiDecode(m, seq, anywhere, 1);
    std::vector<int> path(seq->path, seq->path + seq->length);
    const double plain = ViterbiDecodePlain(m, seq, anywhere, 1);
    if (!SameBits(fast, plain) || memcmp(path.data(), seq->path, path.size() * sizeof(int)) != 0)
      Finding("Viterbi decodings differ (fast and plain)");
  }
  // Labels come from the path of the last plain Viterbi run.
  PathToLabels(m, seq);

  // Both decoders are asked for 3 hypotheses. Labels and segments are printed from the fast list
  // only, and both lists are freed.
  Hypothesis *fast = NbestDecode(m, seq, 3, 1);
  Hypothesis *plain = NbestDecodePlain(m, seq, 3, 1);
  CompareNbest(fast, plain);
  NbestLabels(fast, seq, 3);
  for (const Hypothesis *h = fast; h; h = h->next) PrintNbestSegments(h, seq, ", ", sink);
  FreeNbest(fast);
  FreeNbest(plain);

  // The returned set is freed at once.
  FreeSequenceSet(ChooseSubseqs(m, seq, 1, 2, nullptr, 100.0));
  FreeSequence(seq);
}

// The image of an accepted model must be accepted, and an image read back
// must give the same image again.
void ImageRoundTrip(const Model *m) {
  std::string error;
  // The first image must be accepted. Its re-read gives a second image that must survive one more
  // round trip unchanged, so the second image is compared with the third, not with the first.
  const std::vector<unsigned char> first = ModelImage(m, kBinLayout8);
  Model *again = ModelFromImage(first.data(), first.size(), kBinLayout8, &error);
  if (!again) Finding("the image of an accepted model was refused: " + error);
  const std::vector<unsigned char> second = ModelImage(again, kBinLayout8);
  Model *third = ModelFromImage(second.data(), second.size(), kBinLayout8, &error);
  if (!third) Finding("image of a model read from an image refused");
  if (ModelImage(third, kBinLayout8) != second) Finding("image changed on a second round trip");
  FreeModelAndAlphabet(third);
  FreeModelAndAlphabet(again);
}

}  // namespace

// Called after a caught exit while tracking is still on.
void ResetHmmLibrary() {
  ScanFinish();
  ResetSequenceReader();
  ReleaseContextCache();
  ReleaseViterbiWork();
}

Model *ReadModelText(const char *text) {
  const std::string path = FuzzDir() + "/fixed.hmm";
  PutFile(path.c_str(), text, strlen(text));
  // Uses an absolute path into FuzzDir, so it also works outside a guarded run. The file is
  // removed once read.
  Model *m = ReadModel(path.c_str(), 1);
  PutFile(path.c_str(), nullptr, 0);
  return m;
}

void InitHmmFuzzing() {
  QuietStdout();
  // A real number makes the scanner's C locale.
  FreeModelAndAlphabet(ReadModelText("header { alphabet AB; }\nbegin { trans s:1.0; }\ns { trans s:0.5; end 1; }\n"));
  ResetHmmLibrary();
  SetLibraryReset(ResetHmmLibrary);
}

void FreeModelAndAlphabet(Model *m) {
  if (!m) return;
  // The alphabet is taken before FreeModel frees m.
  Alphabet *a = m->alphabet;
  FreeModel(m);
  FreeAlphabet(a);
}

bool SmallEnough(const Model *m) {
  int64_t entries = 0;
  // Counts only states with a letter table of their own (letter_tie < 0), so tied tables count
  // once. The limits are 2^20 = 1048576 entries and 20000 states.
  for (int i = 0; i < m->nstates; ++i)
    if (m->state[i]->letter_prob && m->state[i]->letter_tie < 0)
      entries += LetterTableSize(m->alphabet->K, m->state[i]->order);
  return entries <= (int64_t{1} << 20) && m->nstates <= 20000;
}

void ExerciseModel(Model *m) {
  ImageRoundTrip(m);
  PrintModel(m, nullptr);
  Decode(m, stdout);
}
