#pragma once
// The steps of the sequence input that need no file: they run after both
// sequence files have been read into the store (io: INPUT), in the order
// merge rules, (DNA recoding, reduction), distance-matrix targets, quality
// digits, run title.
#include "core/run_state.h"

namespace veldra {

// Every output letter of sequences 1..LEARNC + TESTC meets the rules 1..NRULES
// in order: a letter equal to column 1 of a rule becomes its column 3, and the
// later rules see it changed, so rules chain. NRULES <= 20.
void apply_merge_rules(RunState& s);

// Every distance-matrix value of the stored positions: below 0.5 becomes
// SATMIN, then, as it now stands, above 0.5 becomes SATMAX.
void convert_dm_values(RunState& s);

// QDIGIT(k) := the digit k - 1, k = 1..10.
void set_quality_digits(RunState& s);

// The run title from column 20: "IN: ", the NIALPH input letters, "  OUT: " and
// the NOALPH output letters; the columns before and after keep what was read.
void write_title(RunState& s);

}  // namespace veldra
