// Text model files with includes: the main file "m" and the files "a" to "d"
// that it (or they) may INCLUDE, cut from one input (see split_files.h). A model
// that reads without ending the run is put through the decoders.
#include <cstddef>
#include <cstdint>

#include "guard.h"
#include "hmm_exercise.h"
#include "model.h"
#include "model_read.h"
#include "split_files.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitHmmFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char *const kNames[] = {"m", "a", "b", "c", "d"};
  GuardResult r = RunGuarded([&] {
    std::vector<std::string_view> parts = SplitFiles(data, size, 5);
    for (size_t k = 0; k < 5; ++k)
      PutFile(kNames[k], k < parts.size() ? parts[k].data() : nullptr, k < parts.size() ? parts[k].size() : 0);
    Model *m = ReadModel("m", 1);
    const bool small = SmallEnough(m);
    if (small) ExerciseModel(m);
    FreeModelAndAlphabet(m);
    if (!small) return;
    // Without normalisation, as -nonormalize reads it: values not given stay
    // negative, and the decoders still have to cope.
    Model *main = ReadModel("m", 0);
    ExerciseModel(main);
    // The same file read as a null model is, with the main model's alphabet.
    Model *null = ReadModelAlph("m", 1, main->alphabet);
    FreeModelAndAlphabet(null);
    FreeModelAndAlphabet(main);
  });
  // 1 fatal errors, 2 the scanner's read failures (an INCLUDE of a folder),
  // 10 letters outside the alphabet.
  ExpectStatus(r, {1, 2, 10}, "reading a model file");
  return 0;
}
