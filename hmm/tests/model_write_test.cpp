// The text model writer's exact layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "model_files.h"
#include "utils.h"

namespace {

// The block of the named state as written.
std::string Block(const std::string &text, const std::string &name) {
  // The head starts with a newline so that only a line opening with the name and " {" matches, not
  // the name as a transition target; for "S" it searches "\nS {".
  const std::string head = "\n" + name + " {";
  const size_t start = text.find(head);
  // A state that is not in the text gives an empty block, so the comparison fails instead of
  // reading past the text.
  if (start == std::string::npos) return "";
  // The header closes with "}\n" and no tab, so the first "\t}\n" after the head is this state's
  // own closing line.
  const size_t end = text.find("\t}\n", start);
  // Starting at start + 1 drops the leading newline, and end + 3 keeps the closing "\t}\n" inside
  // the block.
  return text.substr(start + 1, end + 3 - start - 1);
}

// Reads the text with the given normalize flag (1 by default), renders it back with ModelText and
// frees the parse.
std::string Written(const std::string &model, int normalize = 1) {
  Model *m = ReadText(model, normalize);
  std::string text = ModelText(m);
  FreeParsed(m);
  return text;
}

// With normalisation, S's single transition of 0.5 and begin's bare "trans S" both become 1, and
// the missing C gets 1 - 0.75 = 0.25.
TEST(Writer, ModelA) {
  EXPECT_EQ(Written("header { alphabet AC; }\nbegin { trans S; }\nS { trans S: 0.5; letter A: 0.75; }\n"),
            "########## HEADER ##################################################\n"
            "header {\n\talphabet AC;\n}\n"
            "########## STATE begin #############################################\n"
            "begin {\ttrans\n\t\tS: 1;\n\ttype 0;\n\tend 0;\n\tletter NULL;\n\t}\n"
            "########## STATE S #################################################\n"
            "S {\ttrans\n\t\tS: 1;\n\tonly\t A:0.75 C:0.25;\n\t}\n");
  // Without normalisation "not given" shows as -1 and is left out of letter lists.
  const std::string raw =
      Written("header { alphabet AC; }\nbegin { trans S; }\nS { trans S: 0.5; letter A: 0.75; }\n", 0);
  // Unnormalised, begin's unweighted transition shows -1, S keeps 0.5, and C, never given, is left
  // out.
  EXPECT_EQ(Block(raw, "begin"), "begin {\ttrans\n\t\tS: -1;\n\ttype 0;\n\tend 0;\n\tletter NULL;\n\t}\n");
  EXPECT_EQ(Block(raw, "S"), "S {\ttrans\n\t\tS: 0.5;\n\tonly\t A:0.75;\n\t}\n");
}

TEST(Writer, ModelCNullStateAfterEmittingTargets) {
  const std::string text = Written(
      "header { alphabet AC; }\nbegin { trans N1 S; }\nN1 { trans S; letter NULL; }\nS { trans S; letter A: 0.5; }\n");
  // Begin's two targets get 0.5 each. The emitting S is written before the null state N1 even
  // though N1 comes first in the input, and the entries are split by line breaks with a single
  // final ";".
  EXPECT_EQ(Block(text, "begin"),
            "begin {\ttrans\n\t\tS: 0.5\n\t\tN1: 0.5;\n\ttype 0;\n\tend 0;\n\tletter NULL;\n\t}\n");
  // N1 gets "type 0" and no "end" line, while begin above gets both.
  EXPECT_EQ(Block(text, "N1"), "N1 {\ttrans\n\t\tS: 1;\n\ttype 0;\n\tletter NULL;\n\t}\n");
}

// The comment passed to ModelText is written first, then the VERSION line; wildcards follow
// alphabet in the header.
TEST(Writer, HeaderVersionCommentAndWildcards) {
  Model *m = ReadText("VERSION: 1.1g\nheader { alphabet WX; wildcards NB; }\nbegin { trans begin; }\n");
  EXPECT_EQ(ModelText(m, "# a comment"),
            "# a comment\nVERSION: 1.1g\n"
            "########## HEADER ##################################################\n"
            "header {\n\talphabet WX;\n\twildcards NB;\n}\n"
            "########## STATE begin #############################################\n"
            "begin {\ttrans\n\t\tbegin: 1;\n\ttype 0;\n\tend 0;\n\tletter NULL;\n\t}\n");
  FreeParsed(m);
}

TEST(Writer, SettingsLines) {
  const std::string head = "header { alphabet AC; }\nbegin { trans S; }\n";
  // Each case pairs S's extra entries with the exact lines expected after its transitions. "label
  // exon" comes out as "label e", type 12 adds fix_trans 1 and fix_letter 1, and type -1 writes
  // "letter NULL".
  struct {
    const char *entries;
    const char *lines;  // what follows the transitions
  } cases[] = {
      {"type 12; label exon;", "\tlabel e;\n\ttype 12;\n\tfix_trans 1;\n\tfix_letter 1;\n\tonly\t A:0.5 C:0.5;\n"},
      {"label 5; end 0;", "\tlabel 5;\n\tend 0;\n\tonly\t A:0.5 C:0.5;\n"},
      {"type 11; fix_trans 0;", "\ttype 11;\n\tonly\t A:0.5 C:0.5;\n"},
      {"fix_letter 3;", "\tfix_letter 3;\n\tonly\t A:0.5 C:0.5;\n"},
      {"type -1;", "\ttype -1;\n\tletter NULL;\n"},
      {"order 1:1; letter AA:1;", "\torder 1:1;\n\tonly\t AA:1\n\t\t;\n"},
      // A break only where an item was written since the last one.
      {"order 2;",
       "\torder 2;\n\tonly\t AAA:0.5 AAC:0.5\n\t\t ACA:0.5 ACC:0.5\n\t\t CAA:0.5 CAC:0.5\n"
       "\t\t CCA:0.5 CCC:0.5\n\t\t;\n"},
  };
  for (const auto &c : cases) {
    // A failing case is reported with its entries.
    const std::string text = Written(head + "S { trans S; " + c.entries + " }\n");
    EXPECT_EQ(Block(text, "S"), std::string("S {\ttrans\n\t\tS: 1;\n") + c.lines + "\t}\n") << c.entries;
  }
}

// A prior is written with three decimals, and once a prior is given, the filled-in C:0.25 shows
// the prior 0.000. Begin's T:0 is still written as 0.
TEST(Writer, PriorsAndZeroProbabilities) {
  const std::string text = Written(
      "header { alphabet AC; }\nbegin { trans S:1 T:0; }\nS { trans S: 0.5: 2; letter A: 0.75: 3; }\n"
      "T { trans T; only C:1; }\n");
  EXPECT_EQ(Block(text, "S"), "S {\ttrans\n\t\tS: 1: 2.000;\n\tonly\t A:0.75:3.000 C:0.25:0.000;\n\t}\n");
  EXPECT_EQ(Block(text, "begin"), "begin {\ttrans\n\t\tS: 1\n\t\tT: 0;\n\ttype 0;\n\tend 0;\n\tletter NULL;\n\t}\n");
  EXPECT_EQ(Block(text, "T"), "T {\ttrans\n\t\tT: 1;\n\tonly\t C:1;\n\t}\n");
}

TEST(Writer, TiedStates) {
  const std::string text = Written(
      "header { alphabet AC; }\nbegin { trans R; }\nR { trans R:0.3 S:0.7; letter A:0.6; }\n"
      "S { trans S R; tied_trans R; tied_letter R; }\nT { trans R; slave_trans S; slave_letter S; }\n");
  // A tied state's transitions stay on one line with no probabilities.
  EXPECT_EQ(Block(text, "S"), "S {\ttrans S R;\n\ttied_trans R;\n\ttied_letter R;\n\t}\n");
  // T was made the slave of S, but it is written as the slave of R, the state S ties to. Its list
  // shows R S although only R was given.
  EXPECT_EQ(Block(text, "T"), "T {\ttrans R S;\n\tslave_trans R;\n\tslave_letter R;\n\t}\n");
}

TEST(Writer, RowModeLineBreaks) {
  // Model B: the none row still breaks, so the list ends in a break.
  std::string text = Written(
      "header { alphabet WX; wildcards N; }\nbegin { trans S; }\nS { trans S; order 1; letter WW: 0.9 XW: 0.2; }\n");
  // Normalisation fills each context row: WW 0.9 gives WX 0.1, and XW 0.2 gives XX 0.8.
  EXPECT_EQ(Block(text, "S"),
            "S {\ttrans\n\t\tS: 1;\n\torder 1;\n\tonly\t WW:0.9 WX:0.1\n\t\t XW:0.2 XX:0.8\n\t\t;\n\t}\n");
  // A row whose first entries are left out runs on from the row before.
  text = Written("header { alphabet WX; }\nbegin { trans S; }\nS { trans S; order 1; only WX:1 XX:1; }\n");
  EXPECT_EQ(Block(text, "S"), "S {\ttrans\n\t\tS: 1;\n\torder 1;\n\tonly\t WX:1 XX:1\n\t\t;\n\t}\n");
}

TEST(Writer, CountModeLineBreaks) {
  // Ten letters, order 1, no priors: ten items a line, and a break at every
  // none entry that meets a full line.
  std::string want = "\tonly\t";
  // Order 1 over ten letters gives 10 x 10 = 100 items of 0.1 each.
  const std::string L = "ABCDEFGHIJ";
  for (int x = 0; x < 10; ++x) {
    // Each row after the first begins with an empty line, "\n\t\t\n\t\t".
    if (x > 0) want += "\n\t\t\n\t\t";
    for (int b = 0; b < 10; ++b) want += std::string(" ") + L[x] + L[b] + ":0.1";
  }
  // After the last row, twelve breaks come before the closing ";".
  for (int i = 0; i < 12; ++i) want += "\n\t\t";
  want += ";\n";
  const std::string text = Written("header { alphabet ABCDEFGHIJ; }\nbegin { trans S; }\nS { trans S; order 1; }\n");
  EXPECT_EQ(Block(text, "S"), "S {\ttrans\n\t\tS: 1;\n\torder 1;\n" + want + "\t}\n");
}

TEST(Writer, ItemsPerLineWithManyLetters) {
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  for (const char *prior : {"", ":1"}) {
    const std::string text =
        Written("header { alphabet " + letters + "; }\nbegin { trans S; }\nS { trans S; order 1; only AA:1" + prior +
                " AC:1 AD:1 AE:1 AF:1 AG:1 AH:1 AI:1 AK:1 AL:1 AM:1 AN:1; }\n");
    const std::string block = Block(text, "S");
    // Each item is written with one leading space, so counting spaces on the first line counts its
    // items.
    const size_t first = block.find("\tonly\t");
    const size_t brk = block.find("\n\t\t", first);
    const std::string line = block.substr(first, brk - first);
    const size_t items = static_cast<size_t>(std::count(line.begin(), line.end(), ' '));
    // Ten items fit on a line without priors; when the first item carries a prior, only seven do.
    EXPECT_EQ(items, *prior ? 7u : 10u) << line;
  }
}

TEST(Writer, Banners) {
  const std::string name50(50, 'n');
  const std::string name60(60, 'm');
  const std::string text = Written("header { alphabet AC; }\nbegin { trans " + name50 + " " + name60 + "; }\n" +
                                   name50 + " { trans begin; }\n" + name60 + " { trans begin; }\n");
  // Banners pad to 68 characters with '#'. "########## STATE " is 17 characters, so a 50-character
  // name plus its space already fills the line and gets no '#'.
  EXPECT_NE(text.find("\n########## STATE " + name50 + " \n" + name50 + " {"), std::string::npos);
  // A 60-character name runs past 68 and also gets no padding.
  EXPECT_NE(text.find("\n########## STATE " + name60 + " \n" + name60 + " {"), std::string::npos);
  // "########## STATE begin " is 23 characters, and 45 '#' bring it to 68.
  EXPECT_NE(text.find("########## STATE begin " + std::string(45, '#') + "\n"), std::string::npos);
}

TEST(Writer, UnnamedStatesAndModelsWithoutOrderMap) {
  Alphabet *a = NewAlphabet("AC", 2);
  // There is room for three states, but only two are used.
  Model *m = NewModel(3);
  m->alphabet = a;
  m->nstates = 2;
  m->state[1] = NewState(nullptr);
  m->state[0] = NewState("begin");
  State *b = m->state[0];
  b->type = 0;
  // Begin has a single transition to the unnamed state, with probability 0 and count 7. The empty
  // name shows as ": 0".
  b->ntrans = 1;
  b->target = static_cast<int *>(MemCalloc(1, sizeof(int)));
  b->target[0] = 1;
  b->trans_prob = static_cast<double *>(MemCalloc(1, sizeof(double)));
  b->trans_count = static_cast<double *>(MemCalloc(1, sizeof(double)));
  b->trans_count[0] = 7;
  State *u = m->state[1];
  // Only nonzero entries are written: C's probability of 1 under only, and A's count of 2.5 under
  // cletter.
  u->letter_prob = static_cast<double *>(MemCalloc(3, sizeof(double)));
  u->letter_count = static_cast<double *>(MemCalloc(3, sizeof(double)));
  u->letter_prob[1] = 1;
  u->letter_count[0] = 2.5;
  // The third argument switches on the count lines (ctrans, cletter). The unnamed state's banner
  // is '#' all the way across.
  EXPECT_EQ(ModelText(m, nullptr, 1),
            "########## HEADER ##################################################\n"
            "header {\n\talphabet AC;\n}\n"
            "########## STATE begin #############################################\n"
            "begin {\ttrans\n\t\t: 0;\n\tctrans\n\t\t: 7;\n\ttype 0;\n\tletter NULL;\n\t}\n"
            "########## STATE " +
                std::string(51, '#') + "\n" + " {\tonly\t C:1;\n\tcletter\t A:2.5;\n\t}\n");
  // Counts are written only with the switch.
  EXPECT_EQ(ModelText(m).find("ctrans"), std::string::npos);
  FreeModel(m);
  // The alphabet was made apart from the model, so it is freed separately, after the model.
  FreeAlphabet(a);
}

TEST(Writer, StandardOutputStaysOpen) {
  Model *m = ReadText("header { alphabet AC; }\nbegin { trans begin; }\n");
  testing::internal::CaptureStdout();
  // With no file name, the model goes to standard output, which must stay usable for the printf
  // after it.
  PrintModel(m, nullptr);
  printf("after\n");
  fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, ModelText(m) + "after\n");
  FreeParsed(m);
}

