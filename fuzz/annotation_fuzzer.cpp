// State annotation files of vitrane ("state-name letter" lines), read against
// a model of a few states.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "annotation.h"
#include "guard.h"
#include "hmm_exercise.h"
#include "model.h"

namespace {

Model *model = nullptr;

const char kModel[] =
    "header { alphabet ACGT; }\n"
    "begin { trans s1:0.5 s2:0.5; }\n"
    "s1 { trans s1:0.5 s2:0.3 s3:0.2; label A; end 1; }\n"
    "s2 { trans s2:0.5 s1:0.5; label B; end 1; }\n"
    "s3 { trans s1:1; end 1; }\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitHmmFuzzing();
  model = ReadModelText(kModel);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  GuardResult r = RunGuarded([&] {
    PutFile("states", data, size);
    char *annotation = ReadAnnotation(model, "states");
    if (annotation[0] != 0) abort();  // the begin state never gets a letter
    free(annotation);
  });
  ExpectStatus(r, {1}, "reading a state annotation file");
  return 0;
}
