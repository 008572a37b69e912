// Speed of reading (parse and completion) and writing a large text model.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "model.h"
#include "model_logprobs.h"
#include "model_read.h"
#include "model_write.h"

namespace {

// 5000 order-2 states over ACGT with a generic block, patterns and null states.
std::string LargeModelFile() {
  std::string text = "header { alphabet ACGT; wildcards N; }\nbegin { trans S0 N0; }\n";
  text += "generic { order 2:1; letter ?A:0.3 C:0.2; }\n";
  unsigned seed = 1;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  char buf[96];
  for (int i = 0; i < 5000; ++i) {
    snprintf(buf, sizeof buf, "S%d { trans S%d:0.5 S%d:0.4 N%d; letter", i, (i + 1) % 5000, i, i % 100);
    text.append(buf);
    for (int k = 0; k < 20; ++k) {
      snprintf(buf, sizeof buf, " %c%c%c:0.%u", "ACGT"[next() % 4], "ACGT"[next() % 4], "ACGT"[next() % 4],
               next() % 1000);
      text.append(buf);
    }
    text.append("; }\n");
  }
  for (int i = 0; i < 100; ++i) {
    snprintf(buf, sizeof buf, "N%d { trans S%d; letter NULL; }\n", i, i * 50);
    text.append(buf);
  }
  const std::string path = "/tmp/bench_hmm_model_" + std::to_string(getpid()) + ".hmm";
  FILE *f = fopen(path.c_str(), "w");
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  return path;
}

const std::string &ModelPath() {
  static const std::string path = LargeModelFile();
  return path;
}

// One emitting state of order 9 over ACGT: a letter table of 5^10 (about 10^7)
// entries filled from four letters (bench/tools/gen_order9.py writes the same).
const std::string &Order9Path() {
  static const std::string path = [] {
    const std::string p = "/tmp/bench_hmm_model_o9_" + std::to_string(getpid()) + ".hmm";
    FILE *f = fopen(p.c_str(), "w");
    fputs(
        "header {\n\talphabet ACGT;\n}\nbegin {\n\ttrans s1: 1.0;\n}\n"
        "s1 {\n\ttrans s1: 0.99 begin: 0.01;\n\torder 9;\n\tlabel X;\n"
        "\tletter A: 0.3 C: 0.2 G: 0.2 T: 0.3;\n}\n",
        f);
    fclose(f);
    return p;
  }();
  return path;
}

// Reads a model with the success line on standard error silenced.
Model *ReadQuietly(const std::string &path = ModelPath()) {
  fflush(stderr);
  const int saved = dup(2);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 2);
  close(null);
  Model *m = ReadModel(path.c_str(), 1);
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  return m;
}

void FreeRead(Model *m) {
  Alphabet *a = m->alphabet;
  FreeModel(m);
  FreeAlphabet(a);
}

void BM_ReadModel(benchmark::State &state) {
  for (auto _ : state) FreeRead(ReadQuietly());
}
BENCHMARK(BM_ReadModel)->Unit(benchmark::kMillisecond);

// Reading the order-9 model, and its -log table as the decoders make it.
void BM_ReadOrder9Model(benchmark::State &state) {
  for (auto _ : state) {
    Model *m = ReadQuietly(Order9Path());
    if (state.range(0)) MakeLogProbs(m);
    FreeRead(m);
  }
  state.counters["entries/s"] =
      benchmark::Counter(static_cast<double>(LetterTableSize(4, 9)) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadOrder9Model)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WriteModel(benchmark::State &state) {
  Model *m = ReadQuietly();
  for (auto _ : state) PrintModel(m, "/dev/null");
  FreeRead(m);
}
BENCHMARK(BM_WriteModel)->Unit(benchmark::kMillisecond);

}  // namespace
