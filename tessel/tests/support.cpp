/*
 * Test helpers behind support.h. run_child forks, sends the child's standard output and error to
 * temporary files (and its input through a pipe when text is given), waits for it, then reads both
 * files back. dump_entries drains a database into text. entry_of builds an entry by hand.
 * defined_entropy computes a state list's entropy from its definition, so the tests can compare it
 * bit for bit with the library's.
 */
#include "support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace tessel_test {

namespace {
std::string slurp(FILE *f) {
  std::string s;
  // The child's writes through the shared descriptor moved the file offset, so reading starts
  // again from 0; the file is closed here, so each FILE can be read only once.
  rewind(f);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

const char *or_none(const char *s) { return s ? s : "(none)"; }
}  // namespace

ChildResult run_child(const std::function<void()> &body, const std::string *stdin_text) {
  FILE *out = tmpfile();
  FILE *err = tmpfile();
  int in[2] = {-1, -1};
  if (stdin_text && pipe(in) != 0) abort();
  // Flushing before fork keeps the child from inheriting buffered parent output and writing it a
  // second time.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) abort();
  if (pid == 0) {
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    if (stdin_text) {
      dup2(in[0], 0);
      close(in[0]);
      close(in[1]);
    }
    body();
    // Flushes into the temporary files, because _exit skips the normal flush and the parent's exit
    // handlers.
    fflush(nullptr);
    _exit(0);
  }
  if (stdin_text) {
    close(in[0]);
    size_t done = 0;
    while (done < stdin_text->size()) {
      ssize_t n = write(in[1], stdin_text->data() + done, stdin_text->size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // Closing the write end gives the child end of file; if a write fails, the rest of the text is
    // never sent.
    close(in[1]);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  ChildResult r;
  r.exited = WIFEXITED(wstatus);
  r.status = r.exited ? WEXITSTATUS(wstatus) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

std::string dump_entries(dbase *db) {
  std::string s;
  while (seqentry *e = nextseq(db)) {
    s += std::string("id=") + or_none(e->id) + "\nname=" + or_none(e->name) + "\norganism=" + or_none(e->organism) +
         "\nheader=" + or_none(e->header) + "\ntext=" + e->text + "\nlength=" + std::to_string(e->length) +
         " stop=" + std::to_string(e->stop) + "\n";
    closeseq(e);
  }
  return s;
}

seqentry *entry_of(const std::string &text) {
  seqentry *e = static_cast<seqentry *>(calloc(1, sizeof(seqentry)));
  e->text = static_cast<char *>(malloc(text.size() + 1));
  memcpy(e->text, text.c_str(), text.size() + 1);
  e->length = static_cast<int32_t>(text.size());
  // -2.0 is the value the tests treat as no entropy computed yet.
  e->entropy = -2.0;
  return e;
}

double defined_entropy(const int32_t *list, int W) {
  int n = 0;
  long long s = 0;
  bool table = W >= 0;
  while (n < 21 && list[n] != 0) {
    s += list[n];
    table = table && list[n] > 0 && list[n] <= W;
    n++;
  }
  double h = 0.0;
  // For example, list {2,2} with W = 4 takes this path: q = 0.5 twice, so h = 1. With W = -1 the
  // formula gives the same 1, through s = 4 and f = 0.25.
  if (table && s == W) {
    for (int i = 0; i < n; i++) {
      double q = static_cast<double>(list[i]) / W;
      h += -q * std::log(q) / std::log(2.0);
    }
  } else if (s != 0) {
    double f = 1.0 / static_cast<double>(s);
    for (int i = 0; i < n; i++) h += list[i] * std::log(list[i] * f);
    h = -h * f / std::log(2.0);
  }
  // Adding 0.0 turns -0.0 (for example from a one-count list) into +0.0, which matters for bitwise
  // comparison.
  return h + 0.0;
}

}  // namespace tessel_test
