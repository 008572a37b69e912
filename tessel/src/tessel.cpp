// The tessel library, built as one object: the parts below share the process-wide
// reading state and tables, which stay private to this translation unit.
#include "tessel.h"
#include "test_hooks.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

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

// Small blocks (a window's record and arrays) by malloc and memset: calloc does not take
// them from the allocator's quick per-thread cache, and a window is opened per entry.
void *xcalloc(size_t count, size_t size) {
  constexpr size_t kSmall = 1024;
  if (count != 0 && size <= kSmall / count) {
    void *p = xmalloc(count * size);
    memset(p, 0, count * size);
    return p;
  }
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
