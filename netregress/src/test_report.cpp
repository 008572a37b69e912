// TEST and PEARSN: evaluation of the learning and test examples and its report.
#include "netshared/f2c_io.h"
#include "network.h"
#include "routines.h"
#include "statistics.h"

#include <algorithm>
#include <array>
#include <vector>

namespace ormisk {
namespace {

[[noreturn]] void correlation_failure() { f2c::stop_failure("ERROR WHEN COMPUTING CORRELATION COEFFICIENTS"); }

float cor(int32_t h1, int32_t h2, int32_t m1, int32_t m2) {
  float r = 0.0f;
  if (!COR(h1, h2, m1, m2, r)) correlation_failure();
  return r;
}

OneCellCounts minus(const OneCellCounts& a, const OneCellCounts& b) {
  return {a.low - b.low, a.high - b.high, a.low_hits - b.low_hits, a.high_hits - b.high_hits};
}

ThreeCellCounts minus(const ThreeCellCounts& a, const ThreeCellCounts& b) {
  ThreeCellCounts d;
  for (int t = 1; t <= 3; ++t) {
    d.N[t] = a.N[t] - b.N[t];
    for (int o = 1; o <= 3; ++o) d.K[t][o] = a.K[t][o] - b.K[t][o];
  }
  return d;
}

float percent(int32_t ok, int32_t n) { return static_cast<float>(100.0 * ok / n); }

// One output cell: the OK line, then the coefficient; returns it.
float one_cell_report(const char* ok_format, const char* cor_format, int32_t n, const OneCellCounts& c) {
  int32_t ok = c.low_hits + c.high_hits;
  f2c::FmtWrite(f2c::kStdout, ok_format)
      .integer(n)
      .integer(ok)
      .real(percent(ok, n))
      .integer(c.low)
      .integer(c.low_hits)
      .integer(c.high)
      .integer(c.high_hits);
  float r = cor(c.high_hits, c.low_hits, c.low - c.low_hits, c.high - c.high_hits);
  f2c::FmtWrite(f2c::kStdout, cor_format).real(r);
  return r;
}

// Three output cells: OK line, matrix, the three coefficients; returns their sum.
float three_cell_report(const char* ok_format, const char* matrix_format, const char* cor_format, int32_t n,
                        const ThreeCellCounts& c) {
  const auto& K = c.K;
  int32_t ok = K[1][1] + K[2][2] + K[3][3];
  f2c::FmtWrite(f2c::kStdout, ok_format)
      .integer(n)
      .integer(ok)
      .real(percent(ok, n))
      .integer(c.N[1])
      .integer(K[1][1])
      .integer(c.N[2])
      .integer(K[2][2])
      .integer(c.N[3])
      .integer(K[3][3]);
  {
    f2c::FmtWrite w(f2c::kStdout, matrix_format);
    for (int o = 1; o <= 3; ++o)
      for (int t = 1; t <= 3; ++t) w.integer(K[t][o]);
  }
  std::array<float, 4> r{};
  for (int k = 1; k <= 3; ++k) {
    int32_t neither = 0, row = 0, col = 0;
    for (int t = 1; t <= 3; ++t)
      for (int o = 1; o <= 3; ++o) {
        if (t != k && o != k) neither += K[t][o];
        if (t == k && o != k) row += K[t][o];
        if (t != k && o == k) col += K[t][o];
      }
    r[k] = cor(K[k][k], neither, row, col);
  }
  f2c::FmtWrite(f2c::kStdout, cor_format).real(r[1]).real(r[2]).real(r[3]);
  return static_cast<float>(static_cast<double>(r[1]) + r[2] + r[3]);
}

}  // namespace

void TEST(RunState& s, int32_t kind, float& cc, float& pearson, float& terr) {
  const Params& p = s.p;
  if (kind < 1 || kind > 3) {
    f2c::ListWrite(f2c::kStdout).text(" TEST:");
    f2c::ListWrite(f2c::kStdout)
        .text(" THE PARAMETER *KIND* IN TEST MUST                   BE 1, 2 OR 3. KIND = ")
        .integer(kind);
    f2c::stop_failure();
  }
  if (kind != 3) {
    if (s.ILEARN > 0)
      f2c::FmtWrite(f2c::kStdout, "(/,' LEARNING CYCLE: ',I7)").integer(s.ILEARN);
    else
      f2c::ListWrite(f2c::kStdout).text("PRELEARNING CYCLE: ");
  }
  const int32_t first = kind == 3 ? p.LEARNC + 1 : 1;
  const int32_t last = kind == 1 ? p.LEARNC : p.LEARNC + p.TESTC;
  const bool counts = p.COMPUTE_CC > 0;
  const int32_t out0 = s.NTOT - p.NOUT + 1;  // first output cell in ACTIV

  double sum = 0.0, sum_snap = 0.0;
  OneCellCounts one, one_snap;
  ThreeCellCounts three, three_snap;
  std::array<float, MAXOUT + 1> se{};
  // The outputs of every example, kept for the Pearson sums: PEARSN would only
  // compute them again with the same weights.
  std::vector<float> outputs(static_cast<std::size_t>(std::max(last - first + 1, 0)) * p.NOUT);
  for (int32_t ex = first; ex <= last; ++ex) {
    load_example(s, ex);
    FORWRD(s);
    std::copy_n(s.ACTIV.begin() + out0, p.NOUT, outputs.begin() + static_cast<std::size_t>(ex - first) * p.NOUT);
    double exerr = 0.0;
    for (int32_t i = 1; i <= p.NOUT; ++i) {
      float e = static_cast<float>(static_cast<double>(s.TARGET[i]) - s.output(i));
      se[i] = static_cast<float>(static_cast<double>(e) * e);
      exerr += se[i];
    }
    sum += exerr;
    if (counts && p.NOUT == 1) one.add(s.TARGET[1], s.output(1), p.ONNUM);
    if (counts && p.NOUT == 3) three.add(s.TARGET.data() + 1, s.ACTIV.data() + out0);
    if (ex == p.LEARNC) {
      sum_snap = sum;
      one_snap = one;
      three_snap = three;
    }
    if (p.SINGLE_EXAMPLE_OUTPUT == 1 || p.SINGLE_EXAMPLE_OUTPUT == 2) {
      if (ex == p.LEARNC + 1) f2c::FmtWrite(f2c::kStdout, "(/,' TEST SEQUENCES: ')");
    }
    if (p.SINGLE_EXAMPLE_OUTPUT == 1) {
      // Numeric examples carry no letters: their field prints blank.
      std::array<char, NLETTERS> letters;
      const char* seq = s.seqin(ex);
      for (int k = 0; k < NLETTERS; ++k) letters[k] = seq[k] == '\0' ? ' ' : seq[k];
      for (int32_t i = 1; i <= p.NOUT; ++i)
        f2c::FmtWrite(f2c::kStdout, "(' #',I6,1X,10A1,'  TARGET',I1,': ',F10.6,'  OUTPUT: ',F10.6,'  ERROR: ',F12.6)")
            .integer(ex)
            .each_char(letters.data(), NLETTERS)
            .integer(i)
            .real(s.TARGET[i])
            .real(s.output(i))
            .real(se[i]);
    } else if (p.SINGLE_EXAMPLE_OUTPUT == 2) {
      f2c::FmtWrite(f2c::kStdout, "(' #',I6,200(F10.5,1X))")
          .integer(ex)
          .reals(s.exin(ex), p.NIN)
          .reals(s.TARGET.data() + 1, p.NOUT)
          .reals(s.ACTIV.data() + out0, p.NOUT);
    }
  }

  if ((kind == 1 || kind == 2) && p.LEARNC > 0) {
    f2c::empty_record();
    f2c::FmtWrite(f2c::kStdout, "(' LEARNING SAMPLE ERROR: ',F20.10)").real(static_cast<float>(sum_snap));
    f2c::FmtWrite(f2c::kStdout, "(' LEARNING SAMPLE AVERAGE EXAMPLE ERROR:     ',F20.10)")
        .real(static_cast<float>(sum_snap / p.LEARNC));
    PEARSN(s, 1, p.LEARNC, outputs.data(), pearson);
    if (counts && p.NOUT == 1)
      cc = one_cell_report("(' LEARNING SAMPLE OK: ',I7,1X,I7,1X,F6.2,1X,6I8)", "(' LEARNING CORRELATION: ',F10.6)",
                           p.LEARNC, one_snap);
    if (counts && p.NOUT == 3)
      cc = three_cell_report("(' LEARNING SAMPLE OK: ',I7,1X,I7,1X,F6.2,1X,6I8)", "(' MATRIXL',9(I7,1X))",
                             "(' LEARNING CORRELATION: ',3(F10.6,2X))", p.LEARNC, three_snap);
  }
  if ((kind == 2 || kind == 3) && p.TESTC > 0) {
    const double e = sum - sum_snap;
    f2c::FmtWrite(f2c::kStdout, "(' TEST SAMPLE ERROR:     ',F20.10)").real(static_cast<float>(e));
    f2c::FmtWrite(f2c::kStdout, "(' TEST SAMPLE AVERAGE EXAMPLE ERROR:     ',F20.10)")
        .real(static_cast<float>(e / p.TESTC));
    terr = static_cast<float>(e / p.TESTC);
    PEARSN(s, p.LEARNC + 1, p.LEARNC + p.TESTC,
           outputs.data() + static_cast<std::size_t>(p.LEARNC + 1 - first) * p.NOUT, pearson);
    if (counts && p.NOUT == 1)
      cc = one_cell_report("(' TEST SAMPLE OK: ',I7,1X,I7,1X,F6.2,1X,6I8)", "(' TEST CORRELATION: ',F10.6)", p.TESTC,
                           minus(one, one_snap));
    if (counts && p.NOUT == 3)
      cc = three_cell_report("(' TEST SAMPLE OK: ',I7,1X,I7,1X,F6.2,1X,6I8)", "(' MATRIXT',9(I7,1X))",
                             "(' TEST CORRELATION: ',3(F10.6,2X))", p.TESTC, minus(three, three_snap));
  }
}

void PEARSN(RunState& s, int32_t first, int32_t last, const float* outputs, float& r) {
  const int32_t nout = s.p.NOUT;
  std::array<PearsonSums, MAXOUT + 1> sums{};
  for (int32_t ex = first; ex <= last; ++ex) {
    const float* tgt = s.extgt(ex);
    const float* out = outputs;
    if (outputs) {
      outputs += nout;
    } else {
      load_example(s, ex);
      FORWRD(s);
      out = s.ACTIV.data() + (s.NTOT - nout + 1);
    }
    for (int32_t i = 0; i < nout; ++i) sums[i + 1].add(tgt[i], out[i]);
  }
  const double n = static_cast<float>(last - first + 1);
  const char* format = last <= s.p.LEARNC ? "(' LEARNING PEARSON CORRELATION FOR TARGET',I2,': ',F10.6)"
                                          : "(' TEST PEARSON CORRELATION FOR TARGET',I2,': ',F10.6)";
  for (int32_t i = 1; i <= nout; ++i) {
    float ri = pearson(sums[i], n);
    f2c::FmtWrite(f2c::kStdout, format).integer(i).real(ri);
    if (i == 1) r = ri;
  }
}

}  // namespace ormisk
