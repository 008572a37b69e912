/*
 * Implements the library's shared helpers: fatal exits, checked allocation, row-pointer matrices,
 * shuffling, Gaussian random numbers, case conversion, parameter tables, printf-compatible number
 * formatting and huge-page advice. Every allocation helper sends failure to OutOfMemory and then
 * FatalError, so callers never see null from them. Parameter files flow from ReadParamFile through
 * ScanParamLine to ScanEntry, which builds a "NAME%kind" sscanf pattern per table entry.
 * GaussRandom keeps static state between calls, so its results come in pairs from one polar draw.
 */
#include "utils.h"

#include <sys/mman.h>

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

void FatalError(const char *msg) {
  if (msg) fprintf(stderr, "Error: %s\n", msg);
  exit(1);
}

// The first vsnprintf only measures the message and uses up ap, so the second runs on the va_copy;
// a negative length (format failure) leaves the message empty.
void FatalErrorFormat(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  int n = vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string msg(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) vsnprintf(msg.data(), msg.size() + 1, fmt, ap2);
  va_end(ap2);
  FatalError(msg.c_str());
}

void FatalMessage(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fputs("\nERROR - ", stderr);
  vfprintf(stderr, fmt, ap);
  fputs("\n\n", stderr);
  va_end(ap);
  exit(1);
}

FILE *OpenRead(const char *name) {
  FILE *f = fopen(name, "r");
  if (!f) {
    fprintf(stderr, "Error: Couldn't open file %s\n", name);
    exit(1);
  }
  return f;
}

void OutOfMemory() { FatalError("Out of memory"); }

void *MemAlloc(size_t n) {
  // malloc(0) may return null without failing; asking for 1 byte keeps null meaning only
  // exhaustion.
  void *p = malloc(n ? n : 1);
  if (!p) OutOfMemory();
  return p;
}

void *MemCalloc(size_t count, size_t size) {
  void *p = calloc(count ? count : 1, size ? size : 1);
  if (!p) OutOfMemory();
  return p;
}

void *MemRealloc(void *p, size_t n) {
  void *q = realloc(p, n ? n : 1);
  if (!q) OutOfMemory();
  return q;
}

char *StrDup(const char *s) { return s ? static_cast<char *>(MemDup(s, strlen(s) + 1)) : nullptr; }

void *MemDup(const void *p, size_t n) {
  void *q = MemAlloc(n);
  if (n) memcpy(q, p, n);
  return q;
}

void *MemCopyOrDup(void *dst, const void *src, size_t n) {
  // With n of 0 the result is null even when dst is given.
  if (n == 0 || !src) return nullptr;
  if (dst) return memcpy(dst, src, n);
  return MemDup(src, n);
}

void *MemDupNonEmpty(const void *p, long n) {
  if (!p || n < 1) return nullptr;
  return MemDup(p, static_cast<size_t>(n));
}

static void **NewMatrix(int rows, int cols, size_t elsize, bool zero) {
  // Negative sizes count as 0; zero rows still yield a valid 1-byte pointer array.
  size_t nr = rows > 0 ? static_cast<size_t>(rows) : 0;
  size_t nc = cols > 0 ? static_cast<size_t>(cols) : 0;
  void **m = AllocArray<void *>(nr);
  for (size_t i = 0; i < nr; ++i) m[i] = zero ? MemCalloc(nc, elsize) : MemAlloc(nc * elsize);
  return m;
}

void **AllocMatrix(int rows, int cols, size_t elsize) { return NewMatrix(rows, cols, elsize, false); }
void **CallocMatrix(int rows, int cols, size_t elsize) { return NewMatrix(rows, cols, elsize, true); }

void FreeMatrix(void **m, int rows) {
  if (!m) return;
  for (int i = 0; i < rows; ++i) free(m[i]);
  free(m);
}

void VecTimesMatrix(const double *v, double **M, double *r, int count, int n) {
  for (int j = 0; j < n; ++j) r[j] = 0.0;
  for (int i = 0; i < count; ++i)
    for (int j = 0; j < n; ++j) r[j] += v[i] * M[i][j];
}

int CompareKeys(const void *a, const void *b) {
  const ShuffleKey *x = static_cast<const ShuffleKey *>(a);
  const ShuffleKey *y = static_cast<const ShuffleKey *>(b);
  // random() keys lie in 0..2^31-1, so their difference fits an int without overflow.
  return static_cast<int>(x->key - y->key);
}

