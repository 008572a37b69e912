// Throughput of the tessel library over a generated 200 MB protein FASTA file:
//   TesselRead          entries read one by one (MB/s of file);
//   TesselWindows       the same reading plus a window of 15 slid along every entry with its
//                       entropy kept up to date (MB/s of sequence letters);
//   TesselWindowsOnly/W the windows alone (shift, state list, entropy) over entries already
//                       in memory, window length W (MB/s of letters);
//   TesselWindowsMany/W the same windows in one shiftwinn call per entry, which stores every
//                       window's entropy in an array that the caller then reads (MB/s of
//                       letters);
//   PlainWindows/W      the yardstick for both: a plain C loop over the same entries in memory
//                       keeping a window's letter counts and entropy up to date by
//                       differences (not the library's exact values, nor its state list);
//   GetcParse           a plain getc loop that only splits the file into headers and letters,
//   GetcWindows         the same loop keeping a window of 15 letters, its histogram and its
//                       entropy by differences:
//                       both for comparing with this machine as it runs.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../../tessel/src/test_hooks.h"
#include "tessel.h"

namespace {

constexpr long long kFileBytes = 200LL * 1000 * 1000;
constexpr int kWindow = 15;

std::string fasta_path() {
  const char *p = getenv("TESSEL_BENCH_FASTA");
  return p ? p : "/tmp/tessel_bench_200MB.fa";
}

// Entries of 100-2000 residues, 60 per line, until the file holds kFileBytes.
void write_fasta(const std::string &path) {
  FILE *f = fopen(path.c_str(), "w");
  if (!f) {
    perror(path.c_str());
    exit(1);
  }
  std::mt19937 rng(20261214);
  // Rough amino-acid frequencies (per mille), so windows see uneven counts.
  const char letters[] = "ACDEFGHIKLMNPQRSTVWY";
  const int weight[] = {83, 14, 55, 68, 39, 71, 23, 59, 58, 97, 24, 41, 47, 39, 55, 66, 54, 69, 11, 29};
  std::discrete_distribution<int> pick(std::begin(weight), std::end(weight));
  std::uniform_int_distribution<int> len(100, 2000);
  long long written = 0;
  std::string line;
  for (long n = 1; written < kFileBytes; n++) {
    char head[128];
    int h = snprintf(head, sizeof head, ">BENCH%07ld Protein kinase %ld - Homo sapiens|syn\n", n, n % 977);
    fputs(head, f);
    written += h;
    int residues = len(rng);
    for (int i = 0; i < residues; i += 60) {
      line.clear();
      for (int j = i; j < residues && j < i + 60; j++) line += letters[pick(rng)];
      line += '\n';
      fputs(line.c_str(), f);
      written += static_cast<long long>(line.size());
    }
  }
  fclose(f);
}

const std::string &fasta() {
  static const std::string path = [] {
    std::string p = fasta_path();
    struct stat st;
    if (stat(p.c_str(), &st) != 0 || st.st_size < kFileBytes || st.st_size > kFileBytes + 20000) write_fasta(p);
    return p;
  }();
  return path;
}

// What a caller does with each window, kept cheap so that the window work dominates: count
// the windows under an entropy threshold and sum the largest count of each state list. The
// tally must stay in registers: a total whose address is handed out (to DoNotOptimize, say)
// lives in memory across every call of the library, and the chain of additions through
// memory then caps the loop at a few ns per window by itself. Hand out a copy at the end.
constexpr double kLowEntropy = 3.0;
struct WindowTally {
  long long low = 0, top = 0;
  void add(const seqentry *w) {
    low += w->entropy < kLowEntropy;
    top += w->statelist[0];
  }
  void publish(benchmark::State &state) const {
    WindowTally copy = *this;
    benchmark::DoNotOptimize(copy);
    state.counters["low"] = static_cast<double>(low) / static_cast<double>(state.iterations());
  }
};

long long file_size(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 ? st.st_size : 0;
}

void TesselRead(benchmark::State &state) {
  tesselinit();
  const std::string &path = fasta();
  long long entries = 0;
  for (auto _ : state) {
    dbase *db = opendbase(path.c_str());
    while (seqentry *e = nextseq(db)) {
      entries++;
      closeseq(e);
    }
    closedbase(db);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * file_size(path));
  state.counters["entries"] = static_cast<double>(entries) / static_cast<double>(state.iterations());
}

void TesselWindows(benchmark::State &state) {
  tesselinit();
  entropy_init(kWindow);
  const std::string &path = fasta();
  long long letters = 0;
  WindowTally tally;
  for (auto _ : state) {
    dbase *db = opendbase(path.c_str());
    while (seqentry *e = nextseq(db)) {
      letters += e->length;
      if (seqentry *w = openwin(e, 0, kWindow)) {
        enton(w);
        do tally.add(w);
        while (shiftwin1(w));
        closewin(w);
      }
      closeseq(e);
    }
    closedbase(db);
  }
  tally.publish(state);
  state.SetBytesProcessed(letters);
}

// Every entry of the file, read once and kept in memory for the window benchmarks.
const std::vector<seqentry *> &entries_in_memory(long long *letters) {
  static long long total = 0;
  static const std::vector<seqentry *> entries = [] {
    std::vector<seqentry *> v;
    dbase *db = opendbase(fasta().c_str());
    while (seqentry *e = nextseq(db)) {
      total += e->length;
      v.push_back(e);
    }
    closedbase(db);
    return v;
  }();
  *letters = total;
  return entries;
}

void TesselWindowsOnly(benchmark::State &state) {
  const int width = static_cast<int>(state.range(0));
  tesselinit();
  entropy_init(width);
  long long total = 0;
  const std::vector<seqentry *> &entries = entries_in_memory(&total);
  WindowTally tally;
  for (auto _ : state) {
    for (seqentry *e : entries) {
      if (seqentry *w = openwin(e, 0, width)) {
        enton(w);
        do tally.add(w);
        while (shiftwin1(w));
        closewin(w);
      }
    }
  }
  tally.publish(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * total);
}

void TesselWindowsMany(benchmark::State &state) {
  const int width = static_cast<int>(state.range(0));
  tesselinit();
  entropy_init(width);
  long long total = 0;
  const std::vector<seqentry *> &entries = entries_in_memory(&total);
  std::vector<double> h;
  long long low = 0;
  for (auto _ : state) {
    for (seqentry *e : entries) {
      if (seqentry *w = openwin(e, 0, width)) {
        h.resize(static_cast<size_t>(e->length - width) + 1);
        enton(w);
        h[0] = w->entropy;
        const int windows = 1 + shiftwinn(w, e->length - width, h.data() + 1);
        for (int i = 0; i < windows; i++) low += h[static_cast<size_t>(i)] < kLowEntropy;
        closewin(w);
      }
    }
  }
  WindowTally tally;
  tally.low = low;
  tally.publish(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * total);
}

// The yardstick: what a caller would write by hand over the same letters. Counts of the 20
// letters in the window and the entropy kept by differences of -(c/W) log2(c/W); a
// character that is not a letter takes its place in the window without counting.
void PlainWindows(benchmark::State &state) {
  const int width = static_cast<int>(state.range(0));
  tesselinit();
  long long total = 0;
  const std::vector<seqentry *> &entries = entries_in_memory(&total);
  std::vector<double> term(static_cast<size_t>(width) + 2);
  for (int i = 1; i <= width + 1; i++) {
    double q = static_cast<double>(i) / width;
    term[static_cast<size_t>(i)] = -q * std::log2(q);
  }
  signed char index[256];
  for (int c = 0; c < 256; c++) index[c] = c < 128 && aaflag[c] == 0 ? static_cast<signed char>(aaindex[c]) : -1;
  long long low = 0;
  for (auto _ : state) {
    for (seqentry *e : entries) {
      const unsigned char *t = reinterpret_cast<const unsigned char *>(e->text);
      const int n = e->length;
      if (n < width) continue;
      int count[20] = {};
      double h = 0;
      for (int i = 0; i < width; i++) {
        int k = index[t[i]];
        if (k >= 0) {
          h += term[count[k] + 1] - term[count[k]];
          count[k]++;
        }
      }
      low += h < kLowEntropy;
      for (int i = width; i < n; i++) {
        int out = index[t[i - width]], in = index[t[i]];
        if (out >= 0) {
          h += term[count[out] - 1] - term[count[out]];
          count[out]--;
        }
        if (in >= 0) {
          h += term[count[in] + 1] - term[count[in]];
          count[in]++;
        }
        low += h < kLowEntropy;
      }
    }
  }
  WindowTally tally;
  tally.low = low;
  tally.publish(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * total);
}

void GetcParse(benchmark::State &state) {
  const std::string &path = fasta();
  long long letters = 0;
  for (auto _ : state) {
    FILE *f = fopen(path.c_str(), "r");
    int c;
    bool in_header = false;
    while ((c = getc(f)) != EOF) {
      if (c == '>')
        in_header = true;
      else if (c == '\n')
        in_header = false;
      else if (!in_header)
        letters++;
    }
    fclose(f);
  }
  benchmark::DoNotOptimize(letters);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * file_size(path));
}

