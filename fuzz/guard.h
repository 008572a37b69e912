// Running library code that may end the process, inside one fuzzing process.
//
// The libraries end the process on bad input (exit with the status of the
// condition), as their users expect. A fuzz target must survive that: every
// fuzz binary is linked with -Wl,--wrap=exit,--wrap=fopen,--wrap=fclose, so
// that inside RunGuarded an exit jumps back to RunGuarded instead of ending the
// process. What the interrupted run left behind is then undone:
//   - the reset function given to SetLibraryReset puts the library's own
//     process-wide state back (and frees what it holds);
//   - files opened with fopen during the run and still open are closed;
//   - every block allocated during the run and still allocated is freed
//     (tracked through the sanitizer's allocation hooks).
// So memory does not pile up over millions of runs, and the leak checker sees
// only leaks of runs that end normally. Lazily made process-wide state that a
// library keeps across runs must exist before the first guarded run, or be
// dropped by the reset function; otherwise freeing it here would leave the
// library a dangling pointer (AddressSanitizer then reports it at once).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

struct GuardResult {
  bool exited = false;  // the run ended through exit()
  int status = 0;       // its status
};

// Runs body(arg) with the current directory set to the target's own temporary
// folder (FuzzDir), catching exit() as described above.
GuardResult RunGuarded(void (*body)(void *), void *arg);

template <typename F>
GuardResult RunGuarded(F &&f) {
  return RunGuarded([](void *p) { (*static_cast<F *>(p))(); }, &f);
}

// Called after a caught exit, before the run's memory is freed.
void SetLibraryReset(void (*reset)());

// Reports a fault the target found and aborts. The message goes where the
// sanitizer reports go, which stay visible when libFuzzer silences the
// target's own output (-close_fd_mask).
[[noreturn]] void Finding(const std::string &what);

// Aborts (a finding) when the run exited with a status not among the allowed
// ones: status 0 would be a failure reported as success.
void ExpectStatus(const GuardResult &r, std::initializer_list<int> allowed, const char *what);

// The target's temporary folder (made on first use, removed at exit).
const std::string &FuzzDir();

// Writes a file in the current directory without allocating (so it can run
// inside a guarded run); removes it when data is null.
void PutFile(const char *name, const void *data, size_t size);

// Standard output goes to /dev/null through a static buffer: the libraries
// print on it, and a buffer allocated during a run must not be freed under it.
void QuietStdout();
