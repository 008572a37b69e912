// Writes records through the libf2c layer, one per line of a table on standard
// input, to pin the library behaviours the network programs rely on.
//
//   W|FORMAT|ITEM|...  formatted record on standard output
//   L|ITEM|...         list-directed record on standard output (no items: empty)
//   O|NAME             open unit 8 on NAME with status OLD
//   F|FORMAT|ITEM|...  formatted record on unit 8
//   C                  close unit 8
// ITEM is i:INTEGER, f:REAL or a:TEXT. Formats live until the end of the run,
// as the library needs them to.
#include "netshared/f2c_io.hpp"

#include <deque>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split(const std::string& line)
{
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t bar = line.find('|', start);
    out.push_back(line.substr(start, bar - start));
    if (bar == std::string::npos) return out;
    start = bar + 1;
  }
}

template <class Statement>
void items(Statement& w, const std::vector<std::string>& f, size_t from)
{
  for (size_t k = from; k < f.size(); ++k) {
    const std::string& v = f[k];
    std::string body = v.substr(2);
    if (v.rfind("i:", 0) == 0)
      w.integer(static_cast<int32_t>(std::stol(body)));
    else if (v.rfind("f:", 0) == 0)
      w.real(std::stof(body));
    else
      w.text_item(body);
  }
}

struct Formatted {
  f2c::FmtWrite w;
  Formatted(int unit, const char* fmt) : w(unit, fmt) {}
  void integer(int32_t v) { w.integer(v); }
  void real(float v) { w.real(v); }
  void text_item(const std::string& s) { w.chars(s.data(), static_cast<int>(s.size())); }
};

struct Listed {
  f2c::ListWrite w{f2c::kStdout};
  void integer(int32_t v) { w.integer(v); }
  void real(float v) { w.real(v); }
  void text_item(const std::string& s) { w.text(s); }
};

} // namespace

extern "C" int MAIN__(void)
{
  std::deque<std::string> formats;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::vector<std::string> f = split(line);
    const std::string& op = f[0];
    if ((op == "W" || op == "F") && f.size() >= 2) {
      formats.push_back(f[1]);
      Formatted w(op == "W" ? f2c::kStdout : 8, formats.back().c_str());
      items(w, f, 2);
    } else if (op == "L") {
      Listed w;
      items(w, f, 1);
    } else if (op == "O" && f.size() == 2) {
      f2c::open_old(8, f[1].data(), static_cast<int>(f[1].size()));
    } else if (op == "C") {
      f2c::close(8);
    } else {
      std::cerr << "f2c_probe: bad line: " << line << "\n";
      f2c::stop_failure();
    }
  }
  f2c::stop();
}
