#pragma once
// The run-parameter file without its I/O: the items in file order with their
// comment lines, the sizes derived from them, the numbered checks that stop a
// run while the file is read, and the further refusals made after its last item.
#include "core/run_state.h"

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace veldra {

// How an item is read: a text (A80), a list-directed integer or real, an
// alphabet (80A1) of NIALPH or NOALPH letters, NRULES merge-rule records (A80),
// NOALPH list-directed integers (IRPEAT), or one letter (80A1).
enum class ItemKind { text, integer, real, input_alphabet, output_alphabet, rules, repeats, letter };

using ItemField =
    std::variant<std::monostate, Text Params::*, int32_t Params::*, float Params::*, unsigned char Params::*>;

struct Item {
  int32_t number;    // 1..80
  int32_t comments;  // comment lines before the item
  ItemKind kind;
  const char* name;  // as the program prints it
  ItemField field;   // the member read, for text, integer, real and letter items
};

// The 80 items in file order (117 comment lines in all).
const std::array<Item, 80>& parameter_items();

// The network sizes that follow from the parameters, in 64 bits so that no
// value can overflow (they are checked against the limits before they are used).
struct Sizes {
  std::array<int64_t, kMaxLayers + 1> cells{};  // cells of layer 1..NLAYER (NLAYER 2..5)
  int64_t nfeed = 0;                            // cells of layer NLAYER - 1
  int64_t nsyn = 0;                             // weights and thresholds
  int64_t ntcell = 0;                           // cells of all layers
};

// Input cells: NIALPH x NWSIZE plus the position and size cells, or LENPAT x
// NWSIZE with pattern coding; then the composition cells with LCOMPO > 0.
int64_t input_cells(const Params& p);

// The layer sizes and counts for NLAYER in 2..5 (zeros otherwise).
Sizes derived_sizes(const Params& p);

// Check n (1..16) of the parameter file: true when it fails. Checks 14 and 15
// read the sizes; the others only the parameters and limits.
bool check_fails(int32_t n, const Params& p, const Limits& l, const Sizes& z);

// The checks that run right after item `item` is read, in order (empty for
// items that have none). After item 29 the sizes are computed first.
std::vector<int32_t> checks_after_item(int32_t item);

// One value a refusal shows: a label and an integer or a real.
struct RefusedValue {
  std::string label;
  std::variant<int32_t, float> value;
};

// One refused parameter or combination: the line that states the rule, then
// the values concerned.
struct Refusal {
  std::string rule;
  std::vector<RefusedValue> values;
};

// Values the run cannot hold or use, checked after the last item and before any
// data file is opened: counts, tables, divisors (MAXLEN only with size cells), receptive fields, the
// distance-matrix units, and the preparation steps that would break the
// distance-matrix values. Empty when the run may go on.
std::vector<Refusal> refusals(const Params& p, const Sizes& z);

}  // namespace veldra
