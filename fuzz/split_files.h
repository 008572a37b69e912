// Several files in one fuzz input: the input is cut at every line that is
// exactly "=====" (the line break after it belongs to the separator).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

inline std::vector<std::string_view> SplitFiles(const unsigned char *data, size_t size, size_t max_parts) {
  std::string_view all(reinterpret_cast<const char *>(data), size);
  std::vector<std::string_view> parts;
  size_t from = 0;
  for (size_t at = 0; parts.size() + 1 < max_parts;) {
    at = all.find("=====\n", at);
    if (at == std::string_view::npos) break;
    if (at > 0 && all[at - 1] != '\n') {
      ++at;
      continue;
    }
    parts.push_back(all.substr(from, at - from));
    from = at = at + 6;
  }
  parts.push_back(all.substr(from));
  return parts;
}
