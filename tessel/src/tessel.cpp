// The tessel library, built as one object: the parts below share the process-wide
// reading state and tables, which stay private to this translation unit.
#include "tessel.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void out_of_memory() {
  fputs("tessel: out of memory\n", stderr);
  exit(1);
}

void *xmalloc(size_t n) {
  void *p = malloc(n ? n : 1);
  if (!p) out_of_memory();
  return p;
}

void *xcalloc(size_t count, size_t size) {
  void *p = calloc(count ? count : 1, size);
  if (!p) out_of_memory();
  return p;
}

char *copy_text(const char *s, size_t n) {
  char *t = static_cast<char *>(xmalloc(n + 1));
  memcpy(t, s, n);
  t[n] = '\0';
  return t;
}

char *concat(const char *a, const char *b) {
  size_t na = strlen(a), nb = strlen(b);
  char *t = static_cast<char *>(xmalloc(na + nb + 1));
  memcpy(t, a, na);
  memcpy(t + na, b, nb + 1);
  return t;
}

}  // namespace

#include "tables.inc"
#include "reader.inc"
#include "utils.inc"
#include "window_counts.inc"
#include "shift_graph.inc"
#include "entropy_cache.inc"
#include "windows.inc"
