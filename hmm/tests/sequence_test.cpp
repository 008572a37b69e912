// Labelled FASTA reader, label operations and set readers and writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "test_models.h"
#include "sequence.h"

using namespace fixture;

namespace {

// Gives the reader a rewound temporary file holding text; the caller closes it.
FILE *Input(const std::string &text) {
  FILE *f = tmpfile();
  fwrite(text.data(), 1, text.size(), f);
  rewind(f);
  return f;
}

// Runs a writer into a temporary file and returns everything it wrote.
std::string Output(const std::function<void(FILE *)> &write) {
  FILE *f = tmpfile();
  write(f);
  std::string out;
  rewind(f);
  int c;
  while ((c = fgetc(f)) != EOF) out.push_back(static_cast<char>(c));
  fclose(f);
  return out;
}

// Shows each code as the digit '0' plus its value, which stays one character for the small
// alphabets used here.
std::string Codes(const Sequence *s) {
  std::string out;
  for (int i = 0; i < s->length; ++i) out += static_cast<char>('0' + s->codes[i]);
  return out;
}

// Reads every record of a text; each record as "id|description|codes|labels".
std::vector<std::string> ReadAllRecords(const std::string &text, const char *alphabet = "ACGT") {
  // The reader is reset before each new input, as HugeLineAndNulBytes also does.
  ResetSequenceReader();
  FILE *f = Input(text);
  std::vector<std::string> out;
  // Reading stops at the first null result. Each record is freed once it has been turned into
  // text.
  while (Sequence *s = ReadNextSequence(f, alphabet)) {
    // A missing description or label line shows as "(none)", so an absent field can be told apart
    // from an empty one.
    out.push_back(std::string(s->id) + "|" + (s->description ? s->description : "(none)") + "|" + Codes(s) + "|" +
                  (s->labels ? s->labels : "(none)"));
    FreeSequence(s);
  }
  // Further calls keep returning none.
  EXPECT_EQ(ReadNextSequence(f, alphabet), nullptr);
  fclose(f);
  return out;
}

TEST(Reader, RecordsLabelsAndHeaders) {
  EXPECT_EQ(ReadAllRecords(">s1 first one\nACGT\n#MMii\n>s2\nAC\n"),
            (std::vector<std::string>{"s1|first one|0123|MMii", "s2|(none)|01|(none)"}));
  // Label line before the letters, blanks between labels, lines before the
  // first header ignored, letters split over lines.
  EXPECT_EQ(ReadAllRecords("junk\n>s\n# M M i\nAC\nG\n"), (std::vector<std::string>{"s|(none)|012|MMi"}));
  struct Header {
    const char *line, *id, *desc;
  };
  // The identity ends at the first blank, and only one separating blank or tab is dropped, so " x"
  // keeps its lead blank. A CR before the line break stays in the description. Each record here
  // holds the single letter A, code 0.
  const Header headers[] = {{">s1 \nA\n", "s1", "(none)"},
                            {">s1  x\nA\n", "s1", " x"},
                            {">s1\tx y\nA\n", "s1", "x y"},
                            {">\nA\n", "", "(none)"},
                            {">s1 d\r\nA\r\n", "s1", "d\r"}};
  for (const Header &h : headers) {
    auto r = ReadAllRecords(h.line);
    ASSERT_EQ(r.size(), 1u) << h.line;
    EXPECT_EQ(r[0], std::string(h.id) + "|" + h.desc + "|0|(none)") << h.line;
  }
  // The last line may lack its line break.
  EXPECT_EQ(ReadAllRecords(">s\nACG"), (std::vector<std::string>{"s|(none)|012|(none)"}));
  // No header at all, or nothing at all: no record.
  EXPECT_TRUE(ReadAllRecords("ACGT\n").empty());
  EXPECT_TRUE(ReadAllRecords("").empty());
}

TEST(Reader, EmptyRecordIsSkippedWithAWarning) {
  testing::internal::CaptureStderr();
  // s1 has no lines, s3 only blank ones and s5 ends the input. Each still gets a warning naming
  // only its identity.
  auto r = ReadAllRecords(">s1 gone\n>s2\nAC\n>s3\n\n  \n>s4\nG\n>s5\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Warning: empty sequence s1 skipped\n"
            "Warning: empty sequence s3 skipped\n"
            "Warning: empty sequence s5 skipped\n");
  EXPECT_EQ(r, (std::vector<std::string>{"s2|(none)|01|(none)", "s4|(none)|2|(none)"}));
}

TEST(Reader, LongLines) {
  // A 50000-letter line is read whole, not cut at the reader's piece size.
  std::string text = ">long\n" + std::string(50000, 'A') + "\n>next\nC\n";
  auto r = ReadAllRecords(text);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].size(), std::string("long|(none)|").size() + 50000 + std::string("|(none)").size());
  // A header longer than a piece is cut at 19998 characters.
  std::string name(30000, 'n');
  // The rest of the cut header is not taken as letters, so each record keeps its one letter.
  r = ReadAllRecords(">" + name + "\nA\n>" + name + "\nC\n");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], name.substr(0, 19998) + "|(none)|0|(none)");
  EXPECT_EQ(r[1], name.substr(0, 19998) + "|(none)|1|(none)");
  // A letter line whose 20000th character is '>' is still a letter line.
  std::string bad = ">s\n" + std::string(19999, 'A') + ">C\n";
  EXPECT_EXIT(ReadAllRecords(bad), testing::ExitedWithCode(100),
              "^Character '>' not allowed in alphabet 'ACGT'.\nError in sequence s\nlabel=0 >C\n$");
}

