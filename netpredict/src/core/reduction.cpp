#include "core/reduction.h"

#include "netshared/ran.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace veldra {
namespace {

using Block = Reduction::Block;

constexpr std::array<std::string_view, kReduceOptions + 1> kLabels{
    "",
    " IREDUC = 1: AROUND *LREDUC* OUTPUT LETTER SITES",
    " IREDUC = 2: RANDOM LENGTH VERSION OF 1",
    " IREDUC = 3: SINGLE INTERNAL EXONS",
    " IREDUC = 4: SINGLE RANDOM LENGTH INTERNAL EXONS",
    " IREDUC = 5: INITIAL N OR M STRIPED SEQUENCES",
    " IREDUC = 6: RANDOM LENGTH VERSION OF 5",
    " IREDUC = 7: FLANKING SEQUENCE REDUCTION",
    " IREDUC = 8: ALL S/T INPUT WINDOW REDUCTION",
    " IREDUC = 9: ALL S INPUT WINDOW REDUCTION",
    " IREDUC = 10: ALL T INPUT WINDOW REDUCTION",
    " IREDUC = 11: S/T INPUT WINDOW, *LREDUC* REDUCTION",
    " IREDUC = 12: S INPUT WINDOW, *LREDUC* REDUCTION",
    " IREDUC = 13: T INPUT WINDOW, *LREDUC* REDUCTION",
    " IREDUC = 14: S/T INPUT WINDOWS, FALSE N REDUCTION",
    " IREDUC = 15: S INPUT WINDOWS, FALSE N REDUCTION",
    " IREDUC = 16: T INPUT WINDOWS, FALSE N REDUCTION",
};

// One subsequence of the new set: its sequence and its positions from..from + length - 1.
struct Window {
  int32_t seq;
  int64_t from;
  int64_t length;
};

// The reduction's working state: the new set as it is collected, and the seed.
struct Scan {
  RunState& s;
  const Params& p;
  Reduction& r;
  std::vector<Window> kept;  // the first NCODES windows
  int32_t found = 0;         // every window
  int32_t seed = kReduceSeed;

  int32_t length(int32_t seq) const { return s.LCODES[seq]; }
  unsigned char in(int32_t seq, int64_t pos) const { return s.seqin(seq, static_cast<int32_t>(pos)); }
  unsigned char out(int32_t seq, int64_t pos) const { return s.seqout(seq, static_cast<int32_t>(pos)); }

  void take(int32_t seq, int64_t from, int64_t len) {
    ++found;
    if (static_cast<int64_t>(kept.size()) < s.L.NCODES) kept.push_back({seq, from, len});
  }

