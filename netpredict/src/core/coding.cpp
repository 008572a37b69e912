/*
 * Turns one window of a sequence into input cells and a target row, and prepares the per-sequence
 * values those codings read. code_window picks CODING (pattern values per slot) or RCODEW (one
 * ONNUM cell per slot in an OFFNUM block, then optional extra cells), and both finish through
 * target_row, which reads SEQOUT and CATIDX. RCODEW copies COMPVC, so COMPOS must have run first,
 * and CATSUM sums the SEQCAT counts that CATCNT adds. CLEAN rewrites SEQOUT in place, which
 * changes what later target rows and counts see.
 */
#include "core/coding.h"

#include <algorithm>
#include <cstdlib>

namespace veldra {

namespace {

bool is_x(unsigned char c) { return c == 'X' || c == 'x'; }

void fill_cells(float* in, int32_t first, int32_t last, float v) {
  for (int32_t c = first; c <= last; ++c) in[c] = v;
}

// The target row of position ipos: SATMIN everywhere, SATMAX at the category
// of the centre output letter. Letters for which `keeps` holds keep the row at
// SATMIN; any other letter outside the output alphabet is a fault of `kind`.
template <class Keeps>
Fault target_row(RunState& s, int32_t iseq, int32_t ipos, Keeps keeps, Fault::Kind kind) {
  const Params& p = s.p;
  for (int32_t j = 1; j <= p.NOALPH; ++j) s.target(j, ipos) = p.SATMIN;
  const unsigned char c = s.seqout(iseq, ipos);
  // A kept letter returns before the CATIDX lookup, so it leaves an all-SATMIN row and no fault.
  if (keeps(c)) return {};
  const int32_t k = s.CATIDX[c];
  // CATIDX 0 marks a letter outside the output alphabet; the row is already all SATMIN when the
  // fault returns.
  if (k == 0) return {kind, iseq, ipos, c};
  s.target(k, ipos) = p.SATMAX;
  return {};
}

// The two cells v and 1 - v.
int32_t pair_cells(float* in, int32_t cell, double v) {
  // The second cell is 1 minus the rounded first, so v = 0.25 gives 0.25 and 0.75; the return
  // value is the next free cell.
  const float f = static_cast<float>(v);
  in[cell] = f;
  in[cell + 1] = static_cast<float>(1.0 - f);
  return cell + 2;
}

}  // namespace

bool letters_known_good(const RunState& s, int32_t iseq) {
  const unsigned char* letters = s.SEQIN.data() + s.SEQSTART[iseq];
  for (int32_t q = 1; q <= s.LCODES[iseq]; ++q)
    if (s.LETIDX[letters[q]] == 0 && !is_x(letters[q])) return false;
  return true;
}

Fault RCODEW(RunState& s, int32_t iseq, int32_t ipos, LitCells* lit) {
  const Params& p = s.p;
  const int32_t h = p.NWSIZE / 2;
  const int32_t len = s.LCODES[iseq];
  const int32_t na = p.NIALPH;
  const unsigned char* letters = s.SEQIN.data() + s.SEQSTART[iseq];  // letters[1..len]
  const int32_t* index = s.LETIDX.data();
  float* in = s.ACTIV.data();  // the input layer starts the cell vector

  // The check runs before any cell is written, so a letter fault leaves ACTIV as it was.
  if (!lit || !lit->good_letters)
    for (int32_t q = std::max(1, ipos - h); q <= std::min(len, ipos + h); ++q) {
      const unsigned char c = letters[q];
      if (index[c] == 0 && !is_x(c)) return {Fault::Kind::input_letter, iseq, q, c};
    }
  if (lit && lit->reset)
    for (const int32_t c : *lit->reset) in[c] = p.OFFNUM;
  else
    fill_cells(in, 1, p.NWSIZE * na, p.OFFNUM);
  std::vector<int32_t>* listed = lit ? &lit->cells : nullptr;
  if (listed) listed->clear();
  const float on = p.ONNUM;
  for (int32_t j = 1; j <= p.NWSIZE; ++j) {
    // Slot 1 holds the rightmost position: with NWSIZE 5 (h 2) and ipos 1, slot 1 holds position
    // 3, while slots 4 and 5 (q 0 and -1) fall before the start and each lights its own last cell.
    const int32_t q = ipos + h + 1 - j;
    int32_t cell;
    if (q >= 1 && q <= len) {
      const unsigned char c = letters[q];
      // An 'X' or 'x' leaves its whole slot at OFFNUM and adds nothing to the list.
      if (is_x(c)) continue;
      cell = (j - 1) * na + index[c];
    } else {
      cell = j * na;  // the last letter stands for the positions beyond the ends
    }
    in[cell] = on;
    if (listed) listed->push_back(cell);
  }

  if (Fault f = target_row(s, iseq, ipos, is_x, Fault::Kind::output_letter)) return f;

  // Slot h + 1 holds position ipos; clearing it leaves its ONNUM cell in the list, which names
  // cells that may differ from OFFNUM.
  if (p.IPRIM > 0) fill_cells(in, h * na + 1, (h + 1) * na, p.OFFNUM);
  if (p.IHOLEL > 0) fill_cells(in, (p.IHOLEL - 1) * na + 1, p.IHOLER * na, p.OFFNUM);

  // Extra cells follow the letter block directly; the position and size features take two cells
  // each.
  int32_t cell = na * p.NWSIZE + 1;
  if (p.LENPOS == 1) {
    cell = pair_cells(in, cell, static_cast<double>(ipos) / len);
  } else if (p.LENPOS >= 2) {
    const int64_t period = p.LENPOS;
    double f;
    // A triangle over 0..2 x period: with LENPOS 10, ipos 5 and ipos 15 both give 0.5, and ipos 20
    // or more gives 0.
    if (ipos < period)
      f = static_cast<double>(ipos) / period;
    else if (ipos > 2 * period)
      f = 0.0;
    else
      f = 1.0 - static_cast<double>(ipos - period) / period;
    cell = pair_cells(in, cell, f);
  }
  if (p.LSIZE > 0) cell = pair_cells(in, cell, static_cast<double>(len) / p.MAXLEN);
  if (p.LCOMPO > 0)
    for (int32_t m = 1; m <= kCompositionCells; ++m) in[cell++] = s.compvc(iseq, m);
  if (listed)
    for (int32_t c = na * p.NWSIZE + 1; c < cell; ++c) listed->push_back(c);
  return {};
}

Fault CODING(RunState& s, int32_t iseq, int32_t ipos) {
  const Params& p = s.p;
  const int32_t h = p.NWSIZE / 2;
  const int32_t len = s.LCODES[iseq];
  float* in = s.ACTIV.data();
  for (int32_t n = 1; n <= 2 * h + 1; ++n) {
    // Slot n holds position ipos - h + n - 1, left to right, the reverse of RCODEW's slot order.
    const int32_t q = ipos - h + n - 1;
    int32_t letter = q >= 1 && q <= len ? s.LETIDX[s.seqin(iseq, q)] : 0;
    if (letter == 0) letter = p.NIALPH;  // outside the sequence or the alphabet
    const int32_t base = (n - 1) * p.LENPAT;
    for (int32_t m = 1; m <= p.LENPAT; ++m) in[base + m] = s.pattrn(letter, m);
  }
  // Only upper-case 'X' is kept here; a lower-case 'x' must be an output letter or it faults.
  return target_row(
      s, iseq, ipos, [](unsigned char c) { return c == 'X'; }, Fault::Kind::coding_category);
}

Fault code_window(RunState& s, int32_t iseq, int32_t ipos) {
  return s.p.LENPAT > 0 ? CODING(s, iseq, ipos) : RCODEW(s, iseq, ipos);
}

Fault COMPOS(RunState& s) {
  const int32_t nseq = s.p.LEARNC + s.p.TESTC;
  for (int32_t sq = 1; sq <= nseq; ++sq) {
    const int32_t len = s.LCODES[sq];
    int32_t n = 0;
    for (int32_t pos = s.ISKIP + 1; pos <= len - s.ISKIP; ++pos) {
      if (s.seqout(sq, pos) == '-') continue;
      const int32_t letter = s.LETIDX[s.seqin(sq, pos)];
      // Adds onto what COMPVC already holds, so its entries must start at zero for the shares to
      // come out right.
      if (letter >= 1 && letter <= kCompositionCells) s.compvc(sq, letter) += 1.0f;
      ++n;
    }
    // Stops at the first sequence with no counted position; the sequences before it are already
    // normalised.
    if (n == 0) return {Fault::Kind::empty_composition, sq, n, 0};
    // 3 counts of letter 1 out of n = 10 counted positions give COMPVC(s, 1) = 0.3.
    for (int32_t m = 1; m <= kCompositionCells; ++m)
      s.compvc(sq, m) = static_cast<float>(static_cast<double>(s.compvc(sq, m)) / n);
  }
  return {};
}

bool counted_window(const RunState& s, int32_t len, int32_t pos, unsigned char out) {
  // The absolute value is taken in 64 bits so IFULL = -2^31 cannot overflow, and && tests the step
  // before the modulo so IFULL 0 never divides; with IFULL 3 or -3 and NBASE 1, positions 1, 4, 7,
  // ... pass the step test.
  const int64_t step = std::llabs(int64_t{s.p.IFULL});
  return pos > s.ISKIP && pos <= len - s.ISKIP && step != 0 && pos % step == s.NBASE && out != '-';
}

void CATCNT(RunState& s, int32_t nl, int32_t nt) {
  const Params& p = s.p;
  for (int32_t sq = 1; sq <= nl + nt; ++sq) {
    const int32_t len = s.LCODES[sq];
    if (p.IDIST > 0) s.dmcnt(sq, 1) = s.dmcnt(sq, 2) = 0;
    for (int32_t pos = 1; pos <= len; ++pos) {
      const unsigned char c = s.seqout(sq, pos);
      if (!counted_window(s, len, pos, c)) continue;
      for (int32_t k = 1; k <= p.NOALPH; ++k)
        if (p.LETOUT[k] == c) ++s.seqcat(sq, k);
      if (p.IDIST > 0)
        for (int32_t u = 1; u <= kDmUnits; ++u) ++s.dmcnt(sq, s.dmval(sq, pos, u) < 0.5f ? 1 : 2);
    }
  }
}

void CATSUM(RunState& s, int32_t nl, int32_t nt) {
  const Params& p = s.p;
  for (int32_t k = 1; k <= p.NOALPH; ++k) s.cattot(k, 1) = s.cattot(k, 2) = 0;
  if (p.IDIST > 0)
    for (auto& row : s.DMTOT) row.fill(0);
  auto add = [&](int32_t first, int32_t last, int32_t set) {
    for (int32_t sq = first; sq <= last; ++sq) {
      for (int32_t k = 1; k <= p.NOALPH; ++k) s.cattot(k, set) += s.seqcat(sq, k);
      if (p.IDIST > 0)
        for (int32_t e = 1; e <= kDmUnits; ++e) s.DMTOT[e][set] += s.dmcnt(sq, e);
    }
  };
  add(1, nl, 1);
  if (nt > 0) add(nl + 1, nl + nt, 2);
}

void CLEAN(RunState& s) {
  const Params& p = s.p;
  const int32_t nseq = p.LEARNC + p.TESTC;
  for (int32_t sq = 1; sq <= nseq; ++sq) {
    for (int32_t pos = 1; pos <= s.LCODES[sq]; ++pos) {
      unsigned char& c = s.seqout(sq, pos);
      if (p.IPRIM > 0) {
        c = s.seqin(sq, pos);
        continue;
      }
      if (c == 'X' || c == '-') continue;
      const auto first = p.LETOUT.begin() + 1;
      if (std::find(first, first + p.NOALPH, c) == first + p.NOALPH) c = p.LETOUT[p.NOALPH];
    }
  }
}

void RAMPTG(RunState& s, int32_t iseq) {
  const Params& p = s.p;
  const int32_t len = s.LCODES[iseq];
  // Computed in double from the float constants: i 1 gives about 0.90, i 20 about 0.14.
  auto ramp = [](int32_t i) { return static_cast<float>(static_cast<double>(0.94f) - static_cast<double>(0.04f) * i); };
  auto grade = [&](int32_t q, int32_t i) {
    if (q < 1 || q > len) return;
    s.target(1, q) = ramp(i);
    s.target(2, q) = static_cast<float>(1.0 - ramp(i));
  };
  for (int32_t pos = 1; pos <= len; ++pos) s.target(2, pos) = p.SATMAX;
  const unsigned char first = p.LETOUT[1];
  int32_t start = 0, end = 0;  // 0: not known
  for (int32_t pos = 2; pos <= len - 2; ++pos) {
    const unsigned char c = s.seqout(iseq, pos);
    if (c == first && s.seqout(iseq, pos - 1) != c) start = pos;
    if (c == first && s.seqout(iseq, pos + 1) != c) end = pos;
    if (start == 0 || end == 0) continue;
    // The segment is graded only when start >= 20 and 20 positions follow end; otherwise it is
    // dropped.
    if (start >= 20 && end + 20 <= len) {
      for (int32_t i = 1; i <= 20; ++i) {
        grade(start - i, i);
        grade(start + i - 1, i);
      }
      // Later loops overwrite earlier ones: for a segment 30..35 in a sequence of 100, positions
      // 30..33 keep the start ramp 1..4, 36..55 take the ramp after end, and 35 and 34 end with
      // ramp 1 and 2 (inner is 2).
      for (int32_t i = 1; i <= 20; ++i) grade(end + i, i);
      const int32_t inner = end - start > 40 ? 20 : (end - start) / 2;
      for (int32_t i = 1; i <= inner; ++i) grade(end - i + 1, i);
    }
    start = end = 0;
  }
}

}  // namespace veldra
