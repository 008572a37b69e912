#pragma once
// Index checks of the run-state accessors of VELDRA and ORMISK. The sanitizer
// build defines NET_CHECK_INDEXES: an index outside its row or table then
// writes one line on standard error and aborts the process, so that a step past
// the end of a row fails any test that takes it, also where the flat array
// would still hold the element. Other builds compile the checks away.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace netshared {

// Aborts after "index check: WHAT index I outside LO..HI" on standard error.
[[noreturn]] inline void index_fault(const char* what, int64_t i, int64_t lo, int64_t hi) {
  std::fprintf(stderr, "index check: %s index %lld outside %lld..%lld\n", what, static_cast<long long>(i),
               static_cast<long long>(lo), static_cast<long long>(hi));
  std::abort();
}

// Checks lo <= i <= hi in builds with NET_CHECK_INDEXES; otherwise nothing.
inline void check_index([[maybe_unused]] const char* what, [[maybe_unused]] int64_t i, [[maybe_unused]] int64_t lo,
                        [[maybe_unused]] int64_t hi) {
#ifdef NET_CHECK_INDEXES
  if (i < lo || i > hi) index_fault(what, i, lo, hi);
#endif
}

}  // namespace netshared
