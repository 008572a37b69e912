/*
 * Wraps libf2c's I/O entry points in statement objects that follow one pattern. Construction
 * places a cilist control block inside the object and starts a READ or WRITE, each item call
 * passes data through do_lio or do_fio, and the destructor or finish() ends the statement. Writes
 * ignore the codes the library returns. Reads keep the first nonzero code in status_, skip every
 * later item and the end call, and report ok, error or end. open and close ask for no error
 * return, and stop and stop_failure end the process with status 0 or 1.
 */
#include "netshared/f2c_io.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

// Last, and with its macros removed at once: they clash with the standard headers.
#include <f2c.h>
#undef abs
#undef min
#undef max
#undef dmin
#undef dmax

// libf2c's I/O entry points; f2c.h declares none of them.
extern "C" {
// The s_ functions start a statement on the given control block. The e_ functions take no argument
// and end the statement the library is working on, so statements of one program must not
// interleave.
integer s_rsfe(cilist*);
integer e_rsfe(void);
integer s_wsfe(cilist*);
integer e_wsfe(void);
integer do_fio(ftnint* n, char* p, ftnlen len);
integer s_rsle(cilist*);
integer e_rsle(void);
integer s_wsle(cilist*);
integer e_wsle(void);
integer do_lio(ftnint* type, ftnint* n, char* p, ftnlen len);
integer f_open(olist*);
integer f_clos(cllist*);
int s_stop(char*, ftnlen);
}

