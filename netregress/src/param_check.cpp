#include "param_check.h"

#include <cmath>

namespace ormisk {

int32_t trimmed_length(const Text& t) {
  int32_t n = NAMELEN;
  while (n > 0 && t[n - 1] == ' ') --n;
  return n;
}

bool too_many_examples(const Params& p) {
  return p.LEARNC >= 0 && p.TESTC >= 0 && static_cast<int64_t>(p.LEARNC) + p.TESTC > NCODES;
}

namespace {

struct Collector {
  std::vector<Refusal> out;
  void integer(std::string rule, std::string label, int32_t v) {
    out.push_back({std::move(rule), std::move(label), false, v, 0.0f});
  }
  void real(std::string rule, std::string label, float v) {
    out.push_back({std::move(rule), std::move(label), true, 0, v});
  }
};

}  // namespace

std::vector<Refusal> check_params(const Params& p) {
  Collector c;
  if (p.LEARNC < 0) c.integer(" THE PARAMETER *LEARNC* MUST NOT BE NEGATIVE.", " LEARNC = ", p.LEARNC);
  if (p.TESTC < 0) c.integer(" THE PARAMETER *TESTC* MUST NOT BE NEGATIVE.", " TESTC = ", p.TESTC);
  if (p.LEARNC < 0 || p.TESTC < 0) {
    // The sum is then no measure of the store; each count must fit on its own.
    if (p.LEARNC > NCODES) c.integer(" THE PARAMETER *LEARNC* MUST NOT EXCEED 90000.", " LEARNC = ", p.LEARNC);
    if (p.TESTC > NCODES) c.integer(" THE PARAMETER *TESTC* MUST NOT EXCEED 90000.", " TESTC = ", p.TESTC);
  }
  if (!(p.CUTOFF > 0.0f)) c.real(" THE PARAMETER *CUTOFF* MUST BE GREATER THAN 0.", " CUTOFF = ", p.CUTOFF);
  if (p.ICETA > 0 && (p.NBIN < 1 || p.NBIN > MAXBIN))
    c.integer(" WITH *ICETA* > 0 THE PARAMETER *NBIN* MUST LIE IN 1 TO 20.", " NBIN = ", p.NBIN);
  if (p.TEST_FREQUENCE == 0)
    c.integer(" THE PARAMETER *TEST FREQUENCE* MUST NOT BE 0.", " TEST FREQUENCE = ", p.TEST_FREQUENCE);

  bool sizes_ok = true;
  auto size = [&](const char* rule, const char* label, int32_t v, int32_t most) {
    if (v < 0 || v > most) {
      c.integer(rule, label, v);
      sizes_ok = false;
    }
  };
  size(" THE PARAMETER *NIN* MUST LIE IN 0 TO 400.", " NIN = ", p.NIN, MAXLET);
  size(" THE PARAMETER *NH1* MUST LIE IN 0 TO 2000.", " NH1 = ", p.NH1, MAXLAYERCELLS);
  size(" THE PARAMETER *NH2* MUST LIE IN 0 TO 2000.", " NH2 = ", p.NH2, MAXLAYERCELLS);
  if (p.NH2 > 0 && p.NH1 == 0) {
    c.integer(" THE PARAMETER *NH2* MUST BE 0 WHEN *NH1* IS 0.", " NH2 = ", p.NH2);
    sizes_ok = false;
  }
  size(" THE PARAMETER *NOUT* MUST LIE IN 0 TO 10.", " NOUT = ", p.NOUT, MAXOUT);
  if (sizes_ok) {
    int32_t ntot = p.NIN + p.NH1 + p.NH2 + p.NOUT;
    int32_t below_out = p.NH2 > 0 ? p.NH2 : p.NH1 > 0 ? p.NH1 : p.NIN;
    int32_t nsyn = p.NH1 * (p.NIN + 1) + p.NH2 * (p.NH1 + 1) + p.NOUT * (below_out + 1);
    if (ntot > MAXCELL) c.integer(" THE NETWORK HAS MORE THAN 2310 CELLS.", " CELLS = ", ntot);
    if (nsyn > MAXSYN)
      c.integer(" THE NETWORK HAS MORE THAN 421310 WEIGHTS AND THRESHOLDS.", " WEIGHTS AND THRESHOLDS = ", nsyn);
  }
  if (p.USE_SEQUENCE_INPUT > NLETTERS)
    c.integer(" THE PARAMETER *USE SEQUENCE INPUT* MUST NOT EXCEED 10.",
              " USE SEQUENCE INPUT = ", p.USE_SEQUENCE_INPUT);
  if (p.COMPUTE_CC < 0 && p.DUMP_FREQUENCE == 0)
    c.integer(" THE PARAMETER *DUMP FREQUENCE* MUST NOT BE 0 WHEN SYNAPSES ARE DUMPED.",
              " DUMP FREQUENCE = ", p.DUMP_FREQUENCE);

  // The library's open takes names of at most 255 characters; longer ones overrun it.
  auto name = [&](const char* rule, const Text& t) {
    int32_t n = trimmed_length(t);
    if (n > MAXFILENAME) c.integer(rule, " LENGTH = ", n);
  };
  name(" THE *SYNAPS FILENAME* IS LONGER THAN 255 CHARACTERS.", p.SYNAPS_FILENAME);
  if (p.TESTC > 0) name(" THE *TEST DATA FILENAME* IS LONGER THAN 255 CHARACTERS.", p.TEST_DATA_FILENAME);
  if (p.LEARNC > 0) name(" THE *LEARN DATA FILENAME* IS LONGER THAN 255 CHARACTERS.", p.LEARN_DATA_FILENAME);
  return std::move(c.out);
}

}  // namespace ormisk