TEST(Reader, BadRecordsStop) {
  // Errors in record content stop with status 100.
  EXPECT_EXIT(ReadAllRecords(">s1\nACGT\n#MMi\n"), testing::ExitedWithCode(100),
              "^Length of label and sequence differ for id s1\n\\(sequence 4 long, label 3long\\)\n$");
  EXPECT_EXIT(ReadAllRecords(">s1 d\nACxT\n"), testing::ExitedWithCode(100),
              "^Character 'x' not allowed in alphabet 'ACGT'.\nError in sequence s1 d\nlabel=0 ACxT\n$");
  // Letters are case-sensitive.
  EXPECT_EXIT(ReadAllRecords(">s\nacgt\n"), testing::ExitedWithCode(100), "^Character 'a' not allowed");
  // Labels without letters differ in number.
  EXPECT_EXIT(ReadAllRecords(">s\n#MM\n"), testing::ExitedWithCode(100), "\\(sequence 0 long, label 2long\\)");
  // Wildcards follow the letters.
  EXPECT_EQ(ReadAllRecords(">s\nANC\n", "ACGTN"), (std::vector<std::string>{"s|(none)|041|(none)"}));
}

TEST(Labels, ZeroBorderLabels) {
  struct Case {
    const char *labels;
    int n;
    const char *result;
  };
  // The returned copy holds the labels as they were before zeroing, and it is compared only when n
  // is above 0.
  const Case cases[] = {
      {"AAAABBBB", 1, "AAA0BBBB"},
      {"AAAABBBB", 2, "AAA00BBB"},
      {"AAAABBBB", 0, "AAAABBBB"},
      {"AAAAAABBBBBB", 2, "AAAA000BBBBB"},
      {"AAAAAABBAAAAAA", 2, "AAAA00BB0AAAAA"},
      {"AAAAB", 2, "AAA0B"},
      {"ABBBB", 2, "A0BBB"},  // a change at position 1: (0 - 1) / 2 truncates to 0
      // n at least the record's length: the same labels for every such n (2n
      // does not fit in an int from 2^30 on).
      {"AAAAAABBAAAAAA", 14, "AAAA00BB00AAAA"},
      {"AAAAAABBAAAAAA", 1073741824, "AAAA00BB00AAAA"},
      {"AAAAAABBAAAAAA", 2147483647, "AAAA00BB00AAAA"},
  };
  for (const Case &c : cases) {
    Sequence *s = NewSequence(static_cast<int>(strlen(c.labels)));
    s->labels = StrDup(c.labels);
    // The old labels belong to the caller and are freed in every case.
    char *old = ZeroBorderLabels(s, c.n);
    std::string got(s->labels, s->length);
    // Zeroed positions are 0 bytes, so they are written as '0' for the comparison.
    for (char &ch : got)
      if (ch == 0) ch = '0';
    EXPECT_EQ(got, c.result) << c.labels << " " << c.n;
    if (c.n > 0) {
      EXPECT_STREQ(old, c.labels);
    }
    free(old);
    FreeSequence(s);
  }
}

