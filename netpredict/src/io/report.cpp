/*
 * Short forms for report records: each call builds one list-directed write on standard output and
 * chains its items, so one call yields one line.
 */
#include "io/report.h"

#include "netshared/f2c_io.h"

#include <string>

namespace veldra::report {

void empty() { f2c::empty_record(); }

void text(std::string_view s) { f2c::ListWrite(f2c::kStdout).text(s); }

void value(std::string_view label, int32_t v) { f2c::ListWrite(f2c::kStdout).text(label).integer(v); }

void value(std::string_view label, float v) { f2c::ListWrite(f2c::kStdout).text(label).real(v); }

// Counts within the int32 range take the integer path and look like every other value. Larger ones
// become text with a leading blank, e.g. 5000000000 is written as the label, then " 5000000000".
void wide_value(std::string_view label, int64_t v) {
  if (v >= INT32_MIN && v <= INT32_MAX)
    value(label, static_cast<int32_t>(v));
  else {
    std::string digits(1, ' ');
    digits += std::to_string(v);
    f2c::ListWrite(f2c::kStdout).text(label).text(digits);
  }
}

void value(std::string_view label, const Text& t) {
  f2c::ListWrite(f2c::kStdout).text(label).text(std::string_view(t.data(), t.size()));
}

}  // namespace veldra::report
