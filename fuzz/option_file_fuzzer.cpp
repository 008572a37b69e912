// Option files of vitrane: read into the decoder's own option table, checked
// as at start-up, listed, written back in option-file form and read again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "guard.h"
#include "hmm_exercise.h"
#include "options.h"
#include "vitrane_options.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitHmmFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  GuardResult r = RunGuarded([&] {
    PutFile("options", data, size);
    VitraneOptions o;
    std::vector<CLoption> table = VitraneOptionTable(o);
    const char *argv[] = {"vitrane", "-f", "options"};
    CLparse(3, argv, table.data());
    CLfile(table.data(), o.optionfile.c_str());
    CLparse(3, argv, table.data());
    CLusage(stdout, table.data());
    CheckVitraneSettings(o);
    FixedLineTags(o);

    FILE *f = fopen("written", "w");
    CLprintValues(f, table.data());
    fclose(f);
    VitraneOptions again;
    std::vector<CLoption> again_table = VitraneOptionTable(again);
    CLfile(again_table.data(), "written");
    CLprintValues(stdout, again_table.data());
  });
  // 1 for words and values the table refuses, 100 for a file that ends after a "\".
  ExpectStatus(r, {1, 100}, "reading an option file");
  return 0;
}