TEST(Labels, PrintLabelSegments) {
  struct Case {
    const char *labels;
    int length;
    const char *out;
  };
  // Runs are reported by 1-based first and last position; 0 bytes belong to no run. A separator
  // follows a run when a gap of 0 bytes comes after it, so "\0\0MM\0" ends in ", ".
  const Case cases[] = {
      {"MMMii", 5, "M 1 3, i 4 5\n"}, {"\0\0MM\0", 5, "M 3 4, \n"}, {"\0\0\0", 3, "\n"}, {"M\0M", 3, "M 1 1, M 3 3\n"}};
  for (const Case &c : cases)
    EXPECT_EQ(Output([&](FILE *f) { PrintLabelSegments(c.labels, c.length, ", ", f); }), c.out) << c.labels;
  // Null labels print only the line break.
  EXPECT_EQ(Output([](FILE *f) { PrintLabelSegments(nullptr, 3, ", ", f); }), "\n");
}

TEST(Scores, BackgroundScore) {
  Sequence *s = NewSequence(10);
  for (int i = 0; i < 10; ++i) s->codes[i] = 0;
  // With no background each of the 4 letters has probability 0.25, so ten letters cost 10 times
  // -log 0.25.
  EXPECT_EQ(BackgroundScore(s, nullptr, 4), 10 * -std::log(0.25));
  FreeSequence(s);
  Sequence *t = StringToSequence("AACN", "ACGTN");
  const double bg[4] = {0.5, 0.25, 0.25, 0};
  // A, A and C cost log 2, log 2 and 2 log 2, together 4 log 2, so the N wildcard adds the
  // remaining 2 log 2.
  EXPECT_NEAR(BackgroundScore(t, bg, 4), 6 * std::log(2.0), 1e-12);
  t->codes[2] = 3;  // T costs 1e300
  EXPECT_GE(BackgroundScore(t, bg, 4), 1e300);
  FreeSequence(t);
}

TEST(Sets, PrintSequenceSet) {
  SequenceSet *set = NewSequenceSet(2);
  set->seqs[0] = StringToSequence(std::string(80, 'A').c_str(), "ACGT");
  // The id buffer "s1 desc" is cut after "s1", and description points into the same buffer, so
  // only id is allocated.
  set->seqs[0]->id = StrDup("s1 desc");
  set->seqs[0]->id[2] = 0;
  set->seqs[0]->description = set->seqs[0]->id + 3;
  set->seqs[0]->labels = StrDup(std::string(80, 'M').c_str());
  set->seqs[0]->labels[5] = 0;
  set->seqs[1] = StringToSequence(std::string(80, 'C').c_str(), "ACGT");
  std::string l73(73, 'M');
  l73[5] = '0';
  // Letter lines are 73 wide behind a two-blank lead when the record has labels, 75 wide without.
  // Label lines start with "# ", and the 0 byte at position 5 prints as '0'.
  EXPECT_EQ(Output([&](FILE *f) { PrintSequenceSet(f, set, "ACGT"); }), ">s1 desc\n  " + std::string(73, 'A') + "\n# " +
                                                                            l73 + "\n  AAAAAAA\n# MMMMMMM\n\n" +
                                                                            std::string(75, 'C') + "\nCCCCC\n");
  EXPECT_EQ(set->seqs[0]->labels[5], '0');  // changed in place
  FreeSequenceSet(set);
}

TEST(Sets, LetterCompositionAndIndex) {
  SequenceSet *set = NewSequenceSet(2);
  set->seqs[0] = StringToSequence("AAC", "ACN");
  set->seqs[1] = StringToSequence("N", "ACN");
  // Frequencies are taken over all letters of the set: four letters, two of them A.
  double *comp = LetterComposition(set, "ACN");
  EXPECT_EQ(comp[0], 2.0 / 4);
  EXPECT_EQ(comp[1], 1.0 / 4);
  EXPECT_EQ(comp[2], 1.0 / 4);
  free(comp);
  FreeSequenceSet(set);
  SequenceSet *empty = NewSequenceSet(0);
  // An empty set gives zeros rather than a division by zero.
  comp = LetterComposition(empty, "AC");
  EXPECT_EQ(comp[0], 0.0);
  free(comp);
  FreeSequenceSet(empty);
  testing::internal::CaptureStderr();
  // A letter outside the alphabet prints a message and returns 13.
  EXPECT_EQ(LetterIndex('G', "ACN"), 13);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Character 'G' not allowed in alphabet 'ACN'.\n");
  testing::internal::CaptureStderr();
  // The terminating null is refused like any other non-letter.
  EXPECT_EQ(LetterIndex(0, "ACN"), 13);  // the terminator is no letter
  testing::internal::GetCapturedStderr();
}

