// Viterbi and N-best decoding over a model file and a FASTA file, one core:
// transition steps per CPU second (letters x transitions / seconds) and peak
// memory. On the shared workload (100 states, 400 transitions, 10,000 records
// of 500 letters) the Viterbi log-probability summed over all records is
// checked to its printed digits.
//
// usage: bench_hmm_viterbi MODEL FASTA [benchmark flags]
//   HMM_NBEST_RECORDS  records decoded by the N-best benchmark (default 100;
//                      N-best is far slower than Viterbi on this workload)
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model.h"
#include "model_read.h"
#include "nbest.h"
#include "sequence.h"
#include "viterbi.h"

namespace {

constexpr const char *kWorkloadViterbiSum = "-9881709.213864";

Model *g_model = nullptr;
std::vector<Sequence *> g_seqs;
long g_letters = 0;
int g_transitions = 0;  // transitions of the states after begin
bool g_workload = false;

double PeakMB() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss / 1024.0;
}

void ViterbiAll(benchmark::State &state) {
  double sum = 0;
  for (auto _ : state) {
    sum = 0;
    for (Sequence *s : g_seqs) sum += -ViterbiDecode(g_model, s, 0, 0);
  }
  char buf[64];
  snprintf(buf, sizeof buf, "%f", sum);
  state.counters["steps/s"] =
      benchmark::Counter(static_cast<double>(g_letters) * g_transitions, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_MB"] = PeakMB();
  state.SetLabel(std::string("log-probability sum ") + buf);
  if (g_workload && std::string(buf) != kWorkloadViterbiSum)
    state.SkipWithError((std::string("Viterbi sum ") + buf + ", expected " + kWorkloadViterbiSum).c_str());
}

void NbestSome(benchmark::State &state) {
  const size_t records = std::min<size_t>(static_cast<size_t>(state.range(0)), g_seqs.size());
  const int keep = static_cast<int>(state.range(1));
  long letters = 0;
  for (size_t k = 0; k < records; ++k) letters += g_seqs[k]->length;
  double best_sum = 0;
  long hyps = 0;
  for (auto _ : state) {
    best_sum = 0;
    hyps = 0;
    for (size_t k = 0; k < records; ++k) {
      Hypothesis *list = NbestDecode(g_model, g_seqs[k], keep, 0);
      if (list) best_sum += -list->score;
      for (Hypothesis *h = list; h; h = h->next) ++hyps;
      FreeNbest(list);
    }
  }
  char buf[64];
  snprintf(buf, sizeof buf, "%f", best_sum);
  state.counters["steps/s"] =
      benchmark::Counter(static_cast<double>(letters) * g_transitions, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_MB"] = PeakMB();
  state.counters["final_hyps"] = static_cast<double>(hyps) / static_cast<double>(records ? records : 1);
  state.SetLabel(std::to_string(records) + " records, best log-probability sum " + buf);
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 3) {
    fprintf(stderr, "usage: %s MODEL FASTA [benchmark flags]\n", argv[0]);
    return 1;
  }
  g_model = ReadModel(argv[1], 1);
  FILE *in = fopen(argv[2], "r");
  if (!in) {
    fprintf(stderr, "cannot open %s\n", argv[2]);
    return 1;
  }
  while (Sequence *s = ReadNextSequence(in, g_model->alphabet->letters)) {
    g_letters += s->length;
    g_seqs.push_back(s);
  }
  fclose(in);
  for (int i = 1; i < g_model->nstates; ++i) g_transitions += g_model->state[i]->ntrans;
  g_workload = g_model->nstates == 101 && g_transitions == 400 && g_seqs.size() == 10000 && g_letters == 5000000;

  const char *env = getenv("HMM_NBEST_RECORDS");
  const long nbest_records = env ? atol(env) : 100;
  benchmark::RegisterBenchmark("Viterbi/all_records", ViterbiAll)->Iterations(1)->Unit(benchmark::kSecond);
  benchmark::RegisterBenchmark("Nbest", NbestSome)
      ->Args({nbest_records, 10})
      ->ArgNames({"records", "NBEST"})
      ->Iterations(1)
      ->Unit(benchmark::kSecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (Sequence *s : g_seqs) FreeSequence(s);
  return 0;
}
