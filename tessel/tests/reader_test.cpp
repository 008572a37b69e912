// Reading FASTA databases: header fields, letters, entry boundaries, known names,
// directory settings and rewinding.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support.h"
#include "tessel.h"

using namespace tessel_test;

namespace {

// Every test fills the letter tables first; calling tesselinit again is harmless.
class Reader : public ::testing::Test {
 protected:
  void SetUp() override { tesselinit(); }
};

// Absent fields come back as NULL. Mapping both sides to "(none)" lets one EXPECT_EQ compare
// present and absent fields alike, without running strcmp on NULL.
std::string str_or_none(const char *s) { return s ? std::string(s) : std::string("(none)"); }

TEST_F(Reader, TwoEntriesWithLeadingBlankLines) {
  dbase *db = opendbase(data_path("two_entries.fa").c_str());
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->rewindflag, 0);
  EXPECT_EQ(std::string(db->path), data_path("two_entries.fa"));
  // For a name that is not a known database, indexpath repeats the path as given.
  EXPECT_EQ(std::string(db->indexpath), data_path("two_entries.fa"));

  seqentry *e = firstseq(db);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->db, db);
  EXPECT_STREQ(e->id, "P1");
  // The name runs from after the id up to the '-' and keeps the blank before it. The organism
  // stops at '|', so "x" is dropped.
  EXPECT_STREQ(e->name, "Some protein ");
  EXPECT_STREQ(e->organism, "Homo sapiens");
  EXPECT_STREQ(e->header, ">P1 Some protein - Homo sapiens|x");
  // Letters keep their case, and '-' and '*' stay in the text; either one sets stop.
  EXPECT_STREQ(e->text, "ACD-EF*acd");
  EXPECT_EQ(e->length, 10);
  EXPECT_EQ(e->stop, 1);
  EXPECT_EQ(e->parent, nullptr);
  EXPECT_EQ(e->root, nullptr);
  EXPECT_EQ(e->reserved, nullptr);
  EXPECT_EQ(e->reserved1, 0);
  EXPECT_EQ(e->reserved2, 0);
  // A fresh entry has no counts yet and an entropy of -2.0. stateon, compon and enton fill these
  // only on request.
  EXPECT_EQ(e->statelist, nullptr);
  EXPECT_EQ(e->composition, nullptr);
  EXPECT_EQ(e->aux1, nullptr);
  EXPECT_EQ(e->aux2, nullptr);
  EXPECT_EQ(e->entropy, -2.0);
  closeseq(e);

  e = nextseq(db);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->id, "P2");
  EXPECT_EQ(e->name, nullptr);
  EXPECT_EQ(e->organism, nullptr);
  EXPECT_STREQ(e->header, ">P2");
  EXPECT_STREQ(e->text, "MK");
  EXPECT_EQ(e->length, 2);
  EXPECT_EQ(e->stop, 0);
  closeseq(e);

  // Past the last entry, every further read returns NULL again.
  EXPECT_EQ(nextseq(db), nullptr);
  EXPECT_EQ(readentry(db), nullptr);  // stays at the end
  closedbase(db);
}

struct HeaderCase {
  const char *line;
  const char *id, *name, *organism;  // nullptr: none
};