void **Shuffle(int count, void **pointers, void **result) {
  size_t n = count > 0 ? static_cast<size_t>(count) : 0;
  if (!result) result = AllocArray<void *>(n);
  ShuffleKey *keys = AllocArray<ShuffleKey>(n);
  // All keys are drawn before any result is written, so result may be the pointers array itself.
  for (size_t i = 0; i < n; ++i) {
    keys[i].ptr = pointers[i];
    keys[i].key = random();
  }
  if (n) qsort(keys, n, sizeof(ShuffleKey), CompareKeys);
  for (size_t i = 0; i < n; ++i) result[i] = keys[i].ptr;
  free(keys);
  return result;
}

double GaussRandom(double sigma) {
  static bool have_cached = false;
  static double cached = 0.0;
  if (have_cached) {
    have_cached = false;
    return sigma * cached;
  }
  // Maps random()'s 0..2^31-1 onto [0,1), so u and v fall in [-1,1).
  const double scale = 1.0 / 2147483648.0;  // 2^-31
  double u, v, s;
  do {
    u = 2.0 * static_cast<double>(random()) * scale - 1.0;
    v = 2.0 * static_cast<double>(random()) * scale - 1.0;
    s = u * u + v * v;
  } while (s >= 1.0 || s == 0.0);  // s = 0 would give 0/0
  // Polar method: for s = 0.25, d = sqrt(2.7726 / 0.25) = 3.33; u*d and v*d are two independent
  // normals, and the cached one stays unscaled so the next call applies its own sigma.
  double d = sqrt(-2.0 * log(s) / s);
  cached = u * d;
  have_cached = true;
  return v * sigma * d;
}

char *StrUpper(char *s) {
  for (char *p = s; *p; ++p) *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
  return s;
}

char *StrLower(char *s) {
  for (char *p = s; *p; ++p) *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
  return s;
}

// Lines of a parameter file are read in pieces of at most this many characters.
static const int kParamLine = 199;

static bool IsIntKind(char kind) { return kind == 'd' || kind == 'i' || kind == 'u' || kind == 'x' || kind == 'o'; }

static void CheckKind(char kind) {
  if (kind != 's' && kind != 'f' && !IsIntKind(kind)) FatalErrorFormat("Unsupported parameter kind '%c'", kind);
}

// Scans one entry's pattern; returns what sscanf returned.
static int ScanEntry(const char *line, const ParamEntry &e) {
  // An unknown kind stops the run before any scan.
  CheckKind(e.kind);
  std::string fmt(e.name);
  // The name is used literally as the pattern's prefix: name "iter " with kind 'd' gives "iter
  // %d", which reads 50 from "iter 50".
  if (e.kind == 'f') return sscanf(line, (fmt + "%lf").c_str(), static_cast<double *>(e.variable));
  if (e.kind != 's') return sscanf(line, (fmt + "%" + e.kind).c_str(), static_cast<int *>(e.variable));
  // A word of the line fits in a buffer of the line's size; it is then copied
  // into the owner's buffer within its size.
  std::string word(strlen(line) + 1, '\0');
  int r = sscanf(line, (fmt + "%s").c_str(), word.data());
  if (r == 1) {
    size_t len = strlen(word.c_str());
    // An owner buffer size of 0 means 200 bytes, kParamLine + 1.
    size_t cap = e.size ? e.size : kParamLine + 1;
    if (len >= cap) len = cap - 1;
    memcpy(e.variable, word.data(), len);
    static_cast<char *>(e.variable)[len] = '\0';
  }
  return r;
}

int ScanParamLine(const char *line, ParamEntry *table) {
  int last = 0;
  for (ParamEntry *e = table; e->name; ++e) {
    last = ScanEntry(line, *e);
    // The first entry that reads a value wins; later entries are not tried.
    if (last == 1) return 1;
  }
  // Only the final entry's result decides the message, and an input failure (EOF) from it prints
  // nothing.
  if (last == 0) fprintf(stderr, "Couldn't understand: %s  - Program continues\n", line);
  return 0;
}

void ReadParamFile(ParamEntry *table, const char *filename) {
  FILE *f = OpenRead(filename);
  char line[kParamLine + 1];
  // A line longer than 199 characters comes in pieces, and each piece is handled as a line of its
  // own.
  while (fgets(line, sizeof line, f)) {
    // Lines not starting with a letter (comments, blanks, indented text) are skipped.
    if (!isalpha(static_cast<unsigned char>(line[0]))) continue;
    ScanParamLine(line, table);
  }
  fclose(f);
}

void PrintValue(FILE *f, char kind, const void *variable) {
  CheckKind(kind);
  if (kind == 's') {
    fprintf(f, "%s", static_cast<const char *>(variable));
  } else if (kind == 'f') {
    // The value goes through float first, so it prints at float precision.
    fprintf(f, "%f", static_cast<double>(static_cast<float>(*static_cast<const double *>(variable))));
  } else {
    const char fmt[3] = {'%', kind, '\0'};
    fprintf(f, fmt, *static_cast<const int *>(variable));
  }
}

