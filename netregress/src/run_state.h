#pragma once
// The one run state of ORMISK: run parameters, the example store and the network.
// Arrays are indexed from 1 as the routines describe them; element 0 is unused.
// Every number starts at 0. In the sanitizer build the accessors check their
// indexes (netshared/index_check.h) and abort on one outside the store.
#include "netshared/index_check.h"
#include "ormisk_limits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ormisk {

using Text = std::array<char, NAMELEN>;  // blank padded, as read with (A1024)

struct Params {
  Text RUN_IDENTIFICATION{};
  int32_t IVIRGN = 0;
  float OFFNUM = 0, ONNUM = 0, SYNFAC = 0, CUTOFF = 0;
  int32_t LOGERR = 0;
  float ETA = 0;
  int32_t ICETA = 0, NBIN = 0, LEARNING_CYCLES = 0, IRPEAT = 0, TEST_FREQUENCE = 0;
  float BACKPROP_LIMIT = 0;
  int32_t RANDOMIZE = 0, EPOCH_UPDATE = 0;
  int32_t NIN = 0, NH1 = 0, NH2 = 0, NOUT = 0;
  int32_t LEARNC = 0, SKIPPED_TRAINING_EXAMPLES = 0, TESTC = 0, SKIPPED_TEST_EXAMPLES = 0;
  int32_t USE_SEQUENCE_INPUT = 0;
  int32_t COMPUTE_CC = 0;  // COMPUTE CC VALUES AND DUMP SYNAPSES WHEN BEST
  int32_t DUMP_FREQUENCE = 0, SINGLE_EXAMPLE_OUTPUT = 0;
  Text SYNAPS_FILENAME{}, TEST_DATA_FILENAME{}, LEARN_DATA_FILENAME{}, PLOT_DATA_FILENAME{};
};

struct RunState {
  Params p;

  // Example store: examples 1..LEARNC learning, LEARNC+1..LEARNC+TESTC test.
  int32_t nexamples = 0;
  int32_t in_stride = 0;   // values per EXIN row (room for every coded letter position)
  int32_t tgt_stride = 0;  // values per EXTGT row
  std::vector<float> EXIN, EXTGT;
  std::vector<char> SEQIN;
  std::array<int32_t, NLETIDX> LETIDX{};

  // The rows of example ex (1..nexamples): in_stride inputs, tgt_stride targets, NLETTERS letters.
  float* exin(int32_t ex) { return &EXIN[row(ex) * in_stride]; }
  float* extgt(int32_t ex) { return &EXTGT[row(ex) * tgt_stride]; }
  char* seqin(int32_t ex) { return &SEQIN[row(ex) * NLETTERS]; }

  // Network layout.
  int32_t NLAYER = 0, NTOT = 0, NSYN = 0;
  std::array<int32_t, 5> NCELL{}, ICELL{};
  std::array<std::vector<int32_t>, 5> ISYN;  // ISYN[l][j], j = 1..NCELL(l)

  std::vector<float> SYNAPS, DSYNAP;         // 1..NSYN
  std::vector<float> ACTIV, DELVEC, ERRSUM;  // 1..NTOT
  std::vector<float> TARGET;                 // 1..NOUT
  std::vector<float> SIGFCT, LINFCT;         // 1..NTABLE
  float STEP = 0;                            // table step, CUTOFF / NTABLE

  std::vector<int32_t> EXORD;  // 1..LEARNC
  std::array<float, MAXBIN + 1> ACCEPT{};
  int32_t order_seed = 0, sampling_seed = 0;

  int32_t ILEARN = 0;

  // Output activity of output cell i (1..NOUT).
  float output(int32_t i) const {
    netshared::check_index("output cell", i, 1, p.NOUT);
    return ACTIV[NTOT - p.NOUT + i];
  }

 private:
  std::size_t row(int32_t ex) const {
    netshared::check_index("example", ex, 1, nexamples);
    return static_cast<std::size_t>(ex - 1);
  }
};

// Sizes the example store for the run's parameters (zeroed).
void allocate_examples(RunState& s);

}  // namespace ormisk