TEST(WriterDeath, FileThatCannotBeCreated) {
  Model *m = ReadText("header { alphabet AC; }\nbegin { trans begin; }\n");
  // A file that cannot be created ends the program with code 1 and exactly this message.
  EXPECT_EXIT(PrintModel(m, "/nonexistent-dir/x.hmm"), testing::ExitedWithCode(1),
              "^Error: Couldn't open file /nonexistent-dir/x.hmm for writing\n$");
  FreeParsed(m);
}

// What is written reads back into the same text.
TEST(Writer, RoundTrip) {
  // These cover a version line, wildcards, null states, priors, order, labels, end, ties and
  // slaves, a 21-letter alphabet, and row-mode breaks.
  const char *models[] = {
      "VERSION: 2\nheader { alphabet ACGT; wildcards N; }\nbegin { trans S1:0.2 N1:0.8; }\n"
      "N1 { trans S1 S2; letter NULL; }\nS1 { trans S1:0.9:1 S2:0.1:2; order 2:1; label x; letter AC:0.3:1; end 0; }\n"
      "S2 { trans S1 S2; tied_trans S1; type 12; label 7; only A:0.25 C:0.5 T:0.25; }\n"
      "S3 { trans S3; tied_letter S2; slave_trans S1; fix_letter 2; }\n",
      "header { alphabet ABCDEFGHIJKLMNOPQRSTU; }\nbegin { trans S; }\nS { trans S; order 1; letter AA:0.5:1; }\n",
      "header { alphabet WX; wildcards N; }\nbegin { trans S; }\nS { trans S; order 1; letter WW: 0.9 XW: 0.2; }\n",
  };
  for (const char *text : models) {
    for (int normalize : {1, 0}) {
      Model *m = ReadText(text, normalize);
      const std::string once = ModelText(m);
      FreeParsed(m);
      // The written text is read again with the same flag, and rewriting it must reproduce the
      // text unchanged.
      m = ReadText(once, normalize);
      const std::string twice = ModelText(m);
      FreeParsed(m);
      EXPECT_EQ(once, twice) << text;
    }
  }
}

}  // namespace