namespace f2c {
namespace {

// Item type codes of do_lio.
ftnint kLioInteger = 3;
ftnint kLioReal = 4;
ftnint kLioChar = 9;

// Item calls pass the address of an int32_t or float together with its sizeof, so the library's
// integer and real types must have exactly these widths or every item would be taken at the wrong
// size.
static_assert(sizeof(integer) == sizeof(int32_t) && sizeof(real) == sizeof(float),
              "libf2c must take 32-bit integers and single-precision reals");

// Statement constructs the cilist inside its 32-byte, 8-aligned block_, so this keeps that storage
// big enough for it.
static_assert(sizeof(cilist) <= 32 && alignof(cilist) <= 8, "control block storage too small");

// Both return the library's code: 0, above 0 for an error, below 0 for the end of the file.
int fio(ftnint n, const void* p, ftnlen len) {
  // n is a copy, so the library gets a pointer to it and never to the caller's count. The same
  // entry serves reads and writes, which is why a const buffer is passed as non-const.
  return static_cast<int>(do_fio(&n, static_cast<char*>(const_cast<void*>(p)), len));
}

int lio(ftnint type, ftnint n, const void* p, ftnlen len) {
  return static_cast<int>(do_lio(&type, &n, static_cast<char*>(const_cast<void*>(p)), len));
}

// Valid only on a Statement's block_, where the constructor has already placed a cilist.
cilist* as_cilist(void* p) { return static_cast<cilist*>(p); }

}  // namespace

// The cilist is value-initialised first, so fields not set here start at zero. Branch::error sets
// cierr but not ciend: an error comes back to the caller, while the end of the file still aborts.
// A null format marks a list-directed statement, and cirec 0 means sequential access.
Statement::Statement(int unit, const char* format, Branch branch) {
  cilist* c = new (block_) cilist{};
  // Without ERR= and END= the library aborts on a failure; with them it returns its code.
  c->cierr = branch != Branch::none;
  c->ciunit = unit;
  c->ciend = branch == Branch::error_and_end;
  c->cifmt = const_cast<char*>(format);
  c->cirec = 0;
}

// The statement starts here and ends in the destructor, so a temporary ListWrite with chained
// items forms exactly one record.
ListWrite::ListWrite(int unit) : Statement(unit, nullptr) { s_wsle(as_cilist(control())); }
ListWrite::~ListWrite() { e_wsle(); }
ListWrite& ListWrite::text(std::string_view s) {
  lio(kLioChar, 1, s.data(), static_cast<ftnlen>(s.size()));
  return *this;
}
ListWrite& ListWrite::integer(int32_t v) {
  lio(kLioInteger, 1, &v, sizeof v);
  return *this;
}
ListWrite& ListWrite::integers(const int32_t* v, int n) {
  if (n > 0) lio(kLioInteger, n, v, sizeof *v);
  return *this;
}
ListWrite& ListWrite::real(float v) {
  lio(kLioReal, 1, &v, sizeof v);
  return *this;
}

// Starting and at once ending a statement with no items writes a record with nothing in it.
void empty_record(int unit) { ListWrite w(unit); }

FmtWrite::FmtWrite(int unit, const char* format) : Statement(unit, format) { s_wsfe(as_cilist(control())); }
FmtWrite::~FmtWrite() { e_wsfe(); }
FmtWrite& FmtWrite::integer(int32_t v) {
  fio(1, &v, sizeof v);
  return *this;
}
// A count of 0 or below passes no item at all, so an empty array adds nothing to the record.
FmtWrite& FmtWrite::integers(const int32_t* v, int n) {
  if (n > 0) fio(n, v, sizeof *v);
  return *this;
}
FmtWrite& FmtWrite::real(float v) {
  fio(1, &v, sizeof v);
  return *this;
}
FmtWrite& FmtWrite::reals(const float* v, int n) {
  if (n > 0) fio(n, v, sizeof *v);
  return *this;
}
// The whole buffer goes over as one item of length len, which matches one A descriptor; each_char
// instead passes n items of length 1, one per descriptor.
FmtWrite& FmtWrite::chars(const char* s, int len) {
  fio(1, s, len);
  return *this;
}
FmtWrite& FmtWrite::each_char(const char* s, int n) {
  if (n > 0) fio(n, s, 1);
  return *this;
}
FmtWrite& FmtWrite::each_char(const unsigned char* s, int n) {
  if (n > 0) fio(n, s, 1);
  return *this;
}

namespace {
// A status of 0 maps to ok, any positive code to error and any negative code to end, so -1 reads
// as end of file.
Outcome outcome(int status) { return status == 0 ? Outcome::ok : status > 0 ? Outcome::error : Outcome::end; }
}  // namespace

// An empty format is not a list-directed read; only a null one is. If the start call itself fails,
// status_ is already nonzero, so every item call and the end call are skipped.
ReadStatement::ReadStatement(int unit, const char* format, Branch branch)
    : Statement(unit, format, branch), list_(format == nullptr) {
  cilist* c = as_cilist(control());
  status_ = static_cast<int>(list_ ? s_rsle(c) : s_rsfe(c));
}
// The destructor calls finish() so that a read nobody finished still gets ended, and ended_ keeps
// finish() from ending it twice.
ReadStatement::~ReadStatement() { finish(); }
Outcome ReadStatement::finish() {
  if (!ended_) {
    ended_ = true;
    // A failed statement is not ended: the library has dropped it already.
    if (status_ == 0) status_ = static_cast<int>(list_ ? e_rsle() : e_rsfe());
  }
  // status_ keeps the first failing code, so calling finish() again after a failure returns the
  // same outcome.
  return outcome(status_);
}

FmtRead::FmtRead(int unit, const char* format, Branch branch) : ReadStatement(unit, format, branch) {}
FmtRead& FmtRead::chars(char* s, int len) {
  // Items are read only while no failure has come back, so after one the slot keeps its earlier
  // value.
  if (status_ == 0) status_ = fio(1, s, len);
  return *this;
}
FmtRead& FmtRead::each_char(char* s, int n) {
  if (status_ == 0 && n > 0) status_ = fio(n, s, 1);
  return *this;
}
FmtRead& FmtRead::each_char(unsigned char* s, int n) {
  if (status_ == 0 && n > 0) status_ = fio(n, s, 1);
  return *this;
}
FmtRead& FmtRead::integer(int32_t& v) {
  if (status_ == 0) status_ = fio(1, &v, sizeof v);
  return *this;
}
FmtRead& FmtRead::real(float& v) {
  if (status_ == 0) status_ = fio(1, &v, sizeof v);
  return *this;
}
FmtRead& FmtRead::reals(float* v, int n) {
  if (status_ == 0 && n > 0) status_ = fio(n, v, sizeof *v);
  return *this;
}

ListRead::ListRead(int unit, Branch branch) : ReadStatement(unit, nullptr, branch) {}
ListRead& ListRead::integer(int32_t& v) {
  if (status_ == 0) status_ = lio(kLioInteger, 1, &v, sizeof v);
  return *this;
}
ListRead& ListRead::integers(int32_t* v, int n) {
  if (status_ == 0 && n > 0) status_ = lio(kLioInteger, n, v, sizeof *v);
  return *this;
}
ListRead& ListRead::real(float& v) {
  if (status_ == 0) status_ = lio(kLioReal, 1, &v, sizeof v);
  return *this;
}
ListRead& ListRead::reals(float* v, int n) {
  if (status_ == 0 && n > 0) status_ = lio(kLioReal, n, v, sizeof *v);
  return *this;
}

// With oerr 0 the library aborts on any failure to open instead of returning. Null access, form
// and blank fields leave their defaults, and orl 0 gives no record length.
void open(int unit, const char* name, int len, FileStatus status) {
  olist o{};
  o.oerr = 0;
  o.ounit = unit;
  o.ofnm = const_cast<char*>(name);
  o.ofnmlen = len;
  // Each FileStatus maps to the STATUS= text that the library expects.
  o.osta = const_cast<char*>(status == FileStatus::OLD ? "OLD" : status == FileStatus::NEW ? "NEW" : "REPLACE");
  o.oacc = nullptr;
  o.ofm = nullptr;
  o.orl = 0;
  o.oblnk = nullptr;  // BLANK=NULL: blanks inside numeric fields are ignored
  f_open(&o);
}

void open_old(int unit, const char* name, int len) { open(unit, name, len, FileStatus::OLD); }

// cerr 0 makes a failed close abort; a null csta leaves the disposition at its default.
void close(int unit) {
  cllist c{};
  c.cerr = 0;
  c.cunit = unit;
  c.csta = nullptr;
  f_clos(&c);
}

// s_stop gets an empty text of length 0 and ends the run itself.
void stop() {
  s_stop(const_cast<char*>(""), 0);
  std::exit(0);  // not reached
}

// Writes the text framed as the stop routine would: "bad input" becomes "STOP bad input statement
// executed". An empty text writes nothing, and s_stop is never called.
void stop_failure(std::string_view text) {
  if (!text.empty()) {
    std::string line = "STOP " + std::string(text) + " statement executed\n";
    std::fputs(line.c_str(), stderr);
  }
  std::exit(1);  // libf2c's exit handler flushes and closes the units
}

}  // namespace f2c
