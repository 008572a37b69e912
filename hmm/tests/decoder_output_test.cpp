// Output pieces of the decoder program: blocks, statistics, scores, file names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "annotation.h"
#include "decoder_output.h"
#include "model.h"
#include "sequence.h"
#include "utils.h"

namespace {

// Runs a printer against a memory stream and returns what it wrote.
template <typename F>
std::string Capture(F print) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&buffer, &size);
  print(stream);
  fclose(stream);
  std::string text(buffer, size);
  free(buffer);
  return text;
}

struct Block {
  std::vector<std::string> texts;  // "" = empty slot
  std::vector<std::string> tags;
  std::vector<char*> lines;

  Block(std::vector<std::string> t, std::vector<std::string> g) : texts(std::move(t)), tags(std::move(g)) {
    for (auto& s : texts) lines.push_back(s.empty() ? nullptr : s.data());
  }
  std::string print(int length, int width, bool tagged) {
    return Capture([&](FILE* f) {
      PrintLines(lines.data(), tagged ? tags.data() : nullptr, static_cast<int>(lines.size()), length, width, f);
    });
  }
};

TEST(PrintLines, ChunksFollowTheWidestTag) {
  std::string v = std::string(50, 'M') + std::string(50, 'i');
  Block b({v}, {"?V "});
  EXPECT_EQ(b.print(100, 75, true),
            "?V " + std::string(50, 'M') + std::string(22, 'i') + "\n\n?V " + std::string(28, 'i') + "\n\n");
  EXPECT_EQ(b.print(100, 75, false), v.substr(0, 75) + "\n\n" + v.substr(75) + "\n\n");
  EXPECT_EQ(b.print(100, 0, true), "?V " + v + "\n");

  // A four-character tag anywhere among the taken slots narrows every line.
  Block wide({"AAAAAAAA", "", "CCCCCCCC"}, {"   ", "?10 ", "?11 "});
  EXPECT_EQ(wide.print(8, 7, true), "   AAA\n?11 CCC\n\n   AAA\n?11 CCC\n\n   AA\n?11 CC\n\n");
}

TEST(PrintLines, EmptySlotsAndUnlabelledPositions) {
  std::string withGaps("M\0\0i", 4);
  Block b({"", withGaps, ""}, {"   ", "#  ", "?P "});
  EXPECT_EQ(b.print(4, 75, true), "#  M**i\n\n");
  EXPECT_EQ(b.texts[1], "M**i");  // replaced in place

  Block none({"", ""}, {"?P ", "?O "});
  EXPECT_EQ(none.print(4, 75, true), "");
  EXPECT_EQ(none.print(4, 0, true), "");
  Block zero({}, {});
  EXPECT_EQ(zero.print(4, 75, true), "");
}

TEST(PrintLabelStat, CountsCorrectPredictedAndMissed) {
  Sequence seq;
  std::string read("MMi\0Mii", 7);
  std::string pred("MiiM\0xi", 7);  // x is no label letter: that position counts nothing
  seq.length = 7;
  seq.labels = read.data();
  seq.predicted = pred.data();
  // t0 M/M correct M; t1 M/i: predicted i, missed M; t2 i/i correct i;
  // t3 0/M: predicted M (no missed for 0); t4 M/0: predicted[0] (not shown), missed M;
  // t5 i/x: nothing; t6 i/i correct i.
  EXPECT_EQ(Capture([&](FILE* f) { PrintLabelStat(&seq, "Viterbi", "Mi", f); }),
            "%stat Viterbi: M> 1 1 2\n%stat Viterbi: i> 2 1 0\n");

  std::string other("iiiiiii");
  EXPECT_EQ(Capture([&](FILE* f) { PrintLabelStat(&seq, "NB(0)", "Mi", f, other.data()); }),
            "%stat NB(0): M> 0 0 3\n%stat NB(0): i> 3 4 0\n");

  seq.labels = nullptr;
  EXPECT_EQ(Capture([&](FILE* f) { PrintLabelStat(&seq, "Viterbi", "Mi", f); }), "");
  seq.labels = read.data();
  seq.predicted = nullptr;
  EXPECT_EQ(Capture([&](FILE* f) { PrintLabelStat(&seq, "Viterbi", "Mi", f); }), "");
  seq.labels = nullptr;  // the record does not own these buffers
}

