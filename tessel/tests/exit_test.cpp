// The conditions on which the library ends the process, each run in a child process.
#include <gtest/gtest.h>

#include <string>

#include "support.h"
#include "tessel.h"

using namespace tessel_test;

namespace {

// Compared whole against the child's standard error. No other text may appear.
const char kNoHeader[] = "Error reading fasta format - '>' not found.\n";

// Reads every entry of a fixture file and prints the ids.
ChildResult read_all(const std::string &path) {
  // The reading runs in a child process so that the library's exit cannot end the test binary. If
  // the file cannot be opened, the child returns without printing "end".
  return run_child([&] {
    tesselinit();
    dbase *db = opendbase(path.c_str());
    if (!db) return;
    while (seqentry *e = nextseq(db)) {
      printf("%s\n", e->id);
      closeseq(e);
    }
    closedbase(db);
    printf("end\n");
  });
}

// All three fixtures end the child with status 1 before any id is printed. The empty file in the
// next test is the contrast: it reads to its end.
TEST(ExitPaths, DataThatDoesNotBeginAnEntry) {
  struct {
    const char *file;
  } cases[] = {{"blank_only.fa"}, {"no_header.fa"}, {"bom.fa"}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.file);
    ChildResult r = read_all(data_path(c.file));
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kNoHeader);
    EXPECT_EQ(r.out, "");
  }
}

TEST(ExitPaths, EmptyFileEndsNormally) {
  ChildResult r = read_all(data_path("empty.fa"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "end\n");
}

// The leading blanks and line break are passed over, then 'P' is not '>', so the process ends
// inside nextseq.
TEST(ExitPaths, PipedDataThatDoesNotBeginAnEntry) {
  const std::string input = "  \n\tP1\nAC\n";
  ChildResult r = run_child(
      [] {
        tesselinit();
        dbase *db = opendbase("-");
        nextseq(db);
        printf("not reached\n");
      },
      &input);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, kNoHeader);
  EXPECT_EQ(r.out, "");
}

// Without the flag, firstseq read P1 from the pipe. With the flag set, rewinding standard input
// fails, and the message names the path "-". P1 still shows because exit flushes stdout.
TEST(ExitPaths, RewindingAPipeFails) {
  const std::string input = ">P1\nAC\n>P2\nDE\n";
  ChildResult r = run_child(
      [] {
        tesselinit();
        dbase *db = opendbase("-");
        seqentry *e = firstseq(db);
        printf("%s\n", e->id);
        closeseq(e);
        db->rewindflag = 1;
        firstseq(db);
        printf("not reached\n");
      },
      &input);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error positioning file - for firstseq.\n");
  EXPECT_EQ(r.out, "P1\n");
}

// With rewindflag at 0, firstseq reads on without seeking, so a pipe works, and the flag stays 0.
TEST(ExitPaths, FirstseqWithoutTheFlagDoesNotSeek) {
  const std::string input = ">P1\nAC\n";
  ChildResult r = run_child(
      [] {
        tesselinit();
        dbase *db = opendbase("-");
        seqentry *e = firstseq(db);
        printf("%s %d\n", e->id, db->rewindflag);
        closeseq(e);
        closedbase(db);
      },
      &input);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "P1 0\n");
}

// tfree clears each slot but never hands it back. rptr climbs to 1000 with every slot null, and
// the next tmalloc ends the process with status 2. The fflush puts the line into the pipe before
// that ending.
TEST(ExitPaths, AllocationTableHoldsAThousandCalls) {
  ChildResult r = run_child([] {
    for (int i = 0; i < 1000; i++) tfree(tmalloc(16));
    int cleared = 0;
    for (void *p : record_ptrs) cleared += p == nullptr;
    printf("rptr %d cleared %d\n", rptr, cleared);
    fflush(stdout);
    tmalloc(16);
    printf("not reached\n");
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "rptr 1000 cleared 1000\n");
}

TEST(ExitPaths, LibraryRecordsDoNotUseTheAllocationTable) {
  // Far more than 1000 entries and windows, then the table is still empty.
  std::string text;
  // There are 1500 entries, more than the 1000 tmalloc calls allowed, so any record taken through
  // tmalloc would end the child with status 2. An rptr of 0 shows that none is. A window of 5 on
  // 10 letters moves 5 times.
  for (int i = 0; i < 1500; i++) text += ">E" + std::to_string(i) + "\nACDEFGHIKL\n";
  ChildResult r = run_child(
      [] {
        tesselinit();
        entropy_init(5);
        dbase *db = opendbase("-");
        int n = 0;
        while (seqentry *e = nextseq(db)) {
          seqentry *w = openwin(e, 0, 5);
          enton(w);
          while (shiftwin1(w)) {
          }
          closewin(w);
          closeseq(e);
          n++;
        }
        closedbase(db);
        printf("%d entries, rptr %d\n", n, rptr);
      },
      &text);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1500 entries, rptr 0\n");
}

}  // namespace
