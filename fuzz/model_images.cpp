// Seeds of the image target: model_images OUT MODEL writes the images of a
// text model in both record layouts, as OUT.8 and OUT.4.
#include <cstdio>
#include <string>

#include "model.h"
#include "model_bin.h"
#include "model_read.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: model_images OUT MODEL\n");
    return 2;
  }
  Model *m = ReadModel(argv[2], 1);
  WriteModelBinLayout(m, (std::string(argv[1]) + ".8").c_str(), kBinLayout8);
  WriteModelBinLayout(m, (std::string(argv[1]) + ".4").c_str(), kBinLayout4);
  Alphabet *a = m->alphabet;
  FreeModel(m);
  FreeAlphabet(a);
  return 0;
}
