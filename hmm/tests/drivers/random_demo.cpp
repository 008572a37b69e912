// Prints the first draws of GaussRandom and Shuffle from the C library's
// random() in its default, unseeded state.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "utils.h"

int main(int argc, char **argv) {
  const char *what = argc > 1 ? argv[1] : "gauss";
  if (strcmp(what, "gauss") == 0) {
    double a = GaussRandom(1.0);
    double b = GaussRandom(2.0);
    double c = GaussRandom(1.0);
    printf("%.17g\n%.17g\n%.17g\n", a, b, c);
  } else if (strcmp(what, "shuffle") == 0) {
    const char *items[] = {"a", "b", "c", "d", "e"};
    void **out = Shuffle(5, reinterpret_cast<void **>(const_cast<char **>(items)), nullptr);
    for (int i = 0; i < 5; ++i) fputs(static_cast<const char *>(out[i]), stdout);
    putchar('\n');
    free(out);
  } else {
    fprintf(stderr, "usage: random_demo gauss|shuffle\n");
    return 2;
  }
  return 0;
}
