// General utilities of the model library: fatal exits, file opening, memory
// blocks, matrices, random numbers, case conversion and simple parameter tables.
#pragma once

#include <cstddef>
#include <cstdio>

// Writes "Error: MESSAGE\n" on standard error (nothing when msg is null) and
// ends the process with status 1.
[[noreturn]] void FatalError(const char *msg);

// FatalError with a printf-style message.
[[noreturn]] void FatalErrorFormat(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Writes "\nERROR - ", the formatted message and "\n\n" on standard error and
// ends the process. An error is never a success, so the status is 1.
[[noreturn]] void FatalMessage(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Opens a file for reading (the caller closes it), or stops with
// "Error: Couldn't open file NAME" (FatalError, status 1).
FILE *OpenRead(const char *name);

// Ends the process with "Error: Out of memory" (FatalError, status 1). A
// program installs it with std::set_new_handler so that containers running out
// of memory end the same way as the allocation helpers below.
[[noreturn]] void OutOfMemory();

// Allocation that never returns null: running out of memory stops the process
// through OutOfMemory. A size of 0 still gives a valid block. Every block here
// and below (MemDup, StrDup, AllocArray...) is the caller's, freed with free.
void *MemAlloc(size_t n);
void *MemCalloc(size_t count, size_t size);
void *MemRealloc(void *p, size_t n);
char *StrDup(const char *s);  // null for null

// Typed shorthands for arrays of elements.
template <typename T>
T *AllocArray(size_t count) {
  return static_cast<T *>(MemAlloc(count * sizeof(T)));
}
template <typename T>
T *CallocArray(size_t count) {
  return static_cast<T *>(MemCalloc(count, sizeof(T)));
}

// A new block holding a copy of the first n bytes of p.
void *MemDup(const void *p, size_t n);
// Null when n is 0 or src is null; with dst, copies n bytes into it and returns
// it; otherwise MemDup.
void *MemCopyOrDup(void *dst, const void *src, size_t n);
// Null when p is null or n < 1; otherwise MemDup.
void *MemDupNonEmpty(const void *p, long n);

// A matrix is an array of row pointers, each row a block of its own; the
// caller frees it with FreeMatrix and the same number of rows (null is allowed).
void **AllocMatrix(int rows, int cols, size_t elsize);
void **CallocMatrix(int rows, int cols, size_t elsize);
void FreeMatrix(void **m, int rows);

// r[j] = sum over i < count of v[i] * M[i][j], for j < n. r must not alias v.
void VecTimesMatrix(const double *v, double **M, double *r, int count, int n);

// The pointers in random order (keys from random(), sorted with qsort). The
// result array is allocated for count pointers when none is given (the caller
// frees it); returns result.
void **Shuffle(int count, void **pointers, void **result);

// One element sorted by Shuffle.
struct ShuffleKey {
  void *ptr;
  long key;
};
// Key of the first minus key of the second (keys are below 2^31).
int CompareKeys(const void *a, const void *b);

// A normal random number with mean 0 and standard deviation sigma (polar
// method on random(); every second call uses the value cached by the first).
double GaussRandom(double sigma);

// In-place case conversion through the C library's tables; return the text.
char *StrUpper(char *s);
char *StrLower(char *s);

// One entry of a parameter table; an entry whose name is null ends the table.
// kind: 's' text, 'd'/'i'/'u'/'x'/'o' int, 'f' double.
// For 's', size is the size of the owner's buffer; 0 means at least 200 bytes
// (a parameter line never holds a longer word).
struct ParamEntry {
  char kind;
  const char *name;
  void *variable;
  size_t size;
};

// Asks the system to back a large block with huge pages, so that touching it
// the first time costs few page faults (nothing for small blocks, or where
// the system offers none).
void PreferHugePages(const void *p, size_t bytes);

// Number formatting for output loops, without printf's per-call cost.
// Room FormatFixed needs in its buffer for any value and decimals.
constexpr size_t kFixedBuffer = 350;
// Writes x as printf's "%.<decimals>f" does (0 <= decimals <= 9; the default
// rounding mode), into buf, which has room for kFixedBuffer characters, and
// ends it with a 0 byte. Returns the number of characters before it. Values
// beyond 2^63 in size, infinities and NaN go through snprintf itself.
int FormatFixed(double x, int decimals, char *buf);
// Writes v in decimal as printf's "%ld" does into buf (room for 21
// characters, no 0 byte added); returns the number of characters.
int FormatLong(long v, char *buf);

// Reads a parameter file into the table's variables (see ScanParamLine); a
// file that cannot be opened stops the run (OpenRead, status 1).
void ReadParamFile(ParamEntry *table, const char *filename);
// Gives one line to the first entry whose "NAME%kind" pattern reads a value;
// returns 1 when one could, 0 otherwise ("Couldn't understand: ..." when the
// last entry's scan was a matching failure, or the table is empty).
int ScanParamLine(const char *line, ParamEntry *table);
// Writes "NAME VALUE\n" for every entry.
void PrintParams(FILE *f, const ParamEntry *table);
// Writes one value: "s" text, "f" the double rounded to float, else the int.
void PrintValue(FILE *f, char kind, const void *variable);
