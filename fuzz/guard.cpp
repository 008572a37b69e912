/*
 * Lets a fuzz target run library code that calls exit(). The wrapped exit jumps back into
 * RunGuarded when called on the owning thread. While a run is guarded, the sanitizer hooks record
 * each allocation of that thread in a fixed open-addressing table, and __wrap_fopen records each
 * opened stream. After a caught exit, RunGuarded calls the library reset, closes streams left
 * open, frees blocks still in the table, and then clears the table for the next run. FuzzDir makes
 * the temporary folder each run works in.
 */
#include "guard.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
[[noreturn]] void __real_exit(int status);
FILE *__real_fopen(const char *path, const char *mode);
int __real_fclose(FILE *f);
}

namespace {

sigjmp_buf jump_back;
bool guarded = false;  // a guarded run is in progress and exit() jumps back
// The status given to exit, read by RunGuarded after the jump.
int caught_status = 0;
pthread_t owner;  // the thread of the guarded run (libFuzzer has others)
void (*library_reset)() = nullptr;

// Blocks allocated during the guarded run and not yet freed: open addressing
// over their addresses, with tombstones. No allocation here: the hooks run
// inside malloc and free.
constexpr int kSlotBits = 21;
// 2^21 = 2097152 slots, but touched holds only half that many. Overflow is set before the table is
// more than half full, so every probe loop meets an empty slot and ends.
constexpr size_t kSlots = size_t(1) << kSlotBits;
constexpr uintptr_t kEmpty = 0, kGone = 1;
uintptr_t slots[kSlots];
uint32_t touched[kSlots / 2];  // slots ever filled in this run, to clear them cheaply
size_t ntouched = 0;
bool tracking = false;
bool overflow = false;  // too many blocks: this run's blocks cannot all be freed

// Drops the low 4 address bits, multiplies by a 64-bit odd constant and keeps the top 21 bits as
// the slot index.
size_t SlotOf(uintptr_t p) { return static_cast<size_t>(((p >> 4) * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)); }

// True only while tracking and on the owner thread, so allocations by libFuzzer's other threads
// stay out of the table.
bool Mine() { return tracking && pthread_equal(pthread_self(), owner); }

// Takes the first tombstone or empty slot on the probe path. Only empty slots are added to
// touched, so ClearSlots and FreeLiveBlocks walk just the filled slots. On overflow the block is
// not recorded.
void OnMalloc(const volatile void *ptr, size_t) {
  if (!ptr || !Mine()) return;
  const uintptr_t key = reinterpret_cast<uintptr_t>(ptr);
  for (size_t i = SlotOf(key);; i = (i + 1) & (kSlots - 1)) {
    if (slots[i] == kGone) {
      slots[i] = key;
      return;
    }
    if (slots[i] == kEmpty) {
      if (ntouched == sizeof touched / sizeof touched[0]) {
        overflow = true;
        return;
      }
      touched[ntouched++] = static_cast<uint32_t>(i);
      slots[i] = key;
      return;
    }
  }
}

// Marks the slot as a tombstone rather than empty, so keys stored later on the same probe chain
// stay reachable. A pointer not found, such as one allocated before tracking, is ignored.
void OnFree(const volatile void *ptr) {
  if (!ptr || !Mine()) return;
  const uintptr_t key = reinterpret_cast<uintptr_t>(ptr);
  for (size_t i = SlotOf(key); slots[i] != kEmpty; i = (i + 1) & (kSlots - 1))
    if (slots[i] == key) {
      slots[i] = kGone;
      return;
    }
}

void ClearSlots() {
  // Costs the number of slots filled in this run, not 2^21.
  for (size_t k = 0; k < ntouched; ++k) slots[touched[k]] = kEmpty;
  ntouched = 0;
  overflow = false;
}

// RunGuarded clears tracking before calling this, so these frees do not reach OnFree and change
// the table mid-walk.
void FreeLiveBlocks() {
  for (size_t k = 0; k < ntouched; ++k) {
    const uintptr_t key = slots[touched[k]];
    if (key != kEmpty && key != kGone) free(reinterpret_cast<void *>(key));
  }
}

// Streams opened by fopen during the guarded run and not yet closed.
constexpr int kMaxOpen = 256;
FILE *open_files[kMaxOpen];
int nopen = 0;

bool hooks_installed = false;

void InstallHooks() {
  if (hooks_installed) return;
  // The call returns 0 when the sanitizer's allocator cannot take hooks.
  if (!__sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree)) {
    fprintf(stderr, "fuzz guard: no allocation hooks (build with -fsanitize=address)\n");
    abort();
  }
  hooks_installed = true;
}

