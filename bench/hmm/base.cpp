// Speed of the model-file scanner over a large generated model, and of
// context indexing along a sequence.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model.h"
#include "model_scan.h"
#include "sequence.h"

namespace {

// Builds the scanner's input in memory: a header, a begin block and 5000 states, each with two
// transitions, order 2 and 20 three-letter entries, so the text is the same on every run.
std::string LargeModel() {
  std::string text = "header { alphabet ACGT; }\nbegin { trans S0; }\n";
  unsigned seed = 1;
  // A linear congruential step with a fixed seed of 1, returning the upper bits, so every call of
  // LargeModel yields identical text.
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  char buf[64];
  for (int i = 0; i < 5000; ++i) {
    // State i moves to i+1, and the last wraps to S0 (i = 4999 gives "trans S0:0.5 S4999:0.5");
    // the longest such line still fits the 64-byte buffer.
    snprintf(buf, sizeof buf, "S%d { trans S%d:0.5 S%d:0.5; order 2; letter", i, (i + 1) % 5000, i);
    text.append(buf);
    for (int k = 0; k < 20; ++k) {
      snprintf(buf, sizeof buf, " %c%c%c:0.%u", "ACGT"[next() % 4], "ACGT"[next() % 4], "ACGT"[next() % 4],
               next() % 1000);
      text.append(buf);
    }
    text.append("; }\n");
  }
  return text;
}

void BM_ScanModel(benchmark::State &state) {
  const std::string text = LargeModel();
  long tokens = 0;
  for (auto _ : state) {
    // Each iteration opens a fresh read-only stream over the same string, so no file I/O is timed
    // and the scanner always starts at byte 0.
    FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    // ScanStart must come before ScanToken and ScanFinish before fclose; the loop counts tokens
    // until ScanToken returns zero or less.
    ScanStart(f, "bench");
    while (ScanToken() > 0) ++tokens;
    ScanFinish();
    fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  // The token total over all iterations becomes a per-second rate through kIsRate.
  state.counters["tokens"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScanModel)->Unit(benchmark::kMillisecond);

void BM_ContextIndex(benchmark::State &state) {
  const int order = static_cast<int>(state.range(0));
  std::vector<char> seq(100000);
  // Yields codes 0 to 4; for example i = 3 gives (21 + 1) % 5 = 2.
  for (size_t i = 0; i < seq.size(); ++i) seq[i] = static_cast<char>((i * 7 + i / 3) % 5);  // 4 = wildcard
  long sum = 0;
  for (auto _ : state) {
    // Summing one entry of each result keeps the calls from being optimized away; the three Args
    // below run orders 0, 2 and 5.
    for (size_t p = 0; p < seq.size(); ++p) sum += ContextIndex(seq.data() + p, static_cast<int>(p), 4, order)[order];
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(seq.size()));
}
BENCHMARK(BM_ContextIndex)->Arg(0)->Arg(2)->Arg(5);

}  // namespace

namespace {

// The labelled FASTA reader over 10,000 records of 500 letters in lines of 60,
// as the shared workload has them; bytes per second of FASTA.
void BM_ReadRecords(benchmark::State &state) {
  std::string text;
  unsigned seed = 3;
  for (int r = 0; r < 10000; ++r) {
    text += ">seq" + std::to_string(r + 1) + "\n";
    for (int i = 0; i < 500; ++i) {
      seed = seed * 1103515245u + 12345u;
      text += "ACGT"[(seed >> 16) % 4];
      // 500 letters make eight full lines of 60 plus one of 20, and each record ends with a
      // newline.
      if (i % 60 == 59 || i == 499) text += '\n';
    }
  }
  FILE *f = tmpfile();
  fwrite(text.data(), 1, text.size(), f);
  long letters = 0;
  for (auto _ : state) {
    rewind(f);
    // Rewinding and resetting the reader before each pass makes every iteration read all 10,000
    // records from the start.
    ResetSequenceReader();
    while (Sequence *s = ReadNextSequence(f, "ACGT")) {
      letters += s->length;
      FreeSequence(s);
    }
  }
  fclose(f);
  benchmark::DoNotOptimize(letters);
  state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond);

}  // namespace
