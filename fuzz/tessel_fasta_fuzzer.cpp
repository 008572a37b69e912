// FASTA databases of tessel: every entry read (twice, the second time after a
// rewind), with windows slid along it and nested in each other, their
// composition, state lists and entropy checked against freshly opened windows,
// also when slid many positions at a time.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "guard.h"
#include "tessel.h"

namespace {

constexpr int kWidth = 7;

// A window moved along must count what a window opened in its place counts.
void SameAsFresh(seqentry *moved) {
  seqentry *fresh = openwin(moved->parent, moved->start, moved->length);
  if (!fresh) Finding("a window cannot be opened where a moved one stands");
  enton(fresh);
  if (memcmp(fresh->composition, moved->composition, 20 * sizeof(int32_t)) != 0 ||
      memcmp(fresh->statelist, moved->statelist, 21 * sizeof(int32_t)) != 0 || fresh->entropy != moved->entropy)
    Finding("a moved window differs from a fresh one");
  closewin(fresh);
}

// The same slide in runs of shiftwinn: every stored entropy must be that of a window
// opened in its place, and the window must end as a fresh one.
void WindowsInRuns(seqentry *e) {
  seqentry *w = openwin(e, 0, kWidth);
  if (!w) return;
  enton(w);
  double h[9];
  for (int run = 1;; run = run % 9 + 1) {
    const int start = w->start;
    const int moved = shiftwinn(w, run, h);
    for (int i = 0; i < moved; i++) {
      seqentry *fresh = openwin(e, start + i + 1, kWidth);
      if (!fresh) Finding("a window cannot be opened where shiftwinn passed");
      enton(fresh);
      if (fresh->entropy != h[i]) Finding("an entropy from shiftwinn differs from a fresh window's");
      closewin(fresh);
    }
    SameAsFresh(w);
    if (moved < run) break;
  }
  closewin(w);
}

void Windows(seqentry *e) {
  stateon(e);
  enton(e);
  seqentry *w = openwin(e, 0, kWidth);
  if (!w) return;
  enton(w);
  int steps = 0;
  do {
    if (++steps % 5 == 0) SameAsFresh(w);
    seqentry *inner = openwin(w, 1, kWidth - 2);
    if (inner) {
      enton(inner);
      closewin(inner);
    }
  } while (shiftwin1(w));
  SameAsFresh(w);
  seqentry *next = nextwin(w, -kWidth);
  if (next) {
    enton(next);
    closewin(next);
  }
  closewin(w);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  tesselinit();
  entropy_init(kWidth);
  // The reader keeps one growing buffer for the longest line so far; grown
  // here, a run that ends the process never owns it.
  static char big[1 << 17];
  memset(big, 'A', sizeof big - 1);
  big[0] = '>';
  big[sizeof big / 2] = '\n';
  PutFile((FuzzDir() + "/warm-up.fa").c_str(), big, sizeof big - 1);
  dbase *db = opendbase((FuzzDir() + "/warm-up.fa").c_str());
  while (seqentry *e = nextseq(db)) closeseq(e);
  closedbase(db);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  GuardResult r = RunGuarded([&] {
    PutFile("db", data, size);
    dbase *db = opendbase("db");
    if (!db) abort();
    for (int pass = 0; pass < 2; ++pass) {
      db->rewindflag = pass;
      for (seqentry *e = firstseq(db); e; e = nextseq(db)) {
        if (e->length != static_cast<int32_t>(strlen(e->text))) Finding("entry length differs from its text");
        if (pass == 0) {
          Windows(e);
          WindowsInRuns(e);
        }
        closeseq(e);
      }
    }
    closedbase(db);
  });
  // 1 for text that does not begin an entry with '>'.
  ExpectStatus(r, {1}, "reading a FASTA database");
  return 0;
}
