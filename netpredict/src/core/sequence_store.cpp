/*
 * Rewrites the stored sequences without file access: output letters by merge rules,
 * distance-matrix values into SATMIN or SATMAX, the quality digits, and the alphabets into the run
 * title. The store and its counts must already be filled.
 */
#include "core/sequence_store.h"

#include <string_view>

namespace veldra {

void apply_merge_rules(RunState& s) {
  const Params& p = s.p;
  const int32_t nseq = p.LEARNC + p.TESTC;
  for (int32_t sq = 1; sq <= nseq; ++sq)
    for (int32_t pos = 1; pos <= s.LCODES[sq]; ++pos) {
      unsigned char& c = s.seqout(sq, pos);
      // Each rule tests the letter as earlier rules left it; index 0 is column 1 and index 2 is
      // column 3.
      for (int32_t r = 1; r <= p.NRULES; ++r)
        if (c == static_cast<unsigned char>(p.RULES[r][0])) c = static_cast<unsigned char>(p.RULES[r][2]);
    }
}

void convert_dm_values(RunState& s) {
  const Params& p = s.p;
  const int32_t nseq = p.LEARNC + p.TESTC;
  for (int32_t sq = 1; sq <= nseq; ++sq)
    for (int32_t pos = 1; pos <= s.LCODES[sq]; ++pos)
      for (int32_t u = 1; u <= kDmUnits; ++u) {
        float& v = s.dmval(sq, pos, u);
        // A value of exactly 0.5 stays unchanged; if SATMIN is above 0.5, the next line turns it
        // into SATMAX.
        if (v < 0.5f) v = p.SATMIN;
        if (v > 0.5f) v = p.SATMAX;
      }
}

void set_quality_digits(RunState& s) {
  for (int32_t k = 1; k <= 10; ++k) s.QDIGIT[k] = static_cast<char>('0' + k - 1);
}

void write_title(RunState& s) {
  Params& p = s.p;
  Text& title = p.RUN_IDENTIFICATION;
  int32_t col = 20;  // 1-based column
  auto put = [&](unsigned char c) {
    // Letters past the last column are dropped.
    if (col <= kTextLength) title[col - 1] = static_cast<char>(c);
    ++col;
  };
  for (char c : std::string_view("IN: ")) put(static_cast<unsigned char>(c));
  for (int32_t i = 1; i <= p.NIALPH; ++i) put(p.LETIN[i]);
  for (char c : std::string_view("  OUT: ")) put(static_cast<unsigned char>(c));
  for (int32_t i = 1; i <= p.NOALPH; ++i) put(p.LETOUT[i]);
}

}  // namespace veldra