TEST_F(Reader, HeaderFields) {
  const std::string long_id(100000, 'Q');
  const std::string long_line = ">" + long_id + " n - o";
  // The id ends only at the first blank, so a tab stays inside it, and any blank after the id
  // makes name non-NULL even when empty. The name ends at the first '-', even inside a word:
  // "Beta-lactamase" gives "Beta". The organism ends at '|' when there is one, else at '#', so
  // ">P1 A - B # c | d" gives "B # c " while ">P1 A - B#c" gives "B". Leading blanks are skipped
  // and tabs are not; trailing blanks stay.
  const HeaderCase cases[] = {
      {">P1", "P1", nullptr, nullptr},
      {">P1 ", "P1", "", nullptr},
      {">P1    ", "P1", "", nullptr},
      {">P1 Some protein", "P1", "Some protein", nullptr},
      {">P1 A - B#c", "P1", "A ", "B"},
      {">P1 A - B # c | d", "P1", "A ", "B # c "},
      {">P1 A - #x|y", "P1", "A ", "#x"},
      {">P1 A - B|", "P1", "A ", "B"},
      {">P1 A -", "P1", "A ", ""},
      {">P1 A -   ", "P1", "A ", ""},
      {">P1 A -\tB", "P1", "A ", "\tB"},
      {">P1 A-B  ", "P1", "A", "B  "},
      {">P1   two  spaces - x", "P1", "two  spaces ", "x"},
      {">P1 Beta-lactamase - E. coli", "P1", "Beta", "lactamase - E. coli"},
      {">P1\tX", "P1\tX", nullptr, nullptr},
      {">P1\tX Y", "P1\tX", "Y", nullptr},
      {">", "", nullptr, nullptr},
      {"> x", "", "x", nullptr},
      {">P1 Prot\xc3\xa9ine - Homo|", "P1", "Prot\xc3\xa9ine ", "Homo"},
      {long_line.c_str(), long_id.c_str(), "n ", "o"},
  };
  for (const HeaderCase &c : cases) {
    SCOPED_TRACE(std::string(c.line).substr(0, 40));
    // Each header gets its own in-memory database holding the line and two letters, and must yield
    // exactly one entry.
    dbase *db = memory_dbase(std::string(c.line) + "\nAC\n");
    seqentry *e = nextseq(db);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->header, c.line);
    EXPECT_EQ(str_or_none(e->id), str_or_none(c.id));
    EXPECT_EQ(str_or_none(e->name), str_or_none(c.name));
    EXPECT_EQ(str_or_none(e->organism), str_or_none(c.organism));
    EXPECT_STREQ(e->text, "AC");
    closeseq(e);
    EXPECT_EQ(nextseq(db), nullptr);
    closedbase(db);
  }
}

// Data that ends in a header with no line break still yields the entry, with empty text and the
// fields cut as usual.
TEST_F(Reader, HeaderAtEndOfDataWithoutLineBreak) {
  dbase *db = memory_dbase(">P1 A - B");
  seqentry *e = nextseq(db);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->organism, "B");
  EXPECT_STREQ(e->text, "");
  EXPECT_EQ(e->length, 0);
  closeseq(e);
  EXPECT_EQ(nextseq(db), nullptr);
  closedbase(db);
}

// The '\r' of a CRLF break stays out of the header, the fields and the text.
TEST_F(Reader, CrlfLineBreaksStayOutOfFields) {
  dbase *db = opendbase(data_path("crlf.fa").c_str());
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(dump_entries(db),
            "id=P1\nname=Lysozyme C \norganism=Gallus gallus\n"
            "header=>P1 Lysozyme C - Gallus gallus|kept\ntext=KVFGRCELAA\nlength=10 stop=0\n"
            "id=P2\nname=Second \norganism=Mus musculus\n"
            "header=>P2 Second - Mus musculus\ntext=MK\nlength=2 stop=0\n");
  closedbase(db);
  // An id alone on a CRLF line.
  db = memory_dbase(">P9\r\nAC\r\n");
  // Here no blank follows the id, so the '\r' must not end up in the id either.
  seqentry *e = nextseq(db);
  EXPECT_STREQ(e->id, "P9");
  EXPECT_STREQ(e->header, ">P9");
  closeseq(e);
  closedbase(db);
}

// Header lines that follow one another do not each start an entry: only P1 and P4 come back from
// this fixture.
TEST_F(Reader, RepeatedHeaderLinesAreSkipped) {
  dbase *db = opendbase(data_path("repeated_headers.fa").c_str());
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(dump_entries(db),
            "id=P1\nname=a\norganism=(none)\nheader=>P1 a\ntext=AC\nlength=2 stop=0\n"
            "id=P4\nname=e \norganism=f\nheader=>P4 e - f\ntext=DEFG\nlength=4 stop=0\n");
  closedbase(db);
}

