// Hooks for the tests, not part of the library's interface (tessel.h).
#pragma once

namespace tessel_internal {
// The vector width shiftwinn matches letters with: 64, 32 or 16 positions at a time,
// capped at the widest this processor has; 0 picks that widest, as the library does by
// itself. Returns the width now in use. Results are the same at every width.
int set_match_lanes(int lanes);
}  // namespace tessel_internal