// Registered with atexit. It unlinks the entries directly inside the folder, then removes the
// folder.
void RemoveFuzzDir() {
  const std::string &dir = FuzzDir();
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) unlink((dir + "/" + e->d_name).c_str());
    closedir(d);
  }
  rmdir(dir.c_str());
}

}  // namespace

// The blocks of a cut-short run are freed with free() whatever made them, so
// AddressSanitizer must not hold operator new against free here.
extern "C" const char *__asan_default_options() { return "alloc_dealloc_mismatch=0"; }

// Only the owner thread jumps back, and only during a guarded run. guarded is cleared first, so an
// exit during cleanup really ends the process.
extern "C" [[noreturn]] void __wrap_exit(int status) {
  if (guarded && pthread_equal(pthread_self(), owner)) {
    caught_status = status;
    guarded = false;
    siglongjmp(jump_back, 1);
  }
  __real_exit(status);
}

extern "C" FILE *__wrap_fopen(const char *path, const char *mode) {
  FILE *f = __real_fopen(path, mode);
  // Streams opened by other threads or outside a guarded run are not recorded.
  if (f && guarded && pthread_equal(pthread_self(), owner)) {
    if (nopen == kMaxOpen) {
      fprintf(stderr, "fuzz guard: more than %d files open at once\n", kMaxOpen);
      abort();
    }
    open_files[nopen++] = f;
  }
  return f;
}

extern "C" int __wrap_fclose(FILE *f) {
  // Removes the stream by moving the last entry into its place. Streams not in the list just pass
  // through.
  for (int i = 0; i < nopen; ++i)
    if (open_files[i] == f) {
      open_files[i] = open_files[--nopen];
      break;
    }
  return __real_fclose(f);
}

const std::string &FuzzDir() {
  static const std::string dir = [] {
    // Uses /dev/shm when writable, else TMPDIR, else /tmp.
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    std::string templ = base + "/vitrane-fuzz-XXXXXX";
    if (!mkdtemp(templ.data())) {
      perror("fuzz guard: mkdtemp");
      abort();
    }
    return templ;
  }();
  // Registered on the first call only.
  static const bool cleanup = [] { return atexit(RemoveFuzzDir) == 0; }();
  (void)cleanup;
  return dir;
}

void SetLibraryReset(void (*reset)()) { library_reset = reset; }

GuardResult RunGuarded(void (*body)(void *), void *arg) {
  // The working directory at the first call, opened once and returned to after every run. A failed
  // open aborts at the fchdir check.
  static const int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  InstallHooks();
  if (chdir(FuzzDir().c_str()) != 0) abort();

  GuardResult r;
  owner = pthread_self();
  nopen = 0;
  tracking = true;
  guarded = true;
  // The second argument 0 leaves the signal mask unsaved. A return through siglongjmp takes the
  // else branch.
  if (sigsetjmp(jump_back, 0) == 0) {
    body(arg);
  } else {
    r.exited = true;
    r.status = caught_status;
  }
  guarded = false;

  if (r.exited) {
    // Still tracking: what these release leaves the table.
    if (library_reset) library_reset();
    while (nopen > 0) __wrap_fclose(open_files[nopen - 1]);
    tracking = false;
    // After an overflow some blocks went unrecorded, and then none are freed.
    if (!overflow) FreeLiveBlocks();
  }
  tracking = false;
  nopen = 0;
  // Also runs after a normal run, whose remaining blocks are left to the leak checker.
  ClearSlots();
  if (home < 0 || fchdir(home) != 0) abort();
  return r;
}

void Finding(const std::string &what) {
  const std::string line = "fuzz: " + what;
  fprintf(stderr, "%s\n", line.c_str());
  __sanitizer_report_error_summary(line.c_str());
  abort();
}

// A run that returned normally always passes. With allowed {1}, an exit with status 0 is a
// finding.
void ExpectStatus(const GuardResult &r, std::initializer_list<int> allowed, const char *what) {
  if (!r.exited) return;
  for (int s : allowed)
    if (s == r.status) return;
  Finding(std::string(what) + " ended with exit status " + std::to_string(r.status) + ", which it never should");
}

// Loops because write may write fewer bytes than asked. Non-null data with size 0 leaves an empty
// file.
void PutFile(const char *name, const void *data, size_t size) {
  if (!data) {
    unlink(name);
    return;
  }
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) abort();
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n <= 0) abort();
    p += n;
    size -= static_cast<size_t>(n);
  }
  close(fd);
}

void QuietStdout() {
  static char buffer[1 << 16];
  if (!freopen("/dev/null", "w", stdout)) abort();
  // Full buffering with a 64 KiB static buffer.
  setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}