TEST_F(Reader, HeaderAfterBlankLineStartsANewEntry) {
  // A blank line between the two headers gives P1 back with no letters and lets P2 start its own
  // entry.
  dbase *db = memory_dbase(">P1 a\n\n>P2 b\nAC");
  EXPECT_EQ(dump_entries(db),
            "id=P1\nname=a\norganism=(none)\nheader=>P1 a\ntext=\nlength=0 stop=0\n"
            "id=P2\nname=b\norganism=(none)\nheader=>P2 b\ntext=AC\nlength=2 stop=0\n");
  closedbase(db);
}

// Kept are the 20 standard letters, B, U, X and Z in either case, and '*' and '-'. Dropped are J,
// O, digits, blanks, line breaks, bytes above 127 and NUL. So "bUxZ*-jo12" gives "bUxZ*-", and
// only '*' or '-' sets stop.
TEST_F(Reader, SequenceLetters) {
  struct {
    std::string body, text;
    int stop;
  } cases[] = {
      {"bUxZ*-jo12", "bUxZ*-", 1},
      {"ACD-EF*\nacdj12\n", "ACD-EF*acd", 1},
      {"MKV\r\nLL \t\n", "MKVLL", 0},
      {"OJoj\x80\xff\xc3\xa9", "", 0},
      {"A*", "A*", 1},
      {"-", "-", 1},
      {std::string("A\0C", 3), "AC", 0},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.body);
    dbase *db = memory_dbase(">P1\n" + c.body);
    seqentry *e = nextseq(db);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->text), c.text);
    EXPECT_EQ(e->length, static_cast<int>(c.text.size()));
    EXPECT_EQ(e->stop, c.stop);
    closeseq(e);
    closedbase(db);
  }
}

// '>' is left out because it would start a new entry. The body runs twice, so the kept characters
// must appear twice, in order.
TEST_F(Reader, EveryByteValueIsFilteredByTheLetterRule) {
  const std::string kept = "ACDEFGHIKLMNPQRSTVWYBUXZacdefghiklmnpqrstvwybuxz*-";
  std::string body, expect;
  for (int b = 0; b < 256; b++) {
    if (b == '>') continue;
    body += static_cast<char>(b);
    if (b != 0 && kept.find(static_cast<char>(b)) != std::string::npos) expect += static_cast<char>(b);
  }
  dbase *db = memory_dbase(">P1\n" + body + body);
  seqentry *e = nextseq(db);
  EXPECT_EQ(std::string(e->text), expect + expect);
  EXPECT_EQ(e->stop, 1);
  closeseq(e);
  closedbase(db);
}

// A '>' ends the letters even in the middle of a line, and the next header begins there.
TEST_F(Reader, HeaderMarkInsideALineEndsTheSequence) {
  dbase *db = memory_dbase(">P1\nAC>P2 x\nDE\n");
  EXPECT_EQ(dump_entries(db),
            "id=P1\nname=(none)\norganism=(none)\nheader=>P1\ntext=AC\nlength=2 stop=0\n"
            "id=P2\nname=x\norganism=(none)\nheader=>P2 x\ntext=DE\nlength=2 stop=0\n");
  closedbase(db);
}

// 20000 lines of 60 letters give 1200000 letters. The entry after them must still be read from the
// right place.
TEST_F(Reader, LongSequenceAcrossManyLines) {
  std::string body, expect;
  for (int i = 0; i < 20000; i++) {
    std::string line(60, "ACDEFGHIKLMNPQRSTVWY"[i % 20]);
    body += line + "\n";
    expect += line;
  }
  dbase *db = memory_dbase(">BIG\n" + body + ">SMALL\nM\n");
  seqentry *e = nextseq(db);
  EXPECT_EQ(e->length, 1200000);
  EXPECT_EQ(std::string(e->text), expect);
  closeseq(e);
  e = nextseq(db);
  EXPECT_STREQ(e->id, "SMALL");
  closeseq(e);
  closedbase(db);
}

