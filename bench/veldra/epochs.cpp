// Training epochs and test passes of VELDRA on 100,000 generated windows: 500
// protein-like sequences of 200 letters over 21 letters, in segments of three
// categories (H, E, L) whose letter preferences differ. Network: 21 letters x
// 13-letter window (OFFNUM 0, ONNUM 1), 10 hidden cells, 3 outputs; BACKPROP
// LIMIT 0, so every presentation back-propagates. Each epoch benchmark runs 10
// epochs an iteration; items are windows presented (or evaluated), so
// items_per_second is windows per second. The Plain variants run the reference
// loops for the ratio.
//
// libf2c's entry calls MAIN__, which runs the benchmarks; the test passes'
// report goes to /dev/null.
#include "core/coding.h"
#include "core/network.h"
#include "core/training.h"
#include "io/routines.h"
#include "netshared/f2c_io.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

extern "C" {
extern int xargc;
extern char** xargv;
}

namespace {

using namespace veldra;

constexpr int32_t kSequences = 500, kLength = 200, kEpochs = 10;
const std::string kLetters = "ACDEFGHIKLMNPQRSTVWYX";

std::unique_ptr<RunState> make_run(int32_t ieup, bool plain) {
  auto s = std::make_unique<RunState>(kLimitsDefault);
  Params& p = s->p;
  p.NIALPH = 21;
  p.NOALPH = 3;
  std::memcpy(&p.LETIN[1], kLetters.data(), 21);
  std::memcpy(&p.LETOUT[1], "HEL", 3);
  p.NWSIZE = 13;
  p.N2HID = 10;
  p.NLAYER = 3;
  p.MODE = 1;
  p.NORMAL = 1;
  p.IFULL = -1;
  p.SATMIN = 0.0f;
  p.SATMAX = 1.0f;
  p.OFFNUM = 0.0f;
  p.ONNUM = 1.0f;
  p.SYNFAC = 0.1f;
  p.SYNAPS_SEED = 1;
  p.CUTOFF = 10.0f;
  p.ETA = 0.05f;
  p.IRPEAT[1] = p.IRPEAT[2] = p.IRPEAT[3] = 1;
  p.BACKPROP_LIMIT = 0.0f;
  p.RANDOMIZE = 1;
  p.IEUP = ieup;
  p.MEVAL = 1;
  p.LEARNC = kSequences;
  p.TESTC = 0;
  p.CORRELATION_COEFFICIENTS = 1;

  // Segments of 3 to 14 letters; each category favours its own third of the alphabet.
  std::mt19937 gen(5);
  int32_t start = 0;
  for (int32_t i = 1; i <= kSequences; ++i) {
    s->LCODES[i] = kLength;
    s->SEQSTART[i] = start;
    std::string name = "SEQ" + std::to_string(i);
    name.resize(kNameLength, ' ');
    std::memcpy(s->SEQNAM[i].data(), name.data(), kNameLength);
    int32_t left = 0, category = 0;
    for (int32_t q = 1; q <= kLength; ++q) {
      if (left == 0) {
        category = static_cast<int32_t>(gen() % 3);
        left = 3 + static_cast<int32_t>(gen() % 12);
      }
      --left;
      const bool favoured = gen() % 10 < 6;
      const int32_t letter =
          favoured ? category * 7 + static_cast<int32_t>(gen() % 7) : static_cast<int32_t>(gen() % 20);
      s->seqin(i, q) = static_cast<unsigned char>(kLetters[letter]);
      s->seqout(i, q) = static_cast<unsigned char>("HEL"[category]);
    }
    start += kLength;
  }
  s->NETS = 1;
  s->NFEED = 10;
  s->NSYN = 274 * 10 + 11 * 3;
  s->NTCELL = 273 + 10 + 3;
  if (NETSET(*s)) std::abort();
  RANSYN(*s);
  fill_sigmoid(*s);
  CATCNT(*s, p.LEARNC, p.TESTC);
  CATSUM(*s, p.LEARNC, p.TESTC);
  s->plain_arithmetic = plain;
  return s;
}

void epochs(benchmark::State& state, int32_t ieup, bool plain) {
  auto s = make_run(ieup, plain);
  int64_t windows = 0;
  for (auto _ : state) {
    for (int32_t e = 0; e < kEpochs; ++e) {
      int32_t iseq = 0;
      TRAIN(*s, iseq, s->p.RANDOMIZE);
      ++s->ILEARN;
      windows += s->NWIN;
    }
    benchmark::DoNotOptimize(s->SYNAPS.data());
  }
  state.SetItemsProcessed(windows);
}

void pass(benchmark::State& state, bool plain) {
  auto s = make_run(-1, plain);
  int32_t iseq = 0;
  TRAIN(*s, iseq, 1);  // trained weights, not the initial ones
  s->ILEARN = 1;
  int64_t windows = 0;
  for (auto _ : state) {
    float hit = 0, dm_hit = 0;
    TEST(*s, 1, 0, hit, dm_hit);
    windows += static_cast<int64_t>(kSequences) * kLength;
    benchmark::DoNotOptimize(hit);
  }
  state.SetItemsProcessed(windows);
}

void BM_TrainAtOnce(benchmark::State& state) { epochs(state, -1, false); }
void BM_TrainPerWindow(benchmark::State& state) { epochs(state, 1, false); }
void BM_TestPass(benchmark::State& state) { pass(state, false); }
void BM_TrainAtOncePlain(benchmark::State& state) { epochs(state, -1, true); }
void BM_TrainPerWindowPlain(benchmark::State& state) { epochs(state, 1, true); }
void BM_TestPassPlain(benchmark::State& state) { pass(state, true); }

BENCHMARK(BM_TrainAtOnce)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TrainPerWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TestPass)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TrainAtOncePlain)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TrainPerWindowPlain)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TestPassPlain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

extern "C" int MAIN__(void) {
  // The test passes' report lines would bury the benchmark's own table.
  f2c::open(f2c::kStdout, "/dev/null", 9, f2c::FileStatus::OLD);
  benchmark::Initialize(&xargc, xargv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