TEST(PrintScoreLine, PrintfForm) {
  EXPECT_EQ(Capture([](FILE* f) { PrintScoreLine("BG", 4, f, 8.0); }), "%score BG 8.000000 (2.000000 per character)\n");
  EXPECT_EQ(Capture([](FILE* f) { PrintScoreLine("LO(1)", 3, f, -1.0); }),
            "%score LO(1) -1.000000 (-0.333333 per character)\n");
  // An impossible sequence prints its cost like any other number.
  std::string huge = Capture([](FILE* f) { PrintScoreLine("FW", 1, f, 1e300); });
  EXPECT_EQ(huge.substr(0, 14), "%score FW 1000");
  EXPECT_EQ(huge.size(), strlen("%score FW ") + 301 + 7 + 2 + 301 + 7 + strlen(" per character)\n"));
}

TEST(RecordFileName, IdentityBecomesASafeName) {
  EXPECT_EQ(RecordFileName("", "sp|P1.2", 3, "pred"), "sp_P1_2_3.pred");
  EXPECT_EQ(RecordFileName("W", "a:b", 2, "out"), "W/a_b_2.out");
  EXPECT_EQ(RecordFileName("W/", "s1", 1, "out"), "W/s1_1.out");
  EXPECT_EQ(RecordFileName("", std::string(40, 'x').c_str(), 12, "e"), std::string(31, 'x') + "_12.e");
  EXPECT_EQ(RecordFileName("", "\xe9/../x", 1, "e"), "_____x_1.e");
  EXPECT_EQ(RecordFileName("", "", 1, "e"), "_1.e");
}

TEST(CreateRecordFile, DoesNotFollowALinkAtItsName) {
  std::string dir = testing::TempDir();
  std::string target = dir + "vitrane_target.txt";
  std::string link = dir + "vitrane_link.out";
  std::ofstream(target) << "keep\n";
  unlink(link.c_str());
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(CreateRecordFile(link), nullptr);
  std::ifstream in(target);
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "keep");
  unlink(link.c_str());

  FILE* f = CreateRecordFile(link);
  ASSERT_NE(f, nullptr);
  fputs("x", f);
  fclose(f);
  unlink(link.c_str());
  unlink(target.c_str());
}

// A model of n states (0 the begin state) named s0.. with the given order map.
Model* NamedModel(int n, const std::vector<int>& order) {
  Model* m = NewModel(n);
  for (int i = 0; i < n; ++i) {
    char name[16];
    snprintf(name, sizeof name, "s%d", i);
    m->state[i] = NewState(name);
  }
  m->nstates = n;
  m->order_map = CallocArray<int>(static_cast<size_t>(n));
  for (size_t k = 0; k < order.size(); ++k) m->order_map[k] = order[k];
  return m;
}

TEST(Annotation, DefaultLettersFollowTheStateOrder) {
  Model* m = NamedModel(5, {0, 3, 1, 4, 2});
  char* a = DefaultAnnotation(m);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::string(a, 5), std::string("\0"
                                           "24"
                                           "13",
                                           5));
  free(a);
  FreeModel(m);

  // The map position, not the state number, picks the letter; position 0 gets none.
  m = NamedModel(3, {2, 0, 1});
  a = DefaultAnnotation(m);
  EXPECT_EQ(std::string(a, 3), std::string("12\0", 3));
  free(a);
  FreeModel(m);

  std::vector<int> identity(125);
  for (int i = 0; i < 125; ++i) identity[i] = i;
  m = NamedModel(125, identity);
  a = DefaultAnnotation(m);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[10], '0');
  EXPECT_EQ(a[11], 'a');
  EXPECT_EQ(a[37], 'A');
  EXPECT_EQ(a[63], '[');
  EXPECT_EQ(a[93], '\\');
  EXPECT_EQ(a[94], '*');
  EXPECT_EQ(a[124], '*');
  free(a);
  FreeModel(m);

  identity.push_back(125);
  m = NamedModel(126, identity);
  EXPECT_EQ(DefaultAnnotation(m), nullptr);
  FreeModel(m);
}

TEST(Annotation, ReadFromAFile) {
  Model* m = NamedModel(4, {0, 1, 2, 3});
  m->state[3]->name[1] = '1';  // a second state named s1: only the first gets the letter
  std::string path = testing::TempDir() + "vitrane_ann.txt";
  std::ofstream(path) << "s1 x\ns2   yz\nbogus\ns0 q\n\n" << std::string(1500, 'a') << " b\n  s2\n";
  char* a = ReadAnnotation(m, path.c_str());
  EXPECT_EQ(std::string(a, 4), std::string("\0xy\0", 4));
  free(a);
  FreeModel(m);
  unlink(path.c_str());
}

}  // namespace