void GetcWindows(benchmark::State &state) {
  const std::string &path = fasta();
  double term[kWindow + 1];
  for (int i = 0; i <= kWindow; i++) {
    double q = static_cast<double>(i) / kWindow;
    term[i] = i ? -q * std::log2(q) : 0.0;
  }
  signed char index[256];
  for (int c = 0; c < 256; c++) index[c] = -1;
  for (int k = 0; k < 20; k++) {
    index[static_cast<unsigned char>("ACDEFGHIKLMNPQRSTVWY"[k])] = static_cast<signed char>(k);
    index[static_cast<unsigned char>("acdefghiklmnpqrstvwy"[k])] = static_cast<signed char>(k);
  }
  long long letters = 0;
  double checksum = 0;
  for (auto _ : state) {
    FILE *f = fopen(path.c_str(), "r");
    int c;
    bool in_header = false;
    int count[20] = {};
    signed char ring[kWindow];
    int filled = 0;
    double h = 0;
    while ((c = getc(f)) != EOF) {
      if (c == '>') {
        in_header = true;
        std::fill(count, count + 20, 0);
        filled = 0;
        h = 0;
      } else if (c == '\n') {
        in_header = false;
      } else if (!in_header) {
        signed char k = index[c];
        if (k < 0) continue;
        letters++;
        if (filled == kWindow) {
          signed char out = ring[letters % kWindow];
          h += term[count[out] - 1] - term[count[out]];
          count[out]--;
        } else {
          filled++;
        }
        ring[letters % kWindow] = k;
        h += term[count[k] + 1] - term[count[k]];
        count[k]++;
        if (filled == kWindow) checksum += h;
      }
    }
    fclose(f);
  }
  benchmark::DoNotOptimize(checksum);
  state.SetBytesProcessed(letters);
}

}  // namespace

