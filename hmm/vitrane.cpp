// vitrane: decodes labelled FASTA records with a hidden Markov model and prints,
// per record, its identity, statistics, scores, posterior label tables and the
// posterior, one-state, Viterbi and N-best predictions in tagged blocks.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "annotation.h"
#include "backward.h"
#include "decoder_output.h"
#include "fbwork.h"
#include "forward.h"
#include "model.h"
#include "model_read.h"
#include "model_write.h"
#include "nbest.h"
#include "options.h"
#include "sequence.h"
#include "utils.h"
#include "viterbi.h"
#include "vitrane_options.h"

namespace {

constexpr const char* kVersion = "1.1g";
constexpr double kBitsPerNat = 1.4426950408889634;  // 1/ln 2, multiplied as written
constexpr long long kCheckpointAbove = 16LL << 20;  // bytes of forward columns per record

// The labels a decoder left in the record, copied for the record's block line.
char* KeepLabels(std::string& store, const Sequence* seq) {
  store.assign(seq->predicted, static_cast<size_t>(seq->length));
  return store.data();
}

// The annotation letter of the path state at each position.
char* Annotate(std::vector<char>& line, const Sequence* seq, const char* annotation, int nstates) {
  for (int t = 0; t < seq->length; ++t) {
    int s = seq->path[t];
    line[t] = s >= 0 && s < nstates ? annotation[s] : 0;
  }
  line[seq->length] = 0;
  return line.data();
}

// The models and their alphabets: the main model's alphabet is its own, and
// the null model was read with a copy of it.
void FreeModels(Model* model, Model* nullModel) {
  if (nullModel) {
    Alphabet* a = nullModel->alphabet;
    FreeModel(nullModel);
    FreeAlphabet(a);
  }
  Alphabet* a = model->alphabet;
  FreeModel(model);
  FreeAlphabet(a);
}

FILE* OpenRecordFile(const std::string& name) {
  printf("%%parsefile %s\n", name.c_str());
  FILE* f = CreateRecordFile(name);
  if (!f) FatalMessage("Couldn't open %s", name.c_str());
  return f;
}

// Everything the records of one run share: settings, models, workspaces and
// the buffers that grow with the longest record. Owns none of the models.
struct RecordRun {
  VitraneOptions& o;
  Model* model;
  Model* nullModel;
  FBWork* work;
  FBWork* nullWork;
  PostStates* post;
  const char* annotation;
  std::vector<std::string>& tags;
  // The block lines of a record. The fixed slots are made before the first
  // record; an N-best slot (with its tag) when a record first has that many
  // hypotheses, so a long -N costs nothing until hypotheses fill it.
  std::vector<char*> slots;
  std::vector<std::string> copies;  // each decoder's own copy of its labels
  // Grow with the longest record; never empty, so a pointer into them is never null.
  std::vector<char> letterLine{0}, oneLine{0}, viterbiLine{0};
  int longest = 0;
  // The output of a record goes out at its end when a pass of it may write on
  // standard error, so that the two streams keep their order; otherwise it
  // goes out in large blocks.
  bool flushEachRecord = true;
};

// The lines of one decoder's labelling: its statistics under `name`, its
// segments after `predHead` (e.g. "%pred Viterbi: "; "Onestate:" has no blank
// after it) and its slot of the block, which holds its labels or, with
// PrintStates, the annotation of its path when `stateLine` is given.
void DecoderLines(RecordRun& r, Sequence* seq, size_t j, const char* name, const char* predHead,
                  std::vector<char>* stateLine, FILE* out) {
  const VitraneOptions& o = r.o;
  if (o.PrintStat) PrintLabelStat(seq, name, r.model->labels, out);
  if (o.PrintPred) {
    if (o.PrintNumbers) {
      fputs(predHead, out);
      PrintLabelSegments(seq->predicted, seq->length, ", ", out);
    }
    r.slots[j] = KeepLabels(r.copies[j], seq);
  } else if (o.PrintStates && stateLine) {
    r.slots[j] = Annotate(*stateLine, seq, r.annotation, r.model->nstates);
  }
}

// Decodes one record and prints (or writes into its own files) all its lines.
// `number` counts records from 1.
void DecodeRecord(RecordRun& r, Sequence* seq, int number) {
  VitraneOptions& o = r.o;
  Model* model = r.model;
  const char* letters = model->alphabet->letters;
  const int K = model->alphabet->K;
  const int length = seq->length;
  if (seq->labels) {
    if (o.zero2zero) ReplaceChar(seq->labels, length, '0', 0);
    for (char c : o.NullLab) ReplaceChar(seq->labels, length, c, 0);
    if (o.ZeroBorder > 0) free(ZeroBorderLabels(seq, o.ZeroBorder));
  }

  FILE* out = stdout;
  std::string recordName;
  if (!o.parsefile.empty()) {
    recordName = RecordFileName(o.workdir, seq->id, number, o.parsefile);
    out = OpenRecordFile(recordName);
  }

  if (o.PrintID) {
    fputc('>', out);
    if (seq->id) fputs(seq->id, out);
    if (seq->description) {
      fputc(' ', out);
      fputs(seq->description, out);
    }
    fputc('\n', out);
  }
  if (o.PrintStat) {
    std::vector<int> counts(static_cast<size_t>(K), 0);
    for (int t = 0; t < length; ++t)
      if (seq->codes[t] < K) ++counts[seq->codes[t]];
    fprintf(out, "%%len %d\n%%lett", length);
    for (int k = 0; k < K; ++k) fprintf(out, " %c:%d", letters[k], counts[static_cast<size_t>(k)]);
    fputs("\n", out);
  }
  if (o.PrintLab && o.PrintNumbers) {
    fputs("%labels: ", out);
    if (seq->labels)
      PrintLabelSegments(seq->labels, length, ", ", out);
    else
      fputs("\n", out);
  }
  if (length > r.longest) {
    r.longest = length;
    if (o.PrintSeq) r.letterLine.assign(static_cast<size_t>(length) + 1, 0);
    if (o.PrintStates && o.onestate) r.oneLine.assign(static_cast<size_t>(length) + 1, 0);
    if (o.PrintStates && o.viterbi) r.viterbiLine.assign(static_cast<size_t>(length) + 1, 0);
  }

  if (o.PostLabProb) {
    FILE* tableOut = stdout;
    bool ownFile = false;
    if (!o.plpfile.empty()) {
      std::string name = RecordFileName(o.workdir, seq->id, number, o.plpfile);
      printf("%%plpfile %s\n", name.c_str());
      if (name == recordName) {
        tableOut = out;  // the same file: append to it rather than truncate it
      } else {
        tableOut = CreateRecordFile(name);
        if (!tableOut) FatalMessage("Couldn't open %s", name.c_str());
        ownFile = true;
      }
    }
    fprintf(tableOut, "# %s\n", seq->id ? seq->id : "");
    ForwardScore(model, seq, r.work, 0, 0);
    PrintPostLabProb(model, seq, r.work, tableOut);
    if (ownFile)
      fclose(tableOut);
    else
      fflush(tableOut);
  }

  double background = 0;
  if (o.PrintScore) {
    background = r.nullModel ? ForwardScore(r.nullModel, seq, r.nullWork, 0, 0)
                             : BackgroundScore(seq, o.background.empty() ? nullptr : o.background.data(), K);
    if (o.bits) background *= kBitsPerNat;
    PrintScoreLine("BG", length, out, background);
  }

  std::fill(r.slots.begin(), r.slots.end(), nullptr);  // no pointer survives its record
  size_t j = 0;
  if (o.PrintSeq) r.slots[j++] = SeqToLetters(seq, letters, r.letterLine.data());
  if (o.PrintLab && !o.PrintNumbers) r.slots[j++] = seq->labels;

  if (o.PrintScore || o.posterior || o.onestate || r.post) {
    if (r.post) NewPostStates(length, r.post->n, r.post);
    double score = Forward(model, seq, r.work, 0, 0, r.post);
    if (o.bits) score *= kBitsPerNat;
    if (o.PrintScore) PrintScoreLine("FW", length, out, score);
  }

  bool posteriorRan = false;
  if (o.posterior) {
    if (o.PrintPred) {
      PosteriorDecode(model, seq, r.work);
      posteriorRan = true;
      DecoderLines(r, seq, j, "Posterior", "%pred Posterior: ", nullptr, out);
    }
    ++j;
  }

  if (o.onestate) {
    if (posteriorRan) ForwardScore(model, seq, r.work, 0, 0);
    OneStateDecode(model, seq, r.work);
    PathToLabels(model, seq);
    DecoderLines(r, seq, j, "Onestate", "%pred Onestate:", &r.oneLine, out);
    ++j;
  }

  if (o.viterbi) {
    double cost = ViterbiDecode(model, seq, 0, 0);
    if (o.bits) cost *= kBitsPerNat;
    PathToLabels(model, seq);
    if (o.PrintScore) PrintScoreLine("Viterbi", length, out, cost);
    DecoderLines(r, seq, j, "Viterbi", "%pred Viterbi: ", &r.viterbiLine, out);
    ++j;
  }

  Hypothesis* list = nullptr;
  if (o.N > 0) {
    list = NbestDecode(model, seq, o.NBEST, o.labels);
    NbestLabels(list, seq, o.N);
    if (r.post) RealBackward(model, seq, r.work, 0, 0, r.post);
    Hypothesis* h = list;
    for (int k = 0; k < o.N && h; ++k, h = h->next) {
      if (j == r.slots.size()) {
        r.slots.push_back(nullptr);
        r.tags.push_back(NbestLineTag(k));
      }
      char nb[32], lo[32];
      snprintf(nb, sizeof nb, "NB(%d)", k);
      snprintf(lo, sizeof lo, "LO(%d)", k);
      if (o.PrintScore) {
        if (o.bits) h->score *= kBitsPerNat;
        PrintScoreLine(nb, length, out, h->score);
        PrintScoreLine(lo, length, out, background - h->score);
      }
      if (o.PrintStat) PrintLabelStat(seq, nb, model->labels, out, h->pos_labels);
      if (o.PrintPred) {
        if (o.PrintNumbers) {
          fprintf(out, "%%pred NB(%d): ", k);
          PrintNbestSegments(h, seq, ", ", out);
        }
        r.slots[j] = h->pos_labels;
      }
      ++j;
    }
  }

  if (j > 0) {
    PrintLines(r.slots.data(), o.PrintTag ? r.tags.data() : nullptr, static_cast<int>(j), length, o.breakl, out);
    if (o.breakl != 0) fputs("\n", out);
  }

  FreeNbest(list);
  if (r.flushEachRecord) fflush(stdout);
  if (out != stdout && fclose(out) != 0) FatalMessage("Couldn't write %s", recordName.c_str());
}

// Output in blocks of this size when it does not go to a terminal.
char stdoutBuffer[1 << 16];
// Input of records in blocks of this size.
char inputBuffer[1 << 16];

}  // namespace