  // Integer part of (flank + 1) x RAN; exact in double, and below flank + 1.
  int32_t draw(int32_t flank) { return static_cast<int32_t>((static_cast<double>(flank) + 1.0) * RAN(seed)); }
};

// The site test of the flank windows: ILEFT letters before p, IRIGHT after it.
bool flank_site(const Params& p, int64_t pos, int64_t len) { return pos > p.ILEFT && pos + p.IRIGHT <= len; }

// Whether input letter c is a site letter of option 8..16: S or T, S, or T.
bool site_letter(int32_t option, unsigned char c) {
  switch ((option - 8) % 3) {
  case 0: return c == 'S' || c == 'T';
  case 1: return c == 'S';
  default: return c == 'T';
  }
}

// Whether an output letter of sequence seq at max(1, pos - ILEFT) .. min(L, pos + IRIGHT) satisfies pred.
template <class Pred>
bool output_near(const Scan& sc, int32_t seq, int64_t pos, Pred pred) {
  const int64_t last = std::min<int64_t>(sc.length(seq), pos + sc.p.IRIGHT);
  for (int64_t q = std::max<int64_t>(1, pos - sc.p.ILEFT); q <= last; ++q)
    if (pred(sc.out(seq, q))) return true;
  return false;
}

void take_centred(Scan& sc, int32_t seq, int64_t pos) { sc.take(seq, pos - sc.p.NWSIZE / 2, sc.p.NWSIZE); }

// Options 1 and 2.
void flank_sites(Scan& sc, int32_t seq) {
  const Params& p = sc.p;
  const int32_t len = sc.length(seq);
  for (int32_t pos = 1; pos <= len; ++pos) {
    if (sc.out(seq, pos) != p.LREDUC || !flank_site(p, pos, len)) continue;
    int32_t ilran = 0, irran = 0;
    if (p.IREDUC == 2) {
      ilran = sc.draw(p.ILEFT);
      irran = sc.draw(p.IRIGHT);
    }
    sc.take(seq, int64_t{pos} - p.ILEFT - ilran, int64_t{p.ILEFT} + ilran + p.IRIGHT + irran + 1);
  }
}

// Options 3 and 4: from an 'A' to the letter before the next 'D', with flanks.
// Returns false after an exon window above MAXRED (the block is set).
bool exon_sites(Scan& sc, int32_t seq) {
  const Params& p = sc.p;
  const int32_t len = sc.length(seq);
  for (int32_t pos = 1; pos <= len; ++pos) {
    if (sc.out(seq, pos) != 'A' || !flank_site(p, pos, len)) continue;
    // An 'A' at the last position is not searched from: its exon is empty
    // and the window ends at the 'A'.
    int64_t exon = 0;
    bool usable = true;
    if (pos < len) {
      int64_t j = pos + 1;
      while (j <= len && sc.out(seq, j) != 'D') ++j;
      usable = j <= len && j + p.IRIGHT <= len;
      exon = j - pos - 1;
    }
    // Option 4 draws after the search, whether or not it found a usable 'D'.
    int32_t ilran = 0, irran = 0;
    if (p.IREDUC == 4) {
      ilran = sc.draw(p.ILEFT);
      irran = sc.draw(p.IRIGHT);
    }
    if (!usable) continue;
    const int64_t length = int64_t{p.ILEFT} + ilran + exon + p.IRIGHT + irran + 1;
    if (length > sc.s.L.MAXRED) {
      Reduction& r = sc.r;
      r.block = Block::exon;
      r.icode = seq;
      r.exon = static_cast<int32_t>(exon);
      r.ilran = ilran;
      r.irran = irran;
      r.length = length;
      return false;
    }
    sc.take(seq, int64_t{pos} - p.ILEFT - ilran, length);
  }
  return true;
}

// Options 8 to 13.
void centred_sites(Scan& sc, int32_t seq) {
  const Params& p = sc.p;
  for (int32_t pos = 1; pos <= sc.length(seq); ++pos) {
    if (!site_letter(p.IREDUC, sc.in(seq, pos))) continue;
    if (p.IREDUC >= 11 && !output_near(sc, seq, pos, [&](unsigned char o) { return o == p.LREDUC; })) continue;
    take_centred(sc, seq, pos);
  }
}

// Options 14 to 16: learning sites of LREDUC, then learning sites of the
// option's letters near an 'N' or 'T' output, then every test site.
void false_n_passes(Scan& sc, int32_t learnc, int32_t nseq) {
  const Params& p = sc.p;
  for (int32_t seq = 1; seq <= learnc; ++seq)
    for (int32_t pos = 1; pos <= sc.length(seq); ++pos)
      if (sc.out(seq, pos) == p.LREDUC) take_centred(sc, seq, pos);
  for (int32_t seq = 1; seq <= learnc; ++seq)
    for (int32_t pos = 1; pos <= sc.length(seq); ++pos)
      if (site_letter(p.IREDUC, sc.in(seq, pos)) && sc.out(seq, pos) != 'T' &&
          output_near(sc, seq, pos, [](unsigned char o) { return o == 'N' || o == 'T'; }))
        take_centred(sc, seq, pos);
  sc.r.new_learnc = sc.found;
  for (int32_t seq = learnc + 1; seq <= nseq; ++seq)
    for (int32_t pos = 1; pos <= sc.length(seq); ++pos)
      if (site_letter(p.IREDUC, sc.in(seq, pos))) take_centred(sc, seq, pos);
}

// The kept windows replace the store, unless their letters exceed MAXDAT.
void replace_store(Scan& sc) {
  RunState& s = sc.s;
  int64_t total = 0;
  for (const Window& w : sc.kept) total += w.length;
  if (total > s.L.MAXDAT) {
    sc.r.block = Block::total;
    sc.r.length = total;
    return;
  }
  // Every window is read from the old store before the first is written.
  std::vector<unsigned char> in, out;
  std::vector<Name> names;
  in.reserve(static_cast<std::size_t>(total));
  out.reserve(static_cast<std::size_t>(total));
  for (const Window& w : sc.kept) {
    names.push_back(s.SEQNAM[w.seq]);
    for (int64_t pos = w.from; pos < w.from + w.length; ++pos) {
      const bool inside = pos >= 1 && pos <= sc.length(w.seq);
      in.push_back(inside ? sc.in(w.seq, pos) : 'X');
      out.push_back(inside ? sc.out(w.seq, pos) : 'N');
    }
  }
  std::copy(in.begin(), in.end(), s.SEQIN.begin() + 1);
  std::copy(out.begin(), out.end(), s.SEQOUT.begin() + 1);
  for (std::size_t k = 0; k < sc.kept.size(); ++k) {
    const int32_t n = static_cast<int32_t>(k) + 1;
    s.LCODES[n] = static_cast<int32_t>(sc.kept[k].length);
    s.SEQNAM[n] = names[k];
    s.SEQSTART[n] = n == 1 ? 0 : s.SEQSTART[n - 1] + s.LCODES[n - 1];
  }
  s.p.LEARNC = sc.r.new_learnc;
  s.p.TESTC = sc.r.new_testc;
}

// Options 5 to 7.
void trim(Scan& sc, int32_t nseq) {
  RunState& s = sc.s;
  const Params& p = sc.p;
  const bool flanking = p.IREDUC == 7;
  auto marks = [&](unsigned char o) { return flanking ? o != 'f' : o == 'E'; };
  bool known = false;  // whether a sequence so far had first and last positions
  int64_t first = 0, last = 0;
  int64_t written = 0;  // letters of the trimmed sequences so far
  std::vector<int32_t> lengths(static_cast<std::size_t>(nseq) + 1, 0);
  for (int32_t seq = 1; seq <= nseq; ++seq) {
    const int32_t len = sc.length(seq);
    int64_t left = p.ILEFT, right = p.IRIGHT;
    if (p.IREDUC == 6) {
      left += sc.draw(p.ILEFT);
      right += sc.draw(p.IRIGHT);
    }
    int64_t own_first = 0, own_last = 0;
    for (int32_t pos = 1; pos <= len; ++pos)
      if (marks(sc.out(seq, pos))) {
        if (own_first == 0) own_first = pos;
        own_last = pos;
      }
    if (own_first > 0) {
      known = true;
      first = own_first;
      last = own_last;
    }
    int64_t from = 1, to = len;  // kept whole while no positions are known
    if (known && len > 0) {
      const int64_t f = std::min<int64_t>(first, len), l = std::min<int64_t>(last, len);
      if (f - left <= 0) left = f - 1;
      if (l + right > len) right = len - l;
      from = f - left;
      to = l + right;
    }
    // The kept letters move forward; the destination never passes the source.
    const int64_t src = int64_t{s.SEQSTART[seq]} + from;
    const int64_t count = std::max<int64_t>(0, to - from + 1);
    std::copy(s.SEQIN.begin() + src, s.SEQIN.begin() + src + count, s.SEQIN.begin() + written + 1);
    std::copy(s.SEQOUT.begin() + src, s.SEQOUT.begin() + src + count, s.SEQOUT.begin() + written + 1);
    written += count;
    lengths[seq] = static_cast<int32_t>(count);
    if (flanking) sc.r.records.push_back(lengths[seq] / 3 - 12);
  }
  for (int32_t seq = 1; seq <= nseq; ++seq) {
    s.LCODES[seq] = lengths[seq];
    s.SEQSTART[seq] = seq == 1 ? 0 : s.SEQSTART[seq - 1] + s.LCODES[seq - 1];
  }
}

}  // namespace

