#pragma once
// The network programs' one door to libf2c's numbered units: list-directed and
// formatted records, opening and closing files by name, and the stop routine.
// Nothing else includes f2c.h (its abs/min/max macros break the standard headers).
//
// Each statement object is one READ or WRITE: the constructor starts it, every
// item call hands over one or more items, and the destructor ends the statement,
// so `f2c::ListWrite(6).text(" X = ").integer(n);` is one record. A format text
// must outlive its statement (string literals do). Writes have no error branch,
// and neither have reads unless they are given one: libf2c then reports a failure
// on standard error and aborts the process.
#include <cstdint>
#include <string_view>

namespace f2c {

constexpr int kStdin = 5;
constexpr int kStdout = 6;

// Which failures of a read come back to the caller, like the ERR= and END=
// branches of a READ statement. A failure without its branch makes the library
// report it on standard error and abort the process.
enum class Branch { none, error, error_and_end };

// How a read statement went: an error is a value the format or the list cannot
// take, an end is the end of the file.
enum class Outcome { ok, error, end };

// The library keeps a pointer to a statement's control block until the statement
// ends, so every statement object holds its own for its whole life.
class Statement {
 protected:
  Statement(int unit, const char* format, Branch branch = Branch::none);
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
  FmtWrite& integers(const int32_t* v, int n);
  FmtWrite& real(float v);
  FmtWrite& reals(const float* v, int n);
  // One character item of length len (an A descriptor).
  FmtWrite& chars(const char* s, int len);
  // n items of one character each (10A1, say).
  FmtWrite& each_char(const char* s, int n);
  FmtWrite& each_char(const unsigned char* s, int n);
};

// What every read statement shares. After a failure that comes back (see
// Branch) the remaining items are passed over and keep their values, and the
// statement is not ended again: finish() or the destructor then only report the
// outcome.
class ReadStatement : Statement {
 public:
  // Ends the statement (once) and tells how it went.
  Outcome finish();

 protected:
  // format: the format text of a formatted read, or null for a list-directed one.
  ReadStatement(int unit, const char* format, Branch branch);
  ~ReadStatement();
  int status_ = 0;  // the library's code so far: 0, > 0 an error, < 0 the end of the file

 private:
  bool list_;
  bool ended_ = false;
};

class FmtRead : public ReadStatement {
 public:
  FmtRead(int unit, const char* format, Branch branch = Branch::none);
  FmtRead& chars(char* s, int len);
  FmtRead& each_char(char* s, int n);
  FmtRead& each_char(unsigned char* s, int n);
  FmtRead& integer(int32_t& v);
  FmtRead& real(float& v);
  FmtRead& reals(float* v, int n);
};

// A list-directed read: blanks, tabs and whole blank records before a value are
// passed over, and the rest of the record after the last value is skipped.
class ListRead : public ReadStatement {
 public:
  explicit ListRead(int unit, Branch branch = Branch::none);
  ListRead& integer(int32_t& v);
  ListRead& integers(int32_t* v, int n);
  ListRead& real(float& v);
  ListRead& reals(float* v, int n);
};

// The STATUS= of an open: OLD needs the file, NEW must not find one (the
// library aborts with "'new' file exists"), REPLACE empties or creates it.
enum class FileStatus { OLD, NEW, REPLACE };

// Opens unit on name[0..len), sequential and formatted; trailing blanks are not
// part of the name, leading ones are. The library copies the name into a
// 256-byte buffer, so the caller refuses trimmed names longer than 255
// characters first. A failure is the library's report and abort.
void open(int unit, const char* name, int len, FileStatus status);
void open_old(int unit, const char* name, int len);
// Closes unit, keeping its file.
void close(int unit);

// The normal end of a run: the stop routine with an empty text, status 0.
[[noreturn]] void stop();
// An error stop: the stop text (if any) as the stop routine writes it on standard
// error, then status 1; open units are flushed and closed on the way out.
[[noreturn]] void stop_failure(std::string_view text = {});

}  // namespace f2c
