// Speed of reading (parse and completion) and writing a large text model.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "model.h"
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

// Reads the model with the success line on standard error silenced.
Model *ReadQuietly() {
  fflush(stderr);
  const int saved = dup(2);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 2);
  close(null);
  Model *m = ReadModel(ModelPath().c_str(), 1);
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

void BM_WriteModel(benchmark::State &state) {
  Model *m = ReadQuietly();
  for (auto _ : state) PrintModel(m, "/dev/null");
  FreeRead(m);
}
BENCHMARK(BM_WriteModel)->Unit(benchmark::kMillisecond);

}  // namespace