// An empty file is not an error: firstseq simply returns NULL.
TEST_F(Reader, EmptyFileHasNoEntries) {
  dbase *db = opendbase(data_path("empty.fa").c_str());
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(firstseq(db), nullptr);
  closedbase(db);
}

// readhdr needs only db set in a zeroed record. At the end of the data it frees the record itself,
// so after a return of 0 the record must not be closed.
TEST_F(Reader, ReadhdrAndReadseqStepByStep) {
  dbase *db = memory_dbase(">P1 n - o\n>skipped\nKK\n");
  seqentry *e = static_cast<seqentry *>(calloc(1, sizeof(seqentry)));
  e->db = db;
  ASSERT_EQ(readhdr(e), 1);
  EXPECT_STREQ(e->organism, "o");
  EXPECT_EQ(readseq(e), 2);  // readhdr skipped the '>' line after an organism
  EXPECT_STREQ(e->text, "KK");
  closeseq(e);
  e = static_cast<seqentry *>(calloc(1, sizeof(seqentry)));
  e->db = db;
  EXPECT_EQ(readhdr(e), 0);  // frees e
  closedbase(db);
}

// skipline consumes through the '\n' and returns it. At the end of data with no line break, it
// returns EOF.
TEST_F(Reader, Skipline) {
  dbase *db = memory_dbase("abc\ndef");
  EXPECT_EQ(skipline(db->stream), '\n');
  EXPECT_EQ(getc(db->stream), 'd');
  EXPECT_EQ(skipline(db->stream), EOF);
  closedbase(db);
}

// Known names match exactly: a different case, a trailing blank or a shorter prefix makes the name
// unknown.
TEST_F(Reader, KnownNamesAndSettings) {
  EXPECT_EQ(nblastdbs, 14);
  EXPECT_STREQ(blastdbs[0], "bba");
  EXPECT_STREQ(blastdbs[13], "tfdaa");
  EXPECT_EQ(blastdb("nrdb.shuf"), 1);
  EXPECT_EQ(blastdb("nrdb."), 0);
  EXPECT_EQ(blastdb("NR"), 0);
  EXPECT_EQ(blastdb("nr "), 0);
  EXPECT_EQ(blastdb(""), 0);
  EXPECT_STREQ(blastdir, "./");
  EXPECT_STREQ(indexdir, "./");

  // Work in a fresh directory that holds its own ./nr and ./NR.
  char tmpl[] = "/tmp/tessel_known_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::ofstream(dir + "/nr") << ">LOCAL\nA\n";
  std::ofstream(dir + "/NR") << ">UPPER\nC\n";
  // Under the default "./", a known name resolves against the working directory, so the test moves
  // into a fresh directory and moves back at the end.
  char *old_cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(tmpl), 0);

  // Default prefix "./": the known name finds the local file.
  dbase *db = opendbase("nr");
  ASSERT_NE(db, nullptr);
  EXPECT_STREQ(db->path, "./nr");
  EXPECT_STREQ(db->indexpath, "./nr");
  closedbase(db);

  std::string known = data_path("blastdir") + "/";
  setblastdir(known.c_str());
  // indexpath is only built, never opened, so a directory that does not exist is accepted.
  setindexdir("/no/such/index/");
  known[0] = 'X';  // the setting is a copy
  EXPECT_EQ(std::string(blastdir), data_path("blastdir") + "/");
  db = opendbase("nr");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(std::string(db->path), data_path("blastdir") + "/nr");
  EXPECT_STREQ(db->indexpath, "/no/such/index/nr");
  seqentry *e = nextseq(db);
  EXPECT_STREQ(e->id, "Q1");
  closeseq(e);
  closedbase(db);

  // "NR" is not a known name, so it is opened as a plain path and blastdir plays no part.
  db = opendbase("NR");  // not a known name: the local file
  ASSERT_NE(db, nullptr);
  EXPECT_STREQ(db->path, "NR");
  e = nextseq(db);
  EXPECT_STREQ(e->id, "UPPER");
  closeseq(e);
  closedbase(db);

  db = opendbase("./nr");  // the local file stays reachable by a path
  e = nextseq(db);
  EXPECT_STREQ(e->id, "LOCAL");
  closeseq(e);
  closedbase(db);

  EXPECT_EQ(opendbase("missing"), nullptr);
  // A known name that is absent under blastdir gives NULL.
  EXPECT_EQ(opendbase("pir"), nullptr);  // known but absent under blastdir

  // A prefix is a prefix: no '/' is added.
  setblastdir((data_path("blastdir") + "/n").c_str());
  EXPECT_EQ(opendbase("nr"), nullptr);  // would be .../nnr
  // NULL restores both defaults, so later tests see "./" again.
  setblastdir(nullptr);
  setindexdir(nullptr);
  EXPECT_STREQ(blastdir, "./");
  EXPECT_STREQ(indexdir, "./");

  ASSERT_EQ(chdir(old_cwd), 0);
  free(old_cwd);
  // The files are removed first because rmdir only removes an empty directory.
  std::remove((dir + "/nr").c_str());
  std::remove((dir + "/NR").c_str());
  rmdir(tmpl);
}

