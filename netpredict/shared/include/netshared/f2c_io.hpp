#pragma once
// The network programs' one door to libf2c's numbered units: list-directed and formatted
// records, opening and closing files by name, and the stop routine. Nothing else
// includes f2c.h (its abs/min/max macros break the standard headers).
//
// Each statement object is one READ or WRITE: the constructor starts it, every
// item call hands over one or more items, and the destructor ends the statement,
// so `f2c::ListWrite(6).text(" X = ").integer(n);` is one record. A format text
// must outlive its statement (string literals do). Reads and writes have no
// error or end-of-file branch: libf2c reports such failures on standard error
// and aborts the process.
#include <cstdint>
#include <string_view>

namespace f2c {

constexpr int kStdin = 5;
constexpr int kStdout = 6;

// The library keeps a pointer to a statement's control block until the statement
// ends, so every statement object holds its own for its whole life.
class Statement {
protected:
  Statement(int unit, const char* format);
  ~Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  void* control() { return block_; }

private:
  alignas(8) unsigned char block_[32];
};

class ListWrite : Statement {
public:
  explicit ListWrite(int unit);
  ~ListWrite();
  ListWrite& text(std::string_view s);
  ListWrite& integer(int32_t v);
  ListWrite& integers(const int32_t* v, int n);
  ListWrite& real(float v);
};

// An empty list-directed record: an empty line.
void empty_record(int unit = kStdout);

class FmtWrite : Statement {
public:
  FmtWrite(int unit, const char* format);
  ~FmtWrite();
  FmtWrite& integer(int32_t v);
  FmtWrite& real(float v);
  FmtWrite& reals(const float* v, int n);
  // One character item of length len (an A descriptor).
  FmtWrite& chars(const char* s, int len);
  // n items of one character each (10A1, say).
  FmtWrite& each_char(const char* s, int n);
};

class FmtRead : Statement {
public:
  FmtRead(int unit, const char* format);
  ~FmtRead();
  FmtRead& chars(char* s, int len);
  FmtRead& each_char(char* s, int n);
  FmtRead& real(float& v);
};

class ListRead : Statement {
public:
  explicit ListRead(int unit);
  ~ListRead();
  ListRead& integer(int32_t& v);
  ListRead& real(float& v);
  ListRead& reals(float* v, int n);
};

// Opens unit on name[0..len) with status OLD; trailing blanks are not part of the
// name. The library copies the name into a 256-byte buffer, so the caller
// refuses trimmed names longer than 255 characters first.
void open_old(int unit, const char* name, int len);
void close(int unit);

// The normal end of a run: the stop routine with an empty text, status 0.
[[noreturn]] void stop();
// An error stop: the stop text (if any) as the stop routine writes it on standard
// error, then status 1; open units are flushed and closed on the way out.
[[noreturn]] void stop_failure(std::string_view text = {});

} // namespace f2c
