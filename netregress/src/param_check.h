#pragma once
// The check of the run parameters, made once after the parameter file is read
// and before any example file is opened: values that would overrun the run
// state, divide by zero or break the library's file opening are refused.
#include "run_state.h"

#include <string>
#include <vector>

namespace ormisk {

// One refused value: a line that states the rule, then "label" and the value.
struct Refusal {
  std::string rule;
  std::string label;
  bool is_real = false;
  int32_t ivalue = 0;
  float rvalue = 0;
};

// Whether LEARNC + TESTC (both at least 0) exceeds NCODES; this has its own block.
bool too_many_examples(const Params& p);

// Every other refusal, in parameter order (empty when the run may go on).
std::vector<Refusal> check_params(const Params& p);

// Length of a text without its trailing blanks.
int32_t trimmed_length(const Text& t);

}  // namespace ormisk
