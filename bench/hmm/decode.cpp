// vitrane's forward pass and forward + backward + posterior decoding on the
// shared workload. Reports transition-steps per second (letters x transitions
// of the emitting states / seconds) and the peak memory of the process, and
// checks the forward log-likelihood summed over all records.
// Environment: HMM_DECODE_DATA_DIR (data folder), HMM_BENCH_GENERATORS
// (folder of gen_hmm.py and gen_seq.py), HMM_DECODE_NO_COUNTS.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backward.h"
#include "estimate.h"
#include "fbwork.h"
#include "forward.h"
#include "model_read.h"
#include "sequence.h"

namespace {

constexpr const char *kForwardSum = "-6922605.756346";

struct Workload {
  Model *model = nullptr;
  std::vector<Sequence *> seqs;
  double letters = 0;
  double transitions = 0;
};

bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

void Run(const std::string &cmd) {
  if (std::system(cmd.c_str()) != 0) {
    fprintf(stderr, "bench_hmm_decode_passes: failed: %s\n", cmd.c_str());
    exit(2);
  }
}

Workload &Load() {
  static Workload w = [] {
    Workload w;
    const char *env_dir = getenv("HMM_DECODE_DATA_DIR");
    const std::string dir = env_dir ? env_dir : HMM_DECODE_DATA;
    const char *env_gen = getenv("HMM_BENCH_GENERATORS");
    const std::string gen = env_gen ? env_gen : HMM_DECODE_GENERATORS;
    mkdir(dir.c_str(), 0777);
    if (!Exists(dir + "/hmm.model"))
      Run("python3 '" + gen + "/gen_hmm.py' --states 100 --trans-per-state 4 --seed 1 --out '" + dir + "/hmm'");
    if (!Exists(dir + "/seqs.fa"))
      Run("python3 '" + gen + "/gen_seq.py' --model '" + dir + "/hmm.model' --n 10000 --len 500 --seed 2 --out '" +
          dir + "/seqs.fa'");
    w.model = ReadModel((dir + "/hmm.model").c_str(), 1);
    for (int i = 1; i < w.model->nstates; ++i) w.transitions += w.model->state[i]->ntrans;
    FILE *f = fopen((dir + "/seqs.fa").c_str(), "r");
    if (!f) {
      perror("seqs.fa");
      exit(2);
    }
    ResetSequenceReader();
    while (Sequence *s = ReadNextSequence(f, w.model->alphabet->letters)) {
      w.letters += s->length;
      w.seqs.push_back(s);
    }
    fclose(f);
    // As the decoder does before posterior decoding: zeroed count arrays, so
    // the backward pass adds expected counts. HMM_DECODE_NO_COUNTS=1 leaves
    // them out (a caller that never reads counts).
    if (!getenv("HMM_DECODE_NO_COUNTS")) ZeroCounts(w.model, 0, 0.0);
    return w;
  }();
  return w;
}

void Report(benchmark::State &state, const Workload &w) {
  state.counters["steps/s"] =
      benchmark::Counter(w.letters * w.transitions, benchmark::Counter::kIsIterationInvariantRate);
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void CheckSum(benchmark::State &state, double sum) {
  char buf[64];
  snprintf(buf, sizeof buf, "%.6f", -sum);
  if (std::strcmp(buf, kForwardSum) != 0) {
    static std::string msg;
    msg = std::string("forward log-likelihood sum ") + buf + ", expected " + kForwardSum;
    state.SkipWithError(msg.c_str());
  }
}

// The FW score as the decoder computes it: two reused columns. Argument:
// 1 with the vector steps, 0 with the plain loops.
void BM_Forward(benchmark::State &state) {
  Workload &w = Load();
  SetDecodeVectors(state.range(0) != 0);
  FBWork *ws = NewFBWork();
  ws->keep_columns = 0;
  for (auto _ : state) {
    double sum = 0;
    for (Sequence *s : w.seqs) sum += ForwardScore(w.model, s, ws, 0, 0);
    CheckSum(state, sum);
  }
  Report(state, w);
  FreeFBWork(ws);
}

// Forward with kept columns, backward with counting and posterior products,
// then posterior label decoding: the decoder's -posterior path.
void BM_ForwardBackwardPosterior(benchmark::State &state) {
  Workload &w = Load();
  SetDecodeVectors(state.range(0) != 0);
  FBWork *ws = NewFBWork();
  for (auto _ : state) {
    double sum = 0;
    for (Sequence *s : w.seqs) {
      sum += ForwardScore(w.model, s, ws, 0, 0);
      PosteriorDecode(w.model, s, ws);
    }
    CheckSum(state, sum);
  }
  Report(state, w);
  FreeFBWork(ws);
}

BENCHMARK(BM_Forward)->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(0)->Arg(1);
BENCHMARK(BM_ForwardBackwardPosterior)->Unit(benchmark::kMillisecond)->Iterations(2)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