TEST(Sets, Chunks) {
  // The chain starts with room for 3 characters and grows as text is appended.
  TextChunk *chain = NewChunk(3);
  // Blanks are dropped, so 4 of the 6 characters are kept, more than the first chunk holds.
  EXPECT_EQ(AppendToChunks("a b\tcd", 6, chain), 4);
  EXPECT_NE(chain->next, nullptr);
  testing::internal::CaptureStderr();
  // A and C are stored as codes 0 and 1 before x is refused.
  EXPECT_EQ(AppendCodesToChunks("AC x", 4, chain, "ACGT"), -10);
  testing::internal::GetCapturedStderr();
  char buf[16] = {};
  // The array gets all 6 stored bytes: the 4 text characters and then the 2 codes.
  EXPECT_EQ(ChunksToArray(buf, chain), 6);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(buf[4], 0);
  EXPECT_EQ(buf[5], 1);
  FreeChunks(chain);
}

std::string WriteFile(const std::string &text) {
  // mkstemp creates a unique file from the template; the caller removes it.
  char name[] = "/tmp/seqtestXXXXXX";
  int fd = mkstemp(name);
  FILE *f = fdopen(fd, "w");
  fputs(text.c_str(), f);
  fclose(f);
  return name;
}

TEST(Sets, ReadSequenceFileTwice) {
  std::string a = WriteFile(">s1\nACGT\n>s2\nAC\n"), b = WriteFile(">s3\nA\n");
  testing::internal::CaptureStderr();
  // Each file's count and length statistics are printed separately, and the second read is
  // unaffected by the first.
  SequenceSet *x = ReadSequenceFile(a.c_str(), "ACGT");
  SequenceSet *y = ReadSequenceFile(b.c_str(), "ACGT");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "2 sequences read in file '" + a + "'.\nMin length 2, max 4, average 3.000000\n" +
                "1 sequences read in file '" + b + "'.\nMin length 1, max 1, average 1.000000\n");
  ASSERT_NE(y, nullptr);
  EXPECT_STREQ(y->seqs[0]->id, "s3");
  FreeSequenceSet(x);
  FreeSequenceSet(y);
  remove(a.c_str());
  remove(b.c_str());
}

TEST(Sets, ReadSequenceLines) {
  std::string f = WriteFile("ACGT\nMMii\nAC\nMi");
  // The file holds alternating letter and label lines. A length limit of 10 and a count limit of 5
  // both fit.
  SequenceSet *set = ReadSequenceLines(f.c_str(), "ACGT", 10, 5, 1);
  ASSERT_EQ(set->count, 2);
  EXPECT_EQ(Codes(set->seqs[1]), "01");
  EXPECT_STREQ(set->seqs[1]->labels, "Mi");  // the last line keeps its last letter
  FreeSequenceSet(set);
  // A limit of 3 is shorter than ACGT.
  EXPECT_EXIT(ReadSequenceLines(f.c_str(), "ACGT", 3, 5, 1), testing::ExitedWithCode(1),
              "^Error: Sequence too long\n$");
  // A count limit of 1 is exceeded by the second pair of lines.
  EXPECT_EXIT(ReadSequenceLines(f.c_str(), "ACGT", 10, 1, 1), testing::ExitedWithCode(1),
              "^Error: Too many sequences. STOP.\n$");
  std::string g = WriteFile("ACGT\nMMi\n");
  EXPECT_EXIT(ReadSequenceLines(g.c_str(), "ACGT", 10, 5, 1), testing::ExitedWithCode(1),
              "^Error: sequence and label have different lengths\n$");
  // A letter line with no label line after it is refused.
  std::string h = WriteFile("ACGT\n");
  EXPECT_EXIT(ReadSequenceLines(h.c_str(), "ACGT", 10, 5, 1), testing::ExitedWithCode(1),
              "^Error: Labels and sequence of of sync\n$");
  remove(f.c_str());
  remove(g.c_str());
  remove(h.c_str());
}

