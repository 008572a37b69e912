// Training epochs of ORMISK's network: 3000 examples, 20 inputs, 10 hidden cells,
// 1 output, shuffled order, changes applied at once.
#include "network.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

ormisk::RunState make_run(int32_t epoch_update) {
  ormisk::RunState s;
  ormisk::Params& p = s.p;
  p.NIN = 20;
  p.NH1 = 10;
  p.NOUT = 1;
  p.LEARNC = 3000;
  p.SYNFAC = 0.1f;
  p.CUTOFF = 10.0f;
  p.ETA = 0.05f;
  p.IRPEAT = 1;
  p.EPOCH_UPDATE = epoch_update;
  p.RANDOMIZE = 1;
  ormisk::allocate_examples(s);
  ormisk::NETSET(s);
  ormisk::random_weights(s, false);
  ormisk::fill_tables(s);
  // Smooth synthetic examples: a target that depends on a few inputs.
  for (int32_t ex = 1; ex <= p.LEARNC; ++ex) {
    float* in = s.exin(ex);
    for (int32_t i = 0; i < p.NIN; ++i) in[i] = static_cast<float>(std::sin(0.37 * ex + 1.3 * i));
    // Since tanh lies in (-1, 1), every target stays between 0.1 and 0.9, depending only on inputs
    // 0, 3 and 7.
    s.extgt(ex)[0] = static_cast<float>(0.5 + 0.4 * std::tanh(in[0] - in[3] + 0.5 * in[7]));
  }
  // Runs after all 3000 examples are filled and before ILEARN starts at 1.
  ormisk::RANSEQ(s, -1);
  s.ILEARN = 1;
  return s;
}

void run_epochs(benchmark::State& state, int32_t epoch_update) {
  ormisk::RunState s = make_run(epoch_update);
  for (auto _ : state) {
    // Each benchmark iteration is one TRAIN call over the examples, and ILEARN counts up once per
    // call.
    ormisk::TRAIN(s, s.p.RANDOMIZE);
    ++s.ILEARN;
    benchmark::DoNotOptimize(s.SYNAPS.data());
  }
  // One item is one epoch, so items_per_second reads as epochs per second.
  state.SetItemsProcessed(state.iterations());  // epochs
}

// The two variants differ only in EPOCH_UPDATE, -1 here and 1 in the accumulated one.
void BM_TrainEpochImmediate(benchmark::State& state) { run_epochs(state, -1); }
void BM_TrainEpochAccumulated(benchmark::State& state) { run_epochs(state, 1); }

}  // namespace

BENCHMARK(BM_TrainEpochImmediate)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrainEpochAccumulated)->Iterations(100)->Unit(benchmark::kMillisecond);