std::string_view reduction_label(int32_t option) {
  return option >= 1 && option <= kReduceOptions ? kLabels[option] : std::string_view{};
}

Reduction reduce_store(RunState& s) {
  const Params& p = s.p;
  Reduction r;
  r.learnc = p.LEARNC;
  r.testc = p.TESTC;
  const int32_t option = p.IREDUC;
  if (option <= 0) return r;
  if (option > kReduceOptions) {
    r.block = Block::option;
    return r;
  }
  if (p.ILEFT < 0 || p.IRIGHT < 0) {
    r.block = Block::negative_flanks;
    return r;
  }
  const int64_t flanks = int64_t{p.ILEFT} + p.IRIGHT;
  if ((option == 1 && flanks + 1 > s.L.MAXRED) || (option == 2 && 2 * flanks + 1 > s.L.MAXRED)) {
    r.block = Block::flanks;
    return r;
  }
  if (option >= 8 && p.NWSIZE > s.L.MAXRED) {
    r.block = Block::window;
    return r;
  }

  Scan sc{s, p, r, {}};
  const int32_t nseq = p.LEARNC + p.TESTC;
  if (option >= 5 && option <= 7) {
    trim(sc, nseq);
    return r;
  }
  if (option >= 14) {
    false_n_passes(sc, p.LEARNC, nseq);
  } else {
    for (int32_t seq = 1; seq <= nseq; ++seq) {
      if (option <= 2)
        flank_sites(sc, seq);
      else if (option <= 4) {
        if (!exon_sites(sc, seq)) return r;
      } else
        centred_sites(sc, seq);
      if (seq == p.LEARNC) r.new_learnc = sc.found;
    }
  }
  r.new_testc = sc.found - r.new_learnc;
  if (sc.found > s.L.NCODES) {
    r.block = Block::count;
    return r;
  }
  replace_store(sc);
  return r;
}

}  // namespace veldra
