// Shared helpers of the tessel tests: in-memory databases, fixture paths and running a
// piece of code in a child process (for the paths that end the process).
#pragma once

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "tessel.h"

namespace tessel_test {

inline std::string data_path(const char *name) { return std::string(TESSEL_TEST_DATA) + "/" + name; }

// A dbase reading the given text from memory, made the way opendbase makes one.
inline dbase *memory_dbase(const std::string &text) {
  dbase *db = static_cast<dbase *>(calloc(1, sizeof(dbase)));
  char *copy = static_cast<char *>(malloc(text.size() + 1));
  memcpy(copy, text.data(), text.size() + 1);
  db->stream = text.empty() ? tmpfile() : fmemopen(copy, text.size(), "r");
  db->path = strdup("memory");
  db->indexpath = copy;  // freed by closedbase, after the stream is closed
  return db;
}

// True when fd is not an open descriptor.
inline bool fcntl_closed(int fd) { return fcntl(fd, F_GETFD) == -1; }

struct ChildResult {
  bool exited = false;  // ended by exit (not by a signal)
  int status = -1;      // its exit status
  std::string out, err;
};

// Runs body in a child process (with the given standard input through a pipe when
// stdin_text is set) and returns how it ended and what it printed. A body that returns
// ends the child with status 0.
ChildResult run_child(const std::function<void()> &body, const std::string *stdin_text = nullptr);

// Reads all entries of db and writes them, one field per line, for comparing.
std::string dump_entries(dbase *db);

// An entry made by hand, as a caller may build one (free it with closeseq).
seqentry *entry_of(const std::string &text);

// The entropy of a state list by its definition: the counts up to the first 0 (at most 21);
// when every count lies in 1..W and they sum to W (W as given to entropy_init, negative for
// no table), the table's terms -(c/W) log2(c/W) in list order, else the formula.
double defined_entropy(const int32_t *list, int W);

}  // namespace tessel_test