TEST(Sets, Weights) {
  SequenceSet *set = NewSequenceSet(3);
  const char *ids[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) {
    set->seqs[i] = NewSequence(1);
    set->seqs[i]->id = StrDup(ids[i]);
  }
  // Comment lines are skipped. "b" alone sets no weight, "zz" names no sequence, and the later "b
  // 0.5" sets b.
  std::string f = WriteFile("# comment\na 1111\nb\nzz 2\nb 0.5\n");
  testing::internal::CaptureStderr();
  read_weights(f.c_str(), set, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "read_weights: Sequence zz not found\n"
            "read_weights: No weight read for sequence c\n"
            "Weights for 2 sequences read in file " +
                f + "\n");
  EXPECT_EQ(set->seqs[0]->weight, 1111);  // a weight read from the file
  EXPECT_EQ(set->seqs[1]->weight, 0.5);
  // c gets no weight from the file and is reported, keeping 1.
  EXPECT_EQ(set->seqs[2]->weight, 1);
  std::string out = f + ".out";
  // Weights are written as "id value" with six decimals.
  WriteWeights(set, out.c_str());
  FILE *o = fopen(out.c_str(), "r");
  char buf[100] = {};
  fread(buf, 1, sizeof buf - 1, o);
  fclose(o);
  EXPECT_STREQ(buf, "a 1111.000000\nb 0.500000\nc 1.000000\n");
  EXPECT_EXIT(WriteWeights(set, "/nonexistent/dir/w"), testing::ExitedWithCode(1), "Couldn't open /nonexistent/dir/w");
  FreeSequenceSet(set);
  remove(f.c_str());
  remove(out.c_str());
}

}  // namespace

namespace {

// The reader's rules written plainly: the input in pieces of at most 19999
// characters, each ending after a line break; a line's first piece decides its
// kind. Returns the records as ReadAllRecords does and the warnings it writes.
std::vector<std::string> PlainRead(const std::string &text, std::string &warnings) {
  const std::string alphabet = "ACGT";
  size_t pos = 0;
  // Reads the next piece: up to 19999 characters, ending early after a line break. It reports
  // whether anything was read.
  auto piece_of = [&](std::string &piece) {
    piece.clear();
    while (piece.size() < 19999 && pos < text.size()) {
      piece += text[pos++];
      if (piece.back() == '\n') break;
    }
    return !piece.empty();
  };
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::vector<std::string> out;
  std::string piece, pending;
  bool started = false, ended = false;
  for (;;) {
    if (ended) return out;
    // Only the first record reads its opening piece. Each later record starts from the header
    // piece that ended the previous record.
    if (!started) {
      started = true;
      if (!piece_of(piece)) return out;
    } else {
      piece = pending;
    }
    bool have_header = false, line_start = true;
    char cls = 0;
    std::string header, codes, labels;
    for (;;) {
      // A piece's kind is decided only at the start of a line; continuation pieces keep the kind
      // of their line.
      if (line_start) cls = piece[0] == '>' ? '>' : piece[0] == '#' ? '#' : 'a';
      const bool was = line_start;
      // A header at the start of a line, once this record has its own header, ends the record and
      // is kept for the next one.
      if (cls == '>' && was && have_header) {
        pending = piece;
        break;
      }
      // Whether the next piece starts a line depends on this piece ending in a line break, which
      // is dropped before the text is used.
      line_start = piece.back() == '\n';
      if (line_start) piece.pop_back();
      if (cls == '>') {
        // Only the first piece of a header line is kept, which gives the 19998-character cut.
        if (was) have_header = true, header = piece.substr(1);
      } else if (have_header && cls == '#') {
        // The leading '#' is skipped only in a label line's first piece.
        for (size_t i = was ? 1 : 0; i < piece.size(); ++i)
          if (!blank(piece[i])) labels += piece[i];
      } else if (have_header) {
        for (char c : piece)
          if (!blank(c)) codes += static_cast<char>('0' + alphabet.find(c));
      }
      if (!piece_of(piece)) {
        ended = true;
        break;
      }
    }
    // Input with no header yields no records.
    if (!have_header) return out;
    size_t cut = 0;
    while (cut < header.size() && !blank(header[cut])) ++cut;
    if (codes.empty() && labels.empty()) {
      warnings += "Warning: empty sequence " + header.substr(0, cut) + " skipped\n";
      continue;
    }
    // One separating blank is dropped. A header that ends right after its identity, or one blank
    // later, has no description.
    const std::string desc = cut + 1 < header.size() ? header.substr(cut + 1) : "(none)";
    out.push_back(header.substr(0, cut) + "|" + desc + "|" + codes + "|" + (labels.empty() ? "(none)" : labels));
  }
}

TEST(Reader, AgreesWithThePlainRulesAcrossPieceBoundaries) {
  // Records with letters and labels over lines of every awkward length around
  // the 19999-character piece, blanks, CR/LF line ends, headers of any length,
  // empty records, text before the first header and no final line break.
  unsigned seed = 7;
  // A fixed linear congruential generator makes every trial repeatable.
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return ((seed >> 8) & 0xffffff) % n;
  };
  // Lengths sit around one, two and three piece lengths, so lines end just before, at and after a
  // piece boundary.
  const size_t lengths[] = {0, 1, 2, 59, 60, 19997, 19998, 19999, 20000, 20001, 39998, 39999, 40000, 60001};
  auto length = [&] { return lengths[next(sizeof lengths / sizeof lengths[0])]; };
  for (int trial = 0; trial < 40; ++trial) {
    std::string text;
    if (next(4) == 0) text += "preamble " + std::string(length(), 'x') + "\n";
    const int records = 1 + static_cast<int>(next(4));
    for (int r = 0; r < records; ++r) {
      const std::string eol = next(3) == 0 ? "\r\n" : "\n";
      text += ">s";
      text += std::to_string(r);
      if (next(2)) {
        text += next(2) ? ' ' : '\t';
        text.append(length(), 'd');
        text += " end";
      }
      text += eol;
      // The added 1 keeps a chosen length of 0 from emptying a record that was meant to have
      // letters.
      const size_t n = next(3) == 0 ? 0 : length() + 1;
      const bool labelled = n > 0 && next(2);
      auto emit = [&](char lead, auto letter) {  // n characters over lines of awkward lengths
        size_t done = 0;
        while (done < n) {
          size_t take = std::min(n - done, std::max<size_t>(1, length()));
          std::string line;
          if (lead) line += lead;
          for (size_t i = 0; i < take; ++i) {
            line += letter(done + i);
            if (next(50) == 0) line += next(2) ? ' ' : '\t';
          }
          done += take;
          text += line + eol;
        }
      };
      emit(0, [](size_t i) { return "ACGT"[i * 7 % 4]; });
      // Label characters include '>', so a label line's continuation piece may start with '>' and
      // must not start a record.
      if (labelled) emit('#', [](size_t i) { return "Mi>o"[i * 3 % 4]; });
    }
    if (next(2) && !text.empty() && text.back() == '\n') text.pop_back();  // no final line break
    // After the optional removal of the final line break, a CRLF end could leave a lone CR; it is
    // dropped so the text never ends in one.
    if (!text.empty() && text.back() == '\r') text.pop_back();

    std::string want_warnings;
    const std::vector<std::string> want = PlainRead(text, want_warnings);
    testing::internal::CaptureStderr();
    const std::vector<std::string> got = ReadAllRecords(text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), want_warnings) << "trial " << trial;
    ASSERT_EQ(got.size(), want.size()) << "trial " << trial;
    // ASSERT_TRUE keeps a mismatch from printing records that may run to tens of thousands of
    // characters.
    for (size_t i = 0; i < got.size(); ++i) ASSERT_TRUE(got[i] == want[i]) << "trial " << trial << " record " << i;
  }
}

