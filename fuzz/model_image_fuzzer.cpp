// Binary model images, in both record layouts, from memory and from a file. An
// image that is accepted is put through the decoders, and its own image must
// be accepted and come back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "guard.h"
#include "hmm_exercise.h"
#include "model.h"
#include "model_bin.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitHmmFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  GuardResult r = RunGuarded([&] {
    for (const BinLayout *layout : {&kBinLayout8, &kBinLayout4}) {
      std::string error;
      Model *m = ModelFromImage(data, size, *layout, &error);
      if (m) {
        if (SmallEnough(m)) ExerciseModel(m);
        FreeModelAndAlphabet(m);
      }
    }
    PutFile("image", data, size);
    FreeModelAndAlphabet(ReadModelBin("image"));
  });
  ExpectStatus(r, {1}, "reading a model image");
  return 0;
}