TEST_F(Reader, RewindOnAFile) {
  dbase *db = opendbase(data_path("two_entries.fa").c_str());
  seqentry *a = nextseq(db);
  seqentry *b = nextseq(db);
  EXPECT_STREQ(b->id, "P2");
  EXPECT_EQ(nextseq(db), nullptr);
  // firstseq rewinds only with the flag set, and it clears the flag, so the next firstseq goes on
  // with P2. Entries a to d stay open together, independent of the reading position.
  db->rewindflag = 1;
  seqentry *c = firstseq(db);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->id, "P1");
  EXPECT_STREQ(c->text, "ACD-EF*acd");
  EXPECT_EQ(db->rewindflag, 0);
  seqentry *d = firstseq(db);  // no rewind without the flag
  EXPECT_STREQ(d->id, "P2");
  EXPECT_EQ(firstseq(db), nullptr);
  closeseq(a);
  closeseq(b);
  closeseq(c);
  closeseq(d);
  closedbase(db);
}

TEST_F(Reader, StandardInput) {
  const std::string input = "\n>P1 Some protein - Homo sapiens|x\nACD-EF*\n>P2\nMK\n";
  // This runs in a child because closedbase closes standard input, and the test process must keep
  // its own.
  ChildResult r = run_child(
      [] {
        tesselinit();
        dbase *db = opendbase("-");
        if (!db || db->stream != stdin || std::string(db->path) != "-") return;
        fputs(dump_entries(db).c_str(), stdout);
        closedbase(db);
        // closedbase closes standard input too
        printf("stdin %s\n", fcntl_closed(0) ? "closed" : "open");
      },
      &input);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "id=P1\nname=Some protein \norganism=Homo sapiens\n"
            "header=>P1 Some protein - Homo sapiens|x\ntext=ACD-EF*\nlength=7 stop=1\n"
            "id=P2\nname=(none)\norganism=(none)\nheader=>P2\ntext=MK\nlength=2 stop=0\n"
            "stdin closed\n");
}

// Every close accepts NULL, and every open or read given NULL returns NULL.
TEST_F(Reader, NullRecordsAreAccepted) {
  closeseq(nullptr);
  closedbase(nullptr);
  closewin(nullptr);
  EXPECT_EQ(opendbase(nullptr), nullptr);
  EXPECT_EQ(nextseq(nullptr), nullptr);
  EXPECT_EQ(firstseq(nullptr), nullptr);
  EXPECT_EQ(readentry(nullptr), nullptr);
}

}  // namespace
