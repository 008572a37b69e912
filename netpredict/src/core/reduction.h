#pragma once
// The sequence reduction without I/O: the store is replaced by subsequences
// around sites chosen by IREDUC, or every sequence is trimmed in place. Its
// records and blocks are written by REDUCE (io/routines.h).
//
// Sites and windows, for sequence i of length L and a site at position p:
// - flank windows (options 1 to 4) start ILEFT (+ ILRAN) letters before p;
// - centred windows (options 8 to 16) hold NWSIZE letters from p - NWSIZE/2;
// - a window position outside 1..L takes the input letter 'X' and the output
//   letter 'N', also where random flanks reach past the sequence's ends;
// - random flanks ILRAN, IRRAN are the integer parts of (ILEFT + 1) x RAN and
//   (IRIGHT + 1) x RAN, the left one first, from a seed that is 999999 at the
//   start of every call.
#include "core/run_state.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace veldra {

// Options 1..16 (IREDUC); 0 or below keeps the sequences complete.
constexpr int32_t kReduceOptions = 16;

// The seed of the random flanks at the start of every reduction.
constexpr int32_t kReduceSeed = 999999;

// The line the option block prints for option 1..16.
std::string_view reduction_label(int32_t option);

// How a reduction went, with the values its records and block show.
struct Reduction {
  enum class Block {
    none,
    option,           // IREDUC above 16
    negative_flanks,  // ILEFT or IRIGHT below 0
    flanks,           // option 1: ILEFT + IRIGHT + 1, option 2: 2 (ILEFT + IRIGHT) + 1 above MAXRED
    window,           // options 8 to 16: NWSIZE above MAXRED
    exon,             // options 3 and 4: an exon window above MAXRED
    count,            // more subsequences than NCODES
    total,            // the letters of the new set above MAXDAT
  };
  Block block = Block::none;
  int32_t learnc = 0, testc = 0;          // the counts on entry
  int32_t new_learnc = 0, new_testc = 0;  // every subsequence found, kept or not
  int32_t icode = 0;                      // exon block: the sequence
  int32_t exon = 0;                       // exon block: the exon length E
  int32_t ilran = 0, irran = 0;           // exon block: the site's random flanks (0 unless drawn)
  int64_t length = 0;                     // exon block: the window length; total block: the new set's letters
  std::vector<int32_t> records;           // option 7: (new length) / 3 - 12 per sequence, in order
};

// REDUCE without its I/O, on sequences 1..LEARNC + TESTC (lengths >= 0, store
// gap-free). Before any site: IREDUC above 16, a negative flank and the
// MAXRED tests of options 1, 2 and 8 to 16 stop it with their block.
//
// Options 1 to 4 and 8 to 16 collect one window per accepted site in store
// order (options 14 to 16: pass 1, pass 2, then pass 3); the windows of
// learning sequences become the new learning set, the rest the new test set,
// each named after its sequence. An exon window above MAXRED stops the scan at
// once; more than NCODES windows (every one counted) give the count block, and
// more letters than MAXDAT the total block; in every blocked case the store
// is left as it was. Otherwise the store, LEARNC and TESTC are replaced.
//
// Options 5 to 7 trim every sequence to first - left .. last + right, clamped
// to the sequence; first and last are its first and last 'E' (5, 6) or non-'f'
// (7) output letter. A sequence without one reuses the positions of the last
// sequence that had them (pulled back inside its own length), and is kept
// whole while no sequence before it had them. They never fail.
//
// IREDUC 0 or below changes nothing.
[[nodiscard]] Reduction reduce_store(RunState& s);

}  // namespace veldra