// TESSEL_BENCH_ONCE=N runs each benchmark exactly N times (1 when N is not a number above 0),
// so that whole runs of two builds can be timed against each other from outside.
// TESSEL_BENCH_LANES=16, 32 or 64 has shiftwinn match letters that many positions at a time
// (at most the widest this processor has), to see the narrower paths on a wide machine.
int main(int argc, char **argv) {
  if (const char *lanes = getenv("TESSEL_BENCH_LANES"))
    fprintf(stderr, "shiftwinn matches %d positions at a time\n", tessel_internal::set_match_lanes(atoi(lanes)));
  const char *once_setting = getenv("TESSEL_BENCH_ONCE");
  const int once = once_setting ? std::max(1, atoi(once_setting)) : 0;
  using Fn = void (*)(benchmark::State &);
  const std::pair<const char *, Fn> all[] = {{"TesselRead", TesselRead},
                                             {"TesselWindows", TesselWindows},
                                             {"TesselWindowsOnly", TesselWindowsOnly},
                                             {"TesselWindowsMany", TesselWindowsMany},
                                             {"PlainWindows", PlainWindows},
                                             {"GetcParse", GetcParse},
                                             {"GetcWindows", GetcWindows}};
  for (auto [name, fn] : all) {
    auto *b = benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond);
    if (fn == TesselWindowsOnly || fn == TesselWindowsMany || fn == PlainWindows) b->Arg(kWindow)->Arg(25)->Arg(45);
    if (once)
      b->Iterations(once);
    else
      b->MinTime(2.0);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
