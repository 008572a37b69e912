// The model-file grammar and the state building of the reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "model_files.h"

namespace {

// The settings of a state that differ from the defaults, in a fixed order.
std::string Settings(const State *s) {
  std::string r;
  // Puts a single space between items and none before the first.
  auto add = [&r](const std::string &x) { r += (r.empty() ? "" : " ") + x; };
  if (s->type != 1) add("type=" + std::to_string(s->type));
  if (s->end != 1) add("end=" + std::to_string(s->end));
  if (s->label) add(std::string("label=") + s->label);
  // Printed as order:order2 whenever either value is non-zero, so a plain order 1 shows as 1:0.
  if (s->order || s->order2) add("order=" + std::to_string(s->order) + ":" + std::to_string(s->order2));
  if (s->trans_tie != -1) add("ttie=" + std::to_string(s->trans_tie));
  if (s->letter_tie != -1) add("ltie=" + std::to_string(s->letter_tie));
  if (s->trans_slave) add("tslave=" + std::to_string(s->trans_slave));
  if (s->letter_slave) add("lslave=" + std::to_string(s->letter_slave));
  if (s->trans_fix) add("tfix=" + std::to_string(s->trans_fix));
  if (s->letter_fix) add("lfix=" + std::to_string(s->letter_fix));
  // Both signal values are printed, showing 0 when the entry gave none.
  if (s->signal_name)
    add("signal=" + std::string(s->signal_name) + ":" + std::to_string(s->signal_value[0]) + ":" +
        std::to_string(s->signal_value[1]));
  return r;
}

// begin is always number 0, and S and T get 1 and 2 by first mention in begin's list. That is why
// the ties below show 2 for T and 0 for begin.
const char *kHead = "header { alphabet AC; }\nbegin { trans S T; }\nT { trans T; }\n";

// entries go after "trans S;" in block S; settings is the Settings string that must result.
struct EntryCase {
  const char *entries;  // the body of block S
  const char *settings;
};

// Failure output names the case by its entries, passed through Slug.
void PrintTo(const EntryCase &c, std::ostream *os) { *os << Slug(c.entries); }

class Entries : public testing::TestWithParam<EntryCase> {};

TEST_P(Entries, SetTheState) {
  // ParseText does not finish the model, so the settings are those the grammar alone sets.
  Model *m = ParseText(std::string(kHead) + "S { trans S; " + GetParam().entries + " }\n");
  EXPECT_EQ(Settings(StateNamed(m, "S")), GetParam().settings);
  FreeParsed(m);
}

// Traces: type 12 sets both fix flags, 10 only the letter flag and 11 only the transition flag. A
// later fix_trans 0 clears what type set, while an earlier one is overridden. A numeric label n
// becomes the character '0' + n (17 gives 'A', 10 gives ':'), a word gives its first letter, and
// -48 gives no label. A later order resets the second order to 0. The signal value 70000 comes
// back as 4464, 65536 less, and a second signal replaces the first. Counts and rates change none
// of these settings.
INSTANTIATE_TEST_SUITE_P(
    Grammar, Entries,
    testing::Values(EntryCase{"", ""}, EntryCase{"type 12;", "type=12 tfix=1 lfix=1"},
                    EntryCase{"type 10;", "type=10 lfix=1"}, EntryCase{"type 11;", "type=11 tfix=1"},
                    EntryCase{"type 11; fix_trans 0;", "type=11"}, EntryCase{"fix_trans 0; type 11;", "type=11 tfix=1"},
                    EntryCase{"type -1;", "type=-1"}, EntryCase{"fix_letter 3; fix_trans 2;", "tfix=2 lfix=3"},
                    EntryCase{"end 0;", "end=0"}, EntryCase{"end 7;", "end=7"}, EntryCase{"label 5;", "label=5"},
                    EntryCase{"label exon;", "label=e"}, EntryCase{"label 5a;", "label=5"},
                    EntryCase{"label 17;", "label=A"}, EntryCase{"label 10;", "label=:"}, EntryCase{"label -48;", ""},
                    EntryCase{"label 2147483647;", "label=/"}, EntryCase{"order 1;", "order=1:0"},
                    EntryCase{"order 2:1;", "order=2:1"}, EntryCase{"order 2:1; order 1;", "order=1:0"},
                    EntryCase{"tied_trans T;", "ttie=2"}, EntryCase{"slave_trans begin;", "ttie=0 tslave=1"},
                    EntryCase{"tied_letter T;", "ltie=2"}, EntryCase{"slave_letter T;", "ltie=2 lslave=1"},
                    EntryCase{"signal: sig;", "signal=sig:0:0"},
                    EntryCase{"signal: sig: 70000: -2;", "signal=sig:4464:-2"},
                    EntryCase{"signal: a; signal: b: 1: 2;", "signal=b:1:2"},
                    EntryCase{"ctrans S: 5 T: 2; cletter A: 3;", ""}, EntryCase{"rtrans 2.5; rletter 3;", ""}));

// Targets A B C D A B are numbered 1 2 3 4 1 2. An item with no probability, or an empty one as in
// D::2, keeps -1. B gives no prior and gets 3, which is rtrans 10 times its 0.3, so the prior
// array starts there. A, listed before B, gets 0. C and D keep 1.5 and 2, and A:0:0 and the last B
// get 0.
TEST(Grammar, TransItemsAndPriors) {
  // rtrans applies where no prior above 0 was given; the prior array starts
  // with the first prior above 0, earlier items getting 0.
  Model *m = ParseText(
      "header { alphabet AC; }\nbegin { trans A; }\nA { trans B; } B { trans C; } C { trans D; } D { trans A; }\n"
      "S { rtrans 10; trans A B:0.3 C:0.2:1.5 D::2; trans A:0:0 B; }\n"
      "P { trans A:0.5 B:0.5; }\nQ { trans A:1e-5:0 B:-1; }\n");
  const State *s = StateNamed(m, "S");
  ASSERT_EQ(s->ntrans, 6);
  const std::vector<int> targets(s->target, s->target + 6);
  EXPECT_EQ(targets, (std::vector<int>{1, 2, 3, 4, 1, 2}));
  EXPECT_EQ(std::vector<double>(s->trans_prob, s->trans_prob + 6), (std::vector<double>{-1, 0.3, 0.2, -1, 0, -1}));
  ASSERT_NE(s->trans_prior, nullptr);
  EXPECT_EQ(std::vector<double>(s->trans_prior, s->trans_prior + 6), (std::vector<double>{0, 3, 1.5, 2, 0, 0}));
  // No prior above 0 anywhere: no prior array.
  EXPECT_EQ(StateNamed(m, "P")->trans_prior, nullptr);
  // In Q, explicit priors of 0 and a -1 probability leave no prior above 0, and 1e-5 is stored
  // exactly as read.
  EXPECT_EQ(StateNamed(m, "Q")->trans_prior, nullptr);
  EXPECT_EQ(StateNamed(m, "Q")->trans_prob[0], 1e-5);
  FreeParsed(m);
}

// begin's list mentions N2 before N1, so N2 gets 1 and N1 gets 2. S is first mentioned in its own
// block, after both, and gets 3.
TEST(Grammar, StatesAreNumberedByFirstMention) {
  Model *m = ParseText(
      "header{alphabet ACGT;}\nbegin{trans N2 N1;}\nS{only A:1; trans S;}\nN1{letter NULL; trans N2;}\n"
      "N2{letter NULL; trans S;}\n");
  ASSERT_EQ(m->nstates, 4);
  EXPECT_EQ(StateIndex(m, "N2"), 1);
  EXPECT_EQ(StateIndex(m, "N1"), 2);
  EXPECT_EQ(StateIndex(m, "S"), 3);
  // The order map follows the finished blocks.
  EXPECT_EQ(std::vector<int>(m->order_map, m->order_map + 4), (std::vector<int>{0, 3, 2, 1}));
  FreeParsed(m);
}

// S1 is defined before begin, yet begin keeps number 0 and S1 gets 1. order_map records the blocks
// in the order they finished: S1, begin, S2. The second S1 block replaces the state's label,
// targets and letters but not its first place in that map.
TEST(Grammar, RedefinitionReplacesTheStateAndKeepsItsPlace) {
  Model *m = ParseText(
      "header { alphabet AC; }\nS1 { trans S2; label a; only A:1; }\nbegin { trans S1; }\nS2 { trans S1; }\n"
      "S1 { trans S1; label b; only C:1; }\n");
  ASSERT_EQ(m->nstates, 3);
  EXPECT_EQ(std::vector<int>(m->order_map, m->order_map + 3), (std::vector<int>{1, 0, 2}));
  const State *s1 = StateNamed(m, "S1");
  EXPECT_EQ(s1->label, 'b');
  EXPECT_EQ(s1->target[0], 1);
  EXPECT_EQ(s1->letter_prob[0], 0);
  EXPECT_EQ(s1->letter_prob[1], 1);
  FreeParsed(m);
}

// Whatever the begin block says, it ends as type 0 with end 0, and its letter list is dropped.
TEST(Grammar, BeginStateIsNullAndNeverEnds) {
  Model *m = ParseText("header { alphabet AC; }\nbegin { trans S; type 1; end 1; letter A:1; }\nS { trans S; }\n");
  const State *b = m->state[0];
  EXPECT_EQ(b->type, 0);
  EXPECT_EQ(b->end, 0);
  EXPECT_EQ(b->letter_prob, nullptr);
  FreeParsed(m);
}

// A type of 0 or -1, given before or after the letter list, drops both the letter probabilities
// and the letter priors.
TEST(Grammar, StatesOfTypeZeroOrBelowKeepNoLetters) {
  Model *m = ParseText(
      "header { alphabet AC; }\nbegin { trans S; }\nS { trans S; type 0; letter A:1:2; }\n"
      "T { type -1; only A:1; trans S; }\n");
  EXPECT_EQ(StateNamed(m, "S")->letter_prob, nullptr);
  EXPECT_EQ(StateNamed(m, "S")->letter_prior, nullptr);
  EXPECT_EQ(StateNamed(m, "T")->letter_prob, nullptr);
  FreeParsed(m);
}

// A tied block keeps its own target list, two entries here, but stores no transition or letter
// probabilities of its own.
TEST(Grammar, TiedBlocksKeepTargetsButNotProbabilities) {
  Model *m = ParseText(
      "header { alphabet AC; }\nbegin { trans S; }\nS { trans S:0.4 T:0.6; letter A:0.3; }\n"
      "T { trans S:0.9 T:0.1; tied_trans S; tied_letter S; letter C:0.5; }\n");
  const State *t = StateNamed(m, "T");
  ASSERT_EQ(t->ntrans, 2);
  EXPECT_EQ(t->target[0], 1);
  EXPECT_EQ(t->trans_prob, nullptr);
  EXPECT_EQ(t->letter_prob, nullptr);
  FreeParsed(m);
}

// The character right after the colon is dropped even when it is not a space, as ".1g" shows. The
// rest of the line is kept unchanged, with \r and spaces included.
TEST(Grammar, Version) {
  struct {
    const char *line;
    const char *version;
  } cases[] = {{"VERSION: 1.1g\n", "1.1g"},
               {"VERSION:1.1g\n", ".1g"},
               {"VERSION:\n", ""},
               {"VERSION: 1.1g\r\n", "1.1g\r"},
               {"VERSION:  two words \n", " two words "}};
  for (const auto &c : cases) {
    Model *m = ParseText(std::string(c.line) + "header { alphabet AC; }\nbegin { trans begin; }\n");
    ASSERT_NE(m->version, nullptr) << c.line;
    EXPECT_STREQ(m->version, c.version) << c.line;
    FreeParsed(m);
  }
  // Without a VERSION line, version stays null.
  Model *m = ParseText("header { alphabet AC; }\nbegin { trans begin; }\n");
  EXPECT_EQ(m->version, nullptr);
  FreeParsed(m);
}

// The block may be called alphabet as well as header. Wildcards are appended to the letters, and a
// second wildcards entry naming only the N already present adds nothing. K counts the four real
// letters and nletters all six, while power stays null until the model is finished.
TEST(Grammar, AlphabetAndWildcards) {
  Model *m = ParseText("alphabet { alphabet ACGT; wildcards NX; wildcards N; }\nbegin { trans begin; }\n");
  EXPECT_STREQ(m->alphabet->letters, "ACGTNX");
  EXPECT_EQ(m->alphabet->K, 4);
  EXPECT_EQ(m->alphabet->nletters, 6);
  EXPECT_EQ(m->alphabet->power, nullptr);
  FreeParsed(m);
}

// Each file differs from the given alphabet only in letter order, in being a subset or in its
// wildcards, and each is accepted. The model gets its own alphabet holding the given letters in
// the given order, so A:1 lands at index 0 even in the TGCA file.
TEST(Grammar, GivenAlphabetStaysInForce) {
  Alphabet *given = NewAlphabet("ACGTN", 4);
  const char *files[] = {"header { alphabet ACGT; }\n", "header { alphabet TGCA; }\n",
                         "header { alphabet GA; wildcards A; }\n", "header { alphabet ACGT; wildcards N; }\n"};
  for (const char *head : files) {
    const std::string path = ModelFile(std::string(head) + "begin { trans S; }\nS { trans S; letter A:1; }\n");
    testing::internal::CaptureStderr();
    Model *m = ParseModelFile(path.c_str(), given);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(m->alphabet->letters, "ACGTN") << head;
    EXPECT_EQ(m->alphabet->K, 4);
    EXPECT_EQ(m->alphabet->nletters, 5);
    EXPECT_NE(m->alphabet, given);
    EXPECT_EQ(StateNamed(m, "S")->letter_prob[0], 1) << head;
    FreeParsed(m);
  }
  FreeAlphabet(given);
}

// A state block starts from the last generic block seen. S1 gets type 12, end 0, label g and order
// 1, with tfix cleared because fix_trans 0 follows type 12. S3 overrides end and label. The second
// generic block replaces the first as a whole, so S2 has only defaults.
TEST(Grammar, GenericSettingsAreCopiedAtBlockStart) {
  Model *m = ParseText(
      "header { alphabet ACGT; }\nbegin { trans S1; }\n"
      "generic { order 1; label g; end 0; type 12; fix_trans 0; letter A:1; trans S1; signal: x; rtrans 3; }\n"
      "S1 { trans S1; }\nS3 { trans S3; end 1; label h; }\n"
      "generic { type 1; }\nS2 { trans S1; }\n");
  EXPECT_EQ(Settings(StateNamed(m, "S1")), "type=12 end=0 label=g order=1:0 lfix=1");
  EXPECT_EQ(Settings(StateNamed(m, "S3")), "type=12 label=h order=1:0 lfix=1");
  EXPECT_EQ(Settings(StateNamed(m, "S2")), "");
  // Not inherited: transitions and signals.
  EXPECT_EQ(StateNamed(m, "S1")->ntrans, 1);
  EXPECT_EQ(m->nstates, 4);
  // The last generic block sits after the last state, outside the count.
  ASSERT_NE(m->state[m->nstates], nullptr);
  EXPECT_STREQ(m->state[m->nstates]->name, "generic");
  FreeParsed(m);
}

// Ties and slave flags come from the generic block like the other settings: S gets ttie 1 and ltie
// 1 for R, plus the transition slave flag.
TEST(Grammar, GenericTiesAndSlavesAreInherited) {
  Model *m = ParseText(
      "header { alphabet AC; }\nbegin { trans R; }\nR { trans R; }\n"
      "generic { slave_trans R; tied_letter R; }\nS { trans R; }\n");
  EXPECT_EQ(Settings(StateNamed(m, "S")), "ttie=1 ltie=1 tslave=1");
  FreeParsed(m);
}

// The name table and the model grow by 100 names, keeping the slot after the
// last name free for the generic state.
std::string Numbered(int i) {
  // The 16-character buffer holds "S" followed by any int.
  char buf[16];
  snprintf(buf, sizeof buf, "S%d", i);
  return buf;
}

// The sizes sit on both sides of multiples of 100. begin lists S1..Sn in ascending order, so Si
// gets number i, while the blocks are written from Sn down, so Sn is the first state block
// finished and S1 the last. Every state inherits the generic letter value 0.5, and the generic
// state sits at n + 1.
TEST(Grammar, NameTableGrowth) {
  for (int n : {97, 98, 99, 100, 101, 198, 199, 200, 201, 450}) {
    std::string text = "header { alphabet AC; }\ngeneric { letter A:0.5; }\nbegin { trans";
    for (int i = 1; i <= n; ++i) text.append(" ").append(Numbered(i));
    text += "; }\n";
    for (int i = n; i >= 1; --i) text += Numbered(i) + " { trans begin; }\n";
    Model *m = ParseText(text);
    ASSERT_EQ(m->nstates, n + 1) << n;
    EXPECT_GT(m->capacity, m->nstates);
    for (int i = 1; i <= n; ++i) ASSERT_STREQ(m->state[i]->name, Numbered(i).c_str());
    EXPECT_EQ(m->order_map[1], n);
    EXPECT_EQ(m->order_map[n], 1);
    EXPECT_STREQ(m->state[n + 1]->name, "generic");
    EXPECT_EQ(m->state[n]->letter_prob[0], 0.5);
    FreeParsed(m);
  }
}

// All 350 items for the one target are kept, with the same target number and prior in the last
// place.
TEST(Grammar, ManyTransitionsToTheSameTarget) {
  std::string trans;
  for (int i = 0; i < 350; ++i) trans += " S:0.001:1";
  Model *m = ParseText("header { alphabet AC; }\nbegin { trans S; }\nS {" + std::string(" trans") + trans + "; }\n");
  const State *s = StateNamed(m, "S");
  ASSERT_EQ(s->ntrans, 350);
  EXPECT_EQ(s->target[349], 1);
  EXPECT_EQ(s->trans_prior[349], 1);
  FreeParsed(m);
}

// A 400-character name and an alphabet of 300 copies of one letter parse in full. K comes out as
// 300, so repeated letters are not merged.
TEST(Grammar, LongNamesAndAlphabets) {
  const std::string name(400, 'x');
  const std::string letters(300, 'a');
  Model *m = ParseText("header { alphabet " + letters + "; }\nbegin { trans " + name + "; }\n" + name + " { trans " +
                       name + "; }\n");
  EXPECT_EQ(StateIndex(m, name.c_str()), 1);
  EXPECT_EQ(m->alphabet->K, 300);
  FreeParsed(m);
}

// Fatal conditions of the reader.
using GrammarDeath = testing::Test;

// The success line is printed before the check for states that are named but never defined. A file
// without a begin block fails the same way, and a name mentioned only in a generic block counts as
// a state.
TEST(GrammarDeath, NameWithoutBlock) {
  EXPECT_EXIT(ParseTextLoud("header { alphabet AC; }\nS { trans S; }\n"), testing::ExitedWithCode(1),
              "^Model in file .* parsed successfully.\n\nERROR - State begin not specified\n\n$");
  EXPECT_EXIT(ParseTextLoud("header { alphabet AC; }\nbegin { trans S1 S2; }\nS1 { trans S1; }\n"),
              testing::ExitedWithCode(1),
              "^Model in file .* parsed successfully.\n\nERROR - State S2 not specified\n\n$");
  // A name mentioned only in a generic block is a state too.
  EXPECT_EXIT(ParseTextLoud("header { alphabet AC; }\ngeneric { trans X; }\nbegin { trans begin; }\n"),
              testing::ExitedWithCode(1), "State X not specified");
}

// A given alphabet rejects a file letter it lacks (U) and a wildcard it lacks (X); for the
// wildcard, the old alphabet and the new wildcards are printed before the error.
TEST(GrammarDeath, GivenAlphabetRefusesOtherLetters) {
  Alphabet *given = NewAlphabet("ACGTN", 4);
  const std::string acgu = ModelFile("header { alphabet ACGU; }\nbegin { trans begin; }\n");
  EXPECT_EXIT(ParseModelFile(acgu.c_str(), given), testing::ExitedWithCode(1),
              "^Error: New alphabet incompatible with old one\n$");
  const std::string wild = ModelFile("header { alphabet ACGT; wildcards X; }\nbegin { trans begin; }\n");
  EXPECT_EXIT(ParseModelFile(wild.c_str(), given), testing::ExitedWithCode(1),
              "^Alphabet ACGTN New wild: X\nError: New wildcards incompatible with old\n$");
  FreeAlphabet(given);
  // A second wildcards entry of a file only checks.
  EXPECT_EXIT(ParseTextLoud("header { alphabet AC; wildcards N; wildcards X; }\nbegin { trans begin; }\n"),
              testing::ExitedWithCode(1), "^Alphabet ACN New wild: X\nError: New wildcards incompatible with old\n$");
}

// Any order that differs from the order of an earlier letter list dies. letter NULL counts as a
// list of order 0, and a generic block is checked the same way.
TEST(GrammarDeath, OrderAfterALetterList) {
  const char *head = "header { alphabet AC; }\nbegin { trans S; }\n";
  EXPECT_EXIT(ParseTextLoud(std::string(head) + "S { trans S; letter A:1; order 1; }\n"), testing::ExitedWithCode(1),
              "^Error: State S: order 1 given after a letter list of order 0\n$");
  EXPECT_EXIT(ParseTextLoud(std::string(head) + "S { trans S; letter NULL; type 1; order 2; }\n"),
              testing::ExitedWithCode(1), "State S: order 2 given after a letter list of order 0");
  EXPECT_EXIT(ParseTextLoud(std::string(head) + "generic { order 1; letter AA:1; order 2:1; }\nS { trans S; }\n"),
              testing::ExitedWithCode(1), "State generic: order 2 given after a letter list of order 1");
}

// A later order equal to the list's own keeps the list and may still change the second order.
TEST(Grammar, SameOrderAfterALetterListIsKept) {
  Model *m =
      ParseText("header { alphabet AC; }\nbegin { trans S; }\nS { trans S; order 1; letter AC:1; order 1:1; }\n");
  const State *s = StateNamed(m, "S");
  EXPECT_EQ(s->order2, 1);
  EXPECT_EQ(s->letter_prob[1], 1);
  FreeParsed(m);
}

// The second order must lie in 0..order. Order 13 on four letters is refused because its letter
// table would be too large.
TEST(GrammarDeath, BadOrders) {
  const std::string head = "header { alphabet ACGT; }\nbegin { trans S; }\nS { trans S; ";
  EXPECT_EXIT(ParseTextLoud(head + "order -1; }\n"), testing::ExitedWithCode(1),
              "^Error: State S: order -1 is negative\n$");
  EXPECT_EXIT(ParseTextLoud(head + "order 1:3; }\n"), testing::ExitedWithCode(1),
              "State S: second order 3 outside 0..1");
  EXPECT_EXIT(ParseTextLoud(head + "order 2:-1; }\n"), testing::ExitedWithCode(1),
              "State S: second order -1 outside 0..2");
  EXPECT_EXIT(ParseTextLoud(head + "order 13; }\n"), testing::ExitedWithCode(1),
              "State S: letter table of order 13 has more than");
}

}  // namespace