TEST(Reader, HugeLineAndNulBytes) {
  // One record of 3 million letters on one line, then one whose header holds a
  // 0 byte (the identity ends there) and whose labels hold one.
  std::string big(3000000, 'G');
  std::string text = ">big\n" + big + "\n>n";
  // The 0 bytes are appended separately because a string literal would end at them.
  text += '\0';
  text += "x d\nAC\n#M";
  text += '\0';
  text += "\n";
  ResetSequenceReader();
  FILE *f = Input(text);
  Sequence *s = ReadNextSequence(f, "ACGT");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->length, 3000000);
  // G has code 2 in ACGT.
  EXPECT_EQ(s->codes[2999999], 2);
  FreeSequence(s);
  s = ReadNextSequence(f, "ACGT");
  ASSERT_NE(s, nullptr);
  // The 0 byte ends the identity at "n"; the description is still read from after the blank.
  EXPECT_STREQ(s->id, "n");
  EXPECT_STREQ(s->description, "d");
  ASSERT_EQ(s->length, 2);
  EXPECT_EQ(s->labels[0], 'M');
  // The label 0 byte is kept as a label, so two labels match the two letters.
  EXPECT_EQ(s->labels[1], '\0');
  FreeSequence(s);
  EXPECT_EQ(ReadNextSequence(f, "ACGT"), nullptr);
  fclose(f);
}

}  // namespace
