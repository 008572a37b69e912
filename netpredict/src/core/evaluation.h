#pragma once
// The evaluation of test windows without I/O: the category assignment CONTRL,
// the window's part of WINOUT (its tallies and per-position strings), and the
// correlation coefficients COR. The I/O parts of WINOUT (the subsequence and
// levels records) are in io/routines.h. Arithmetic as in core/training.h.
#include "core/fault.h"
#include "core/run_state.h"

#include <cstdint>
#include <vector>

namespace veldra {

// What CONTRL gives a window: IHIT (1 for a hit), JCHAMP (the assigned
// category, 0 for none) and JOUT (the observed letter's category, 0 for none).
struct Assignment {
  int32_t hit = 0, champ = 0, out = 0;
};

// CONTRL for the window of sequence icode centred at ipos, from the output
// activities left by the forward pass and the target row of the coding.
// MEVAL 1: the highest activity wins (the lowest index on a tie), a hit when it
// is the observed letter's category (its last match in LETOUT); with IPRIM > 0 a
// centre input letter 'X' is a hit without category. MEVAL 2: category 1 when
// activity 1 > EVAL, else 2, a hit when the observed letter is its letter.
// MEVAL 3: a hit when every |activity - target| < EVAL, then category 2 when
// target 1 is SATMIN, else 1; a miss has no category. Faults: another MEVAL;
// the identification failure (JCHAMP 0, or JOUT 0 with JCHAMP set) except for
// the 'X' hit.
[[nodiscard]] Fault CONTRL(const RunState& s, int32_t icode, int32_t ipos, Assignment& a);

// The tallies of one sequence: evaluated windows, squared error, first-letter
// deviation and distance-matrix error (floats), the hits and distance-matrix
// hits (all, on low values, on high values), and the correct tally per category.
struct SequenceTallies {
  float windows = 0, error = 0, deviation = 0, dm_error = 0;
  int32_t hits = 0, dm_all = 0, dm_low = 0, dm_high = 0;
  std::vector<float> correct;  // 1..MNOA

  explicit SequenceTallies(const RunState& s);
  void clear();
};

// The tallies of a pass, and of its learning snapshot and test part: the sums of
// the sequences' tallies (hits as a float), the real distance-matrix hit sum and
// the assigned tally, which the windows add to directly.
struct PassTallies {
  float windows = 0, error = 0, hits = 0, deviation = 0, dm_error = 0, dm_hits = 0;
  int32_t dm_low = 0, dm_high = 0;
  std::vector<float> correct, assigned;  // 1..MNOA

  explicit PassTallies(const RunState& s);
  // Adds a finished sequence's tallies.
  void add(const SequenceTallies& t);
  // This minus t, tally by tally.
  PassTallies minus(const PassTallies& t) const;
};

// The computing steps of WINOUT for the window of sequence icode at ipos (after
// the coding, the forward pass and, with IDIST > 0, DMPROP), in order: the
// squared error, the distance-matrix error and the first-letter deviation (each
// a double sum added to the float tally); CONTRL; the distance-matrix hits; the
// correct tally of seq and the assigned tally of pass (of the assigned category;
// none without one); the hits; the distance-matrix counts and the real hit sum
// of pass; OUTACT; and in MODE > 0 the per-position strings. A window without
// category shows 'X' in PRDLET and a blank in QUALET. Faults: CONTRL's, after
// the first three tallies.
[[nodiscard]] Fault evaluate_window(RunState& s, int32_t icode, int32_t ipos, SequenceTallies& seq, PassTallies& pass,
                                    Assignment& a);

// COR: one coefficient per category 1..NOALPH from the correct and assigned
// tallies and the set's counts CATTOT(., kind): (TP x TN - FP x FN) / sqrt(D),
// D = (TN + FN)(TN + FP)(TP + FN)(TP + FP) in long double, its root rounded to
// float; 0 when D is 0. FP, FN and TN are floats, the numerator a double.
// Faults: kind not 1 or 2 (at the first category), a negative D.
[[nodiscard]] Fault COR(const RunState& s, int32_t kind, const std::vector<float>& correct,
                        const std::vector<float>& assigned, std::vector<float>& coefficients);

// WINNER's choice of a position's letter from the assignments of two networks
// (categories champ1, champ2 with their winning activities): with iwin 1 the
// common letter when they agree, else the letter of the network with the higher
// activity, the second on a tie; with iwin 2 the first output letter when
// either network predicts it, else the last output letter. It belongs to the
// two-network mode, which no run enters (NETS is 1): nothing calls it.
unsigned char WINNER(const RunState& s, int32_t iwin, int32_t champ1, float act1, int32_t champ2, float act2);

// The best correlation sum of a set: the sum of coefficients 1..n, formed in
// long double and rounded to float, replaces best (and epoch := ilearn) only
// when strictly greater, so the same coefficients again change nothing.
// Returns whether it did.
bool raise_best(float& best, int32_t& epoch, const std::vector<float>& coefficients, int32_t n, int32_t ilearn);

}  // namespace veldra