static int Run(int argc, char** argv) {
  fprintf(stderr, "vitrane %s\n", kVersion);
  time_t now = time(nullptr);
  fprintf(stderr, "%s\n", ctime(&now));

  VitraneOptions o;
  std::vector<CLoption> table = VitraneOptionTable(o);
  CLparse(argc, argv, table.data());
  if (!o.optionfile.empty()) {
    std::string optionfile = o.optionfile;  // an optionfile named inside it is not followed
    CLfile(table.data(), optionfile.c_str());
    CLparse(argc, argv, table.data());
  }
  if (o.printusage) {
    CLusage(stderr, table.data());
    return 1;
  }
  if (o.modelfile.empty()) FatalError("No modelfile given");

  std::vector<std::string> tags = FixedLineTags(o);
  CheckVitraneSettings(o);

  Model* model = ReadModel(o.modelfile.c_str(), o.normalize);
  const Alphabet* alphabet = model->alphabet;
  int K = alphabet->K;
  if (!o.background.empty() && static_cast<int>(o.background.size()) < K)
    FatalErrorFormat("background has %zu values, the alphabet %d letters", o.background.size(), K);

  Model* nullModel = nullptr;
  if (!o.nullmodel.empty()) nullModel = ReadModelAlph(o.nullmodel.c_str(), o.normalize, model->alphabet);
  if (o.printnull) {
    PrintModel(nullModel, nullptr);
    FreeModels(model, nullModel);
    return 0;
  }

  char* annotation = nullptr;
  if (o.PrintStates) {
    annotation = o.statefile.empty() ? DefaultAnnotation(model) : ReadAnnotation(model, o.statefile.c_str());
    if (!annotation) FatalError("Can't make annotation");
  }

  int labelled = 0;
  for (int i = 0; i < model->nstates; ++i)
    if (model->state[i] && model->state[i]->label) ++labelled;

  FBWork* work = nullptr;
  FBWork* nullWork = nullptr;
  bool keep = o.PostLabProb || o.posterior || o.onestate;
  if (keep || o.PrintScore) {
    // No count arrays: the program prints no counts, and leaving them out
    // spares the backward pass its count updates without changing a digit.
    work = NewFBWork();
    if (!keep) work->keep_columns = 0;
    // Long records keep checkpoints rather than every column, and the
    // table, posterior and one-state decoding share one backward pass.
    work->checkpoint_above = kCheckpointAbove;
    work->reuse_posterior = 1;
    // The model stays as read for the whole run: its flat view is built once.
    work->fixed_model = 1;
    if (nullModel) {
      nullWork = NewFBWork();
      nullWork->keep_columns = 0;
      nullWork->fixed_model = 1;
    }
  } else if (!o.PosteriorStates.empty()) {
    // The passes for the chosen states need a workspace; without the switches
    // above it keeps no columns, so the backward pass adds no counts.
    work = NewFBWork();
    work->keep_columns = 0;
  }

  if (labelled == 0) o.PrintStat = 0;
  if (labelled == 0 && (o.posterior || o.PostLabProb))
    FatalError("Model contains no labels. Post. decoding impossible");
  if (labelled == 0 && o.N > 0) FatalError("Model contains no labels. N-best decoding impossible");
  if (labelled == 0 && o.onestate && o.PrintPred)
    FatalError("Model has no labels. Onestate cannot be used with PrintPred");
  if (labelled == 0 && o.viterbi && o.PrintPred)
    FatalError("Model has no labels. Viterbi cannot be used with PrintPred");
  if (o.PrintStates && o.PrintPred) FatalError("PrintStates cannot be used with PrintPred");
  if (o.PrintStates && (o.posterior || o.N > 0))
    FatalError("PrintStates can only be used with one state decoding or VIterbi");

  if (o.N > 0 && o.NBEST == 0) o.NBEST = o.N;

  PostStates* post = nullptr;
  if (!o.PosteriorStates.empty()) {
    int count = 0;
    int* numbers = names2numbers(model, o.PosteriorStates.c_str(), &count);
    post = NewPostStates(1, count, nullptr);
    free(post->states);
    post->states = numbers;
  }

  FILE* in = o.obsfile.empty() ? stdin : OpenRead(o.obsfile.c_str());
  setvbuf(in, inputBuffer, _IOFBF, sizeof inputBuffer);

  RecordRun run{o, model, nullModel, work, nullWork, post, annotation, tags, {}, {}};
  run.slots.assign(tags.size(), nullptr);
  run.copies.resize(tags.size());
  // Only the backward passes and the per-record files write on standard error
  // inside a record (the reader flushes before its own messages).
  run.flushEachRecord =
      o.posterior || o.onestate || o.PostLabProb || o.N > 0 || post || !o.parsefile.empty() || !o.plpfile.empty();
  int counter = 0;
  while (Sequence* seq = ReadNextSequence(in, alphabet->letters)) {
    DecodeRecord(run, seq, counter + 1);
    FreeSequence(seq);
    ++counter;
  }

  if (in != stdin) fclose(in);
  free(annotation);
  if (post) FreePostStates(post);
  FreeFBWork(work);
  FreeFBWork(nullWork);
  FreeModels(model, nullModel);
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "Error: writing the output failed\n");
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  // Containers allocate through operator new: running out of memory there
  // ends the run as the allocation helpers do, never as an uncaught exception.
  std::set_new_handler(OutOfMemory);
  // Nothing has been written yet; a terminal keeps its line buffering.
  if (!isatty(fileno(stdout))) setvbuf(stdout, stdoutBuffer, _IOFBF, sizeof stdoutBuffer);
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  } catch (const std::length_error&) {  // a size beyond what can ever be allocated
    OutOfMemory();
  }
}
