#pragma once
// Hand-built run states for the unit tests: parameters set in code and
// sequences stored as INPUT would store them.
#include "core/run_state.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace veldra::testing {

// A network of NIALPH letters, NOALPH categories, one hidden layer of 3 cells.
inline std::unique_ptr<RunState> make_state(const std::string& letin, const std::string& letout, int32_t nwsize,
                                            const Limits& limits = kLimitsDefault) {
  auto s = std::make_unique<RunState>(limits);
  Params& p = s->p;
  p.NIALPH = static_cast<int32_t>(letin.size());
  p.NOALPH = static_cast<int32_t>(letout.size());
  std::memcpy(&p.LETIN[1], letin.data(), letin.size());
  std::memcpy(&p.LETOUT[1], letout.data(), letout.size());
  p.NWSIZE = nwsize;
  p.N2HID = 3;
  p.NLAYER = 3;
  p.IFULL = -1;
  p.SATMIN = 0.1f;
  p.SATMAX = 0.9f;
  p.OFFNUM = 0.1f;
  p.ONNUM = 0.9f;
  p.CUTOFF = 10.0f;
  return s;
}

// Stores the sequences (input letters, output letters) one after the other as
// sequences 1..n; the first `learning` of them are the learning set.
inline void store(RunState& s, const std::vector<std::pair<std::string, std::string>>& seqs, int32_t learning) {
  int32_t start = 0;
  for (size_t k = 0; k < seqs.size(); ++k) {
    const int32_t i = static_cast<int32_t>(k) + 1;
    const auto& [in, out] = seqs[k];
    s.LCODES[i] = static_cast<int32_t>(in.size());
    s.SEQSTART[i] = start;
    std::string name = "SEQ" + std::to_string(i);
    name.resize(kNameLength, ' ');
    std::memcpy(s.SEQNAM[i].data(), name.data(), kNameLength);
    std::memcpy(&s.SEQIN[start + 1], in.data(), in.size());
    std::memcpy(&s.SEQOUT[start + 1], out.data(), out.size());
    start += s.LCODES[i];
  }
  s.p.LEARNC = learning;
  s.p.TESTC = static_cast<int32_t>(seqs.size()) - learning;
}

}  // namespace veldra::testing
