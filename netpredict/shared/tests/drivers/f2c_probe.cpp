// Writes records through the libf2c layer, one per line of a table on standard
// input, to pin the library behaviours the network programs rely on.
//
//   W|FORMAT|ITEM|...  formatted record on standard output
//   L|ITEM|...         list-directed record on standard output (no items: empty)
//   O|NAME             open unit 8 on NAME with status OLD
//   N|NAME             open unit 8 on NAME with status NEW
//   F|FORMAT|ITEM|...  formatted record on unit 8
//   R|FORMAT|BRANCH|SLOT|...  formatted read from unit 8
//   Q|BRANCH|SLOT|...         list-directed read from unit 8
//   C                  close unit 8
// ITEM is i:INTEGER, f:REAL or a:TEXT. A read prints one list-directed line: its
// outcome (ok, error, end), then what each slot holds afterwards. SLOT is i or f
// (one integer or real, -1 before the read), iN or fN (N of them), aN (one text
// item of length N) or cN (N one-character items); texts start as dots and are
// printed in brackets. BRANCH is - (none), err or end (error and end of file).
// Formats live until the end of the run, as the library needs them to.
#include "netshared/f2c_io.h"

#include <cstdint>
#include <deque>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split(const std::string& line) {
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
void items(Statement& w, const std::vector<std::string>& f, size_t from) {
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

f2c::Branch branch(const std::string& b) {
  return b == "err" ? f2c::Branch::error : b == "end" ? f2c::Branch::error_and_end : f2c::Branch::none;
}

// One slot of a read: its kind, its count and room for what is read.
struct Slot {
  char kind;
  int n;
  std::vector<int32_t> ints;
  std::vector<float> reals;
  std::string text;
};

std::vector<Slot> slots(const std::vector<std::string>& f, size_t from) {
  std::vector<Slot> out;
  for (size_t k = from; k < f.size(); ++k) {
    Slot s{f[k][0], f[k].size() > 1 ? std::stoi(f[k].substr(1)) : 1, {}, {}, {}};
    s.ints.assign(s.n, -1);
    s.reals.assign(s.n, -1.0f);
    s.text.assign(s.n, '.');
    out.push_back(std::move(s));
  }
  return out;
}

void report(f2c::Outcome o, const std::vector<Slot>& sl) {
  f2c::ListWrite w(f2c::kStdout);
  w.text(o == f2c::Outcome::ok ? "ok" : o == f2c::Outcome::error ? "error" : "end");
  for (const Slot& s : sl) {
    if (s.kind == 'i') w.integers(s.ints.data(), s.n);
    if (s.kind == 'f')
      for (float v : s.reals) w.real(v);
    if (s.kind == 'a' || s.kind == 'c') w.text("[" + s.text + "]");
  }
}

void formatted_read(const std::string& format, const std::string& br, std::vector<Slot> sl) {
  f2c::FmtRead r(8, format.c_str(), branch(br));
  for (Slot& s : sl) {
    if (s.kind == 'i')
      for (int32_t& v : s.ints) r.integer(v);
    if (s.kind == 'f') r.reals(s.reals.data(), s.n);
    if (s.kind == 'a') r.chars(s.text.data(), s.n);
    if (s.kind == 'c') r.each_char(s.text.data(), s.n);
  }
  report(r.finish(), sl);
}

void list_read(const std::string& br, std::vector<Slot> sl) {
  f2c::ListRead r(8, branch(br));
  for (Slot& s : sl) {
    if (s.kind == 'i') r.integers(s.ints.data(), s.n);
    if (s.kind == 'f') r.reals(s.reals.data(), s.n);
  }
  report(r.finish(), sl);
}

}  // namespace

extern "C" int MAIN__(void) {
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
    } else if (op == "N" && f.size() == 2) {
      f2c::open(8, f[1].data(), static_cast<int>(f[1].size()), f2c::FileStatus::NEW);
    } else if (op == "R" && f.size() >= 3) {
      formats.push_back(f[1]);
      formatted_read(formats.back(), f[2], slots(f, 3));
    } else if (op == "Q" && f.size() >= 2) {
      list_read(f[1], slots(f, 2));
    } else if (op == "C") {
      f2c::close(8);
    } else {
      std::cerr << "f2c_probe: bad line: " << line << "\n";
      f2c::stop_failure();
    }
  }
  f2c::stop();
}
