// Labelled FASTA input of vitrane: every record the reader returns goes
// through the label clean-up and every output of the decoder program, with a
// small labelled model that has wildcards, a null state and an order-1 state.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backward.h"
#include "decoder_output.h"
#include "fbwork.h"
#include "forward.h"
#include "guard.h"
#include "hmm_exercise.h"
#include "model.h"
#include "model_logprobs.h"
#include "model_read.h"
#include "nbest.h"
#include "sequence.h"
#include "viterbi.h"

namespace {

// The model read once in LLVMFuzzerInitialize and shared by every run; OneRecord only reads it.
Model *model = nullptr;

const char kModel[] =
    "header { alphabet ACGT; wildcards NX; }\n"
    "begin { trans a1:0.5 b1:0.3 n:0.2; }\n"
    "n { trans a1:0.5 b1:0.5; letter NULL; }\n"
    "a1 { trans a1:0.6 b1:0.2 a2:0.2; letter A:0.4 C:0.1 G:0.1 T:0.4; label A; end 1; }\n"
    "a2 { order 1; trans a1:0.5 b1:0.5; letter AA:0.7 CA:0.1; label A; end 1; }\n"
    "b1 { trans b1:0.7 a1:0.3; letter A:0.1 C:0.4 G:0.4 T:0.1; label B; end 1; }\n";

// Prints one record's header, labels and background score, then runs the decoders one after
// another on the same seq. Each decoder overwrites seq->predicted, so a copy of each prediction is
// kept for the side-by-side print at the end.
void OneRecord(Sequence *seq, int counter, FILE *out) {
  const int length = seq->length;
  const Alphabet *a = model->alphabet;
  if (seq->labels) {
    // Labels '0' and 'x' become 0 bytes before the border is zeroed.
    ReplaceChar(seq->labels, length, '0', 0);
    ReplaceChar(seq->labels, length, 'x', 0);
    // The record's index picks the border. Record 0 keeps its labels, and record 5 gives 5 % 4 =
    // 1, a border of 1. The last entry is longer than any record the fuzzer can build.
    static const int kBorders[] = {0, 1, 2, 1073741824};
    const int border = kBorders[counter % 4];
    // Only the change to seq->labels is used; the block returned is freed at once.
    if (border > 0) free(ZeroBorderLabels(seq, border));
  }
  fprintf(out, ">%s", seq->id ? seq->id : "");
  if (seq->description) fprintf(out, " %s", seq->description);
  fputs("\n%labels: ", out);
  PrintLabelSegments(seq->labels, length, ", ", out);
  const double background[] = {0.3, 0.2, 0.2, 0.3};
  // Odd-numbered records are scored against the background table and even ones with nullptr.
  PrintScoreLine("BG", length, out, BackgroundScore(seq, counter % 2 ? background : nullptr, a->K));

  // Sized one past the record's length.
  std::vector<char> letters(static_cast<size_t>(length) + 1);
  std::vector<std::string> copies;
  std::vector<std::string> tags = {"   ", "#  ", "?P ", "?O ", "?V "};
  copies.emplace_back(SeqToLetters(seq, a->letters, letters.data()), static_cast<size_t>(length));
  // An unlabelled record gets an empty copy, which becomes a null slot below.
  copies.emplace_back(seq->labels ? std::string(seq->labels, static_cast<size_t>(length)) : std::string());

  FBWork *ws = NewFBWork();
  // A forward pass fills ws before PrintPostLabProb and PosteriorDecode. It is run again before
  // OneStateDecode.
  ForwardScore(model, seq, ws, 0, 0);
  PrintPostLabProb(model, seq, ws, out);
  PrintScoreLine("FW", length, out, Forward(model, seq, ws, 0, 0, nullptr));
  PosteriorDecode(model, seq, ws);
  PrintLabelStat(seq, "Posterior", model->labels, out);
  PrintLabelSegments(seq->predicted, length, ", ", out);
  copies.emplace_back(seq->predicted, static_cast<size_t>(length));
  ForwardScore(model, seq, ws, 0, 0);
  OneStateDecode(model, seq, ws);
  PathToLabels(model, seq);
  PrintLabelStat(seq, "Onestate", model->labels, out);
  copies.emplace_back(seq->predicted, static_cast<size_t>(length));
  FreeFBWork(ws);

  PrintScoreLine("Viterbi", length, out, ViterbiDecode(model, seq, 0, 0));
  PathToLabels(model, seq);
  PrintLabelStat(seq, "Viterbi", model->labels, out);
  copies.emplace_back(seq->predicted, static_cast<size_t>(length));

  std::vector<char *> slots;
  // When length is 0, every copy is empty and each goes in with its data pointer. Otherwise an
  // empty copy goes in as nullptr.
  for (std::string &c : copies) slots.push_back(c.empty() && length > 0 ? nullptr : c.data());
  // Asks for up to 3 hypotheses. Each one adds a slot and a tag "?j ", so slots and tags stay the
  // same length.
  Hypothesis *list = NbestDecode(model, seq, 3, 1);
  NbestLabels(list, seq, 3);
  int j = 0;
  for (Hypothesis *h = list; h; h = h->next, ++j) {
    char name[32];
    snprintf(name, sizeof name, "NB(%d)", j);
    PrintScoreLine(name, length, out, h->score);
    PrintLabelStat(seq, name, model->labels, out, h->pos_labels);
    PrintNbestSegments(h, seq, ", ", out);
    // pos_labels belongs to the list, so both PrintLines calls must come before FreeNbest.
    slots.push_back(h->pos_labels);
    tags.push_back("?" + std::to_string(j) + " ");
  }
  // Every kept line is printed twice, first with tags and 20 as the width argument, then without
  // tags and with 0.
  PrintLines(slots.data(), tags.data(), static_cast<int>(slots.size()), length, 20, out);
  PrintLines(slots.data(), nullptr, static_cast<int>(slots.size()), length, 0, out);
  FreeNbest(list);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitHmmFuzzing();
  model = ReadModelText(kModel);
  // Viterbi makes the -log tables once and keeps them in the model: made in a
  // run that then ended the process, they would be freed under the model.
  MakeLogProbs(model);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  GuardResult r = RunGuarded([&] {
    PutFile("in.fa", data, size);
    FILE *in = fopen("in.fa", "r");
    ResetSequenceReader();
    int counter = 0;
    // The reader is reset before the first record, so nothing kept from an earlier input carries
    // over.
    while (Sequence *seq = ReadNextSequence(in, model->alphabet->letters)) {
      // counter runs over the whole file, so a record's position picks its border and background.
      OneRecord(seq, counter++, stdout);
      FreeSequence(seq);
    }
    fclose(in);
  });
  // 100 for a bad record, 1 for a record too long to count.
  ExpectStatus(r, {100, 1}, "reading labelled FASTA");
  return 0;
}