void PrintParams(FILE *f, const ParamEntry *table) {
  for (const ParamEntry *e = table; e->name; ++e) {
    fprintf(f, "%s ", e->name);
    PrintValue(f, e->kind, e->variable);
    fputc('\n', f);
  }
}

int FormatLong(long v, char *buf) {
  char tmp[24];
  int n = 0;
  // Digits of the magnitude in unsigned arithmetic, so LONG_MIN needs no care.
  unsigned long u = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
  // Digits are collected least significant first and reversed into buf: -305 gives tmp "503", then
  // buf "-305", returning 4.
  do {
    tmp[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  int len = 0;
  if (v < 0) buf[len++] = '-';
  while (n > 0) buf[len++] = tmp[--n];
  return len;
}

int FormatFixed(double x, int decimals, char *buf) {
  static const uint64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
  const double ax = std::fabs(x);
  // |x| of 2^63 or more, NaN, or decimals outside 0..9 take the snprintf path.
  if (!(ax < 9223372036854775808.0) || decimals < 0 || decimals > 9)  // 2^63; NaN fails too
    return snprintf(buf, kFixedBuffer, "%.*f", decimals, x);
  // x = m * 2^e exactly, m an integer below 2^53.
  uint64_t bits;
  std::memcpy(&bits, &ax, sizeof bits);
  const int biased = static_cast<int>(bits >> 52);
  // ax has a clear sign bit, so bits >> 52 is the biased exponent alone.
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  int e;
  if (biased == 0) {
    e = -1074;  // subnormal
  } else {
    m |= uint64_t{1} << 52;
    // x = m * 2^e exactly: for 1.5, biased is 1023, m is 3 * 2^51, e is -52.
    e = biased - 1075;
  }
  const uint64_t scale = kPow10[decimals];
  unsigned __int128 q;  // round(|x| * 10^decimals), ties to even as printf has them
  if (e >= 0) {
    // m < 2^53 and |x| < 2^63, so m << e stays below 2^63.
    q = static_cast<unsigned __int128>(m << e) * scale;  // |x| < 2^63: no bit is lost
  } else {
    const int shift = -e;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * scale;  // below 2^83
    // The quotient scaled / 2^shift is then below 2^-37 and rounds to 0, and a 128-bit shift by
    // 128 or more would be undefined.
    if (shift >= 120) {
      q = 0;  // below a quarter of the last digit
    } else {
      q = scaled >> shift;
      const unsigned __int128 rest = scaled & ((static_cast<unsigned __int128>(1) << shift) - 1);
      const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
      // Ties go to even: 0.125 with 2 decimals gives scaled / 2^55 = 12.5, and even q = 12 stays,
      // printing "0.12" as printf does.
      if (rest > half || (rest == half && (q & 1))) ++q;
    }
  }
  // Most values fit 64 bits, whose division is far cheaper than 128-bit.
  uint64_t whole, frac;
  if (q >> 64 == 0) {
    whole = static_cast<uint64_t>(q) / scale;
    frac = static_cast<uint64_t>(q) % scale;
  } else {
    whole = static_cast<uint64_t>(q / scale);
    frac = static_cast<uint64_t>(q % scale);
  }
  int len = 0;
  // signbit rather than x < 0, so -0.0 and negatives rounding to zero print "-0.00" as printf
  // does.
  if (std::signbit(x)) buf[len++] = '-';
  char tmp[24];
  int n = 0;
  uint64_t w = whole;
  do {
    tmp[n++] = static_cast<char>('0' + w % 10);
    w /= 10;
  } while (w);
  while (n > 0) buf[len++] = tmp[--n];
  if (decimals > 0) {
    buf[len++] = '.';
    // Fraction digits are filled right to left with leading zeros: frac 5 with 3 decimals writes
    // "005".
    for (int i = decimals - 1; i >= 0; --i) {
      buf[len + i] = static_cast<char>('0' + frac % 10);
      frac /= 10;
    }
    len += decimals;
  }
  buf[len] = 0;
  return len;
}

void PreferHugePages(const void *p, size_t bytes) {
#ifdef MADV_HUGEPAGE
  // Blocks under 4 MiB are left alone.
  if (!p || bytes < (size_t{4} << 20)) return;
  const uintptr_t page = 4096, a = reinterpret_cast<uintptr_t>(p);
  // The range shrinks to whole 4096-byte pages inside the block, since madvise needs an aligned
  // start: a = 0x1001 with 4 MiB gives 0x2000 to 0x401000.
  const uintptr_t start = (a + page - 1) & ~(page - 1), end = (a + bytes) & ~(page - 1);
  // Only advice: where it fails, the block works as it is.
  if (end > start) (void)madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}
