#pragma once
// Sizes fixed when ORMISK is built. The run state is sized to the run's own
// parameters, but never beyond these, which the parameter check enforces.
#include <cstdint>

namespace ormisk {

constexpr int32_t NCODES = 90000;   // learning plus test examples
constexpr int32_t MAXLET = 400;     // values per example (NIN, and NOUT within it)
constexpr int32_t MAXOUT = 10;      // output cells (per-output accumulators of TEST)
constexpr int32_t NLETTERS = 10;    // letters per sequence example
constexpr int32_t NALPHA = 20;      // input units per coded letter position
constexpr int32_t NLETIDX = 300;    // entries of LETIDX, indexed by byte value
constexpr int32_t MAXCELL = 2310;   // cells of all layers (NTOT)
constexpr int32_t MAXSYN = 421310;  // weights and thresholds (NSYN)
constexpr int32_t MAXLAYERCELLS = 2000;
constexpr int32_t NTABLE = 10000;     // entries of the sigmoid table
constexpr int32_t MAXBIN = 20;        // target bins of the balanced sampling
constexpr int32_t NAMELEN = 1024;     // texts and file names of the parameter file
constexpr int32_t MAXFILENAME = 255;  // longest name libf2c's open can take (256-byte buffer)

}  // namespace ormisk
