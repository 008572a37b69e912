#pragma once
// Short forms for the list-directed records of VELDRA's blocks on standard
// output: each call writes one record (one line, led by the library's blank).
#include "core/run_state.h"

#include <cstdint>
#include <string_view>

namespace veldra::report {

// An empty line.
void empty();
// A line holding text.
void text(std::string_view s);
// label followed by a value on the same line.
void value(std::string_view label, int32_t v);
void value(std::string_view label, float v);
// label followed by a count that may not fit in 32 bits: written as an integer
// item when it fits, else as the digits with the blank an integer item gets.
void wide_value(std::string_view label, int64_t v);
// label followed by a blank-padded text.
void value(std::string_view label, const Text& t);

}  // namespace veldra::report
