// The option library, exercised through the decoder's own table.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "options.h"
#include "vitrane_options.h"

namespace {

// Holds one parse of a word list against a fresh set of decoder defaults. The table is built from
// o, so o must be declared before table; both are members, so each Parsed carries its own table
// bound to its own options.
struct Parsed {
  VitraneOptions o;
  std::vector<CLoption> table = VitraneOptionTable(o);
  int next = 0;

  // The words are taken by value so that "vitrane" can fill the program-name slot without touching
  // the caller's list. next keeps CLparse's result, which in every case shown here equals the word
  // count including that name.
  explicit Parsed(std::vector<const char*> words) {
    words.insert(words.begin(), "vitrane");
    next = CLparse(static_cast<int>(words.size()), words.data(), table.data());
  }
};

// Every call with the same name overwrites the same file. The temporary stream flushes and closes
// at the end of the statement, so the file is complete before its path is returned.
std::string writeTemp(const std::string& name, const std::string& text) {
  std::string path = testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Runs one of the library's printers into a POSIX memory stream and returns what it wrote. buffer
// and size are valid only after fclose; size excludes the terminating null, so the returned text
// is exactly what was printed.
std::string capture(void (*print)(FILE*, const CLoption*), const CLoption* table) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&buffer, &size);
  print(stream, table);
  fclose(stream);
  std::string text(buffer, size);
  free(buffer);
  return text;
}

// Which switch a word reaches decides everything else; one row per word list,
// each from the defaults.
struct SwitchCase {
  std::vector<const char*> words;
  // A member pointer lets one loop check any int field of VitraneOptions.
  int VitraneOptions::*field;
  int expected;
  // When other is null, only field is checked.
  int VitraneOptions::*other = nullptr;  // a second switch to check, if any
  int otherExpected = 0;
};

TEST(CLparseMatching, SwitchFormsAliasesAndTies) {
  const SwitchCase cases[] = {
      {{"-nopp"}, &VitraneOptions::PrintPred, 0},
      {{"-noPrintPred"}, &VitraneOptions::PrintPred, 0},
      {{"-PrintSeqs"}, &VitraneOptions::PrintSeq, 1},
      {{"-PrintIDx"}, &VitraneOptions::PrintID, 1},
      {{"-nonormalize"}, &VitraneOptions::normalize, 0},
      {{"-nonormalize", "-non"}, &VitraneOptions::normalize, 1},  // plain alias "n"
      {{"-nonormalize", "-normalize"}, &VitraneOptions::normalize, 1},
      // "n" matches plainly first; the "no" form of "l" has the same length and loses.
      {{"-nonormalize", "-l", "-nol"}, &VitraneOptions::normalize, 1, &VitraneOptions::labels, 1},
      {{"-l", "-nolabels"}, &VitraneOptions::labels, 0},
      {{"-v", "-nov"}, &VitraneOptions::viterbi, 0},  // "v" comes before "n" in the table
      {{"-PrintStat"}, &VitraneOptions::PrintStat, 1, &VitraneOptions::PrintStates, 0},
      {{"-PrintStates"}, &VitraneOptions::PrintStates, 1, &VitraneOptions::PrintStat, 0},
      {{"-pscore"}, &VitraneOptions::PrintScore, 1},
      {{"-plp"}, &VitraneOptions::PostLabProb, 1},
      {{"-fb"}, &VitraneOptions::posterior, 1},
      {{"-one"}, &VitraneOptions::onestate, 1},
      {{"-nopt"}, &VitraneOptions::PrintTag, 0},
      {{"-pa"}, &VitraneOptions::PrintStates, 1},
      {{"-h"}, &VitraneOptions::printusage, 1},
      {{"-nozero2zero"}, &VitraneOptions::zero2zero, 0},
      {{"-nobits"}, &VitraneOptions::bits, 0},
  };
  // Each case gets its own Parsed, so every case starts from the defaults and no switch set by one
  // row carries into the next.
  for (const auto& c : cases) {
    Parsed p(c.words);
    // The last word is the one whose match is under test, so it labels any failure.
    std::string label = c.words.back();
    EXPECT_EQ(p.o.*c.field, c.expected) << label;
    if (c.other) {
      EXPECT_EQ(p.o.*c.other, c.otherExpected) << label;
    }
  }
}

// -plp is a switch and -plpfile a string option, and both appear in one list. The test shows that
// the longer word is not taken as -plp with text attached.
TEST(CLparseMatching, PlpAndPlpfile) {
  // "-plp" and its "no" form; -plpfile takes a value and is its own option.
  Parsed p({"-plp", "-plpfile", "tab"});
  EXPECT_EQ(p.o.PostLabProb, 1);
  EXPECT_EQ(p.o.plpfile, "tab");
}

// The cases show integers read with the base taken from the prefix ("0x" gives hex, a leading "0"
// gives octal). Leading blanks are skipped and trailing text is ignored. A word with no digits at
// all is refused, as CLparseErrors shows.
TEST(CLparseValues, IntegerForms) {
  struct {
    std::vector<const char*> words;
    int VitraneOptions::*field;
    int expected;
  } cases[] = {
      {{"-N5"}, &VitraneOptions::N, 5},
      {{"-N", "5"}, &VitraneOptions::N, 5},
      {{"-Nbest", "3"}, &VitraneOptions::NBEST, 3},
      {{"-NBEST", "3"}, &VitraneOptions::NBEST, 3},
      {{"-Nbest3"}, &VitraneOptions::NBEST, 3},
      {{"-N", "0x10"}, &VitraneOptions::N, 16},
      {{"-N", "010"}, &VitraneOptions::N, 8},
      {{"-N", "08"}, &VitraneOptions::N, 0},  // the octal read stops at 8
      {{"-N", " 12x"}, &VitraneOptions::N, 12},
      {{"-N", "-3"}, &VitraneOptions::N, -3},
      {{"-breakl", "0"}, &VitraneOptions::breakl, 0},
      {{"-breakl", ""}, &VitraneOptions::breakl, 75},  // reads nothing, changes nothing
      {{"-breakl", "  "}, &VitraneOptions::breakl, 75},
      {{"-ZeroBorder2"}, &VitraneOptions::ZeroBorder, 2},
  };
  // Each row parses from fresh defaults, and a failure names the option word and its value.
  for (const auto& c : cases) {
    Parsed p(c.words);
    EXPECT_EQ(p.o.*c.field, c.expected) << c.words[0] << " " << (c.words.size() > 1 ? c.words[1] : "");
  }
}

// A string option takes the next word even when it starts with "-", so "-viterbi" here is a value
// and the switch stays off. A value attached to the option word, as in -NullLabXY, needs no
// separate word.
TEST(CLparseValues, StringsTakeTheNextWordEvenWithDash) {
  Parsed p({"-workdir", "-viterbi", "-parsefile", "a b", "-NullLabXY"});
  EXPECT_EQ(p.o.workdir, "-viterbi");
  EXPECT_EQ(p.o.viterbi, 0);
  EXPECT_EQ(p.o.parsefile, "a");  // first blank-delimited word
  EXPECT_EQ(p.o.NullLab, "XY");
  // Five words plus the program name make six.
  EXPECT_EQ(p.next, 6);
}

// "f" is a value alias for optionfile; even its "no" form takes the following word as the value.
TEST(CLparseValues, NoFormOfValueAliasTakesTheNextWord) {
  Parsed p({"-nof", "x"});
  EXPECT_EQ(p.o.optionfile, "x");
}

// A list option consumes the words after it until one begins with "-". Only the first value may
// start with "-".
TEST(CLparseValues, Lists) {
  {
    Parsed p({"-background", "0.3", "0.2", "0.2", "0.3", "-viterbi"});
    EXPECT_EQ(p.o.background, (std::vector<double>{0.3, 0.2, 0.2, 0.3}));
    EXPECT_EQ(p.o.viterbi, 1);
  }
  {
    // "m" is swallowed into the list as 0 and never reaches the positional model file.
    Parsed p({"-bg", "-1", "2", "m"});                           // only the first value may begin with "-"
    EXPECT_EQ(p.o.background, (std::vector<double>{-1, 2, 0}));  // "m" is not a number
    EXPECT_EQ(p.o.modelfile, "");
  }
  {
    Parsed p({"-bg", "1", "-bg", "0.5", "0.5"});  // a repeated list replaces the first
    EXPECT_EQ(p.o.background, (std::vector<double>{0.5, 0.5}));
  }
  {
    Parsed p({"-bg0.25", "0.75"});  // an attached value is the first element
    EXPECT_EQ(p.o.background, (std::vector<double>{0.25, 0.75}));
  }
}

// Positionals fill a cursor in table order: model file, then observation file.
TEST(CLparsePositionals, CursorAndOptionForms) {
  {
    Parsed p({"m", "d"});
    EXPECT_EQ(p.o.modelfile, "m");
    EXPECT_EQ(p.o.obsfile, "d");
    EXPECT_EQ(p.next, 3);
  }
  {
    // -modelfile sets the model file to "m" but leaves the cursor on the first positional, so the
    // bare "x" then overwrites it.
    Parsed p({"-modelfile", "m", "x"});  // the option form does not move the cursor
    EXPECT_EQ(p.o.modelfile, "x");
  }
  {
    // Setting the observation file by option leaves the cursor at the model file, so "m" fills the
    // model file.
    Parsed p({"-obsfile", "d", "m"});
    EXPECT_EQ(p.o.modelfile, "m");
    EXPECT_EQ(p.o.obsfile, "d");
  }
  {
    Parsed p({});
    EXPECT_EQ(p.next, 1);
  }
}

TEST(CLparseErrors, MessagesAndStatuses) {
  VitraneOptions o;
  auto table = VitraneOptionTable(o);
  // run exits with 0 whenever CLparse returns, so only a parse that itself stops with status 1 and
  // the expected message passes.
  auto run = [&](std::vector<const char*> words) {
    words.insert(words.begin(), "vitrane");
    CLparse(static_cast<int>(words.size()), words.data(), table.data());
    exit(0);
  };
  // A bad value is reported bare, without the option name or the "ERROR:" header used for unknown
  // options.
  EXPECT_EXIT(run({"-N", "abc", "m"}), testing::ExitedWithCode(1), "^Didn't understand abc\n$");
  // "-Nul" is not the full name NullLab, so it matches N with "ul" attached as its value, and that
  // value is not a number.
  EXPECT_EXIT(run({"-Nul"}), testing::ExitedWithCode(1), "^Didn't understand ul\n$");
  // A number that does not fit in an int is refused rather than cut down.
  EXPECT_EXIT(run({"-N", "99999999999"}), testing::ExitedWithCode(1), "^Didn't understand 99999999999\n$");
  EXPECT_EXIT(run({"-breakl", "x"}), testing::ExitedWithCode(1), "^Didn't understand x\n$");
  // A missing value prints the usage listing, which shows the current values, including "m"
  // already parsed.
  EXPECT_EXIT(run({"m", "-N"}), testing::ExitedWithCode(1),
              "^\nERROR: You have to give argument after -N\n\n\nArguments:\n\tArg. 1: ARG: Name of file "
              "containing model\n\t\tCurrent value: m\n");
  EXPECT_EXIT(run({"-bg"}), testing::ExitedWithCode(1), "^\nERROR: You have to give argument after -bg\n\n\n");
  EXPECT_EXIT(run({"a", "b", "c"}), testing::ExitedWithCode(1), "^\nERROR: Too many arguments\n\nArguments:\n");
  EXPECT_EXIT(run({"-xyz", "m"}), testing::ExitedWithCode(1), "^\nERROR: Didn't understand -xyz\n\n");
  // There is no prefix matching: "-PrintS" is refused although PrintStat and PrintStates both
  // start with it.
  EXPECT_EXIT(run({"-PrintS"}), testing::ExitedWithCode(1), "^\nERROR: Didn't understand -PrintS\n\n");
  EXPECT_EXIT(run({"-"}), testing::ExitedWithCode(1), "^\nERROR: Didn't understand -\n\n");
  // "-2" ends the list because it is not the first value. It is then read as an option of its own
  // and is unknown.
  EXPECT_EXIT(run({"-background", "1", "-2"}), testing::ExitedWithCode(1), "^\nERROR: Didn't understand -2\n\n");
}

TEST(CLfileText, JoinsLinesIntoWords) {
  struct {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"# c\nPrintSeq\nnoPrintTag\nbackground 0.1 0.2 \\\n0.3 0.4",
       {"-PrintSeq", "-noPrintTag", "-background", "0.1", "0.2", "0.3", "0.4"}},
      // Comments, blank-led lines, "-" lines and empty lines are skipped.
      {"\n #x\n-v\n\tN 3\nworkdir   out  \n", {"-workdir", "out"}},
      // A backslash ends the line's text anywhere but at the start; chains allowed.
      {"bg 1\\ ignored\n 2 \\\n3\\\n4\nv\n", {"-bg", "1", "2", "3", "4", "-v"}},
      // The continuation line is taken raw: no letter test, no "-".
      {"bg 1\\\n-2\n", {"-bg", "1", "-2"}},
      {"N\t5\r\n", {"-N", "5"}},
      {"", {}},
  };
  // Each case rewrites the same temporary file, and CLfileWords reads from the open stream; the
  // path is passed only for its messages.
  for (const auto& c : cases) {
    std::string path = writeTemp("opt.txt", c.text);
    FILE* f = fopen(path.c_str(), "r");
    ASSERT_TRUE(f);
    EXPECT_EQ(CLfileWords(f, path.c_str()), c.words) << c.text;
    fclose(f);
  }
}

// A 5000-character value stays one word, and the line after it is still read as its own option.
TEST(CLfileText, LongLinesStayWhole) {
  std::string text = "PosteriorStates " + std::string(5000, 'x') + "\nPrintSeq\n";
  std::string path = writeTemp("long.txt", text);
  VitraneOptions o;
  auto table = VitraneOptionTable(o);
  CLfile(table.data(), path.c_str());
  EXPECT_EQ(o.PosteriorStates, std::string(5000, 'x'));
  EXPECT_EQ(o.PrintSeq, 1);
}

TEST(CLfileText, Failures) {
  VitraneOptions o;
  auto table = VitraneOptionTable(o);
  std::string path = writeTemp("cont.txt", "PrintSeq \\\n");
  // Exit status 100 here, unlike the 1 used for parse errors. The doubled escape in the pattern
  // matches one backslash in the message.
  EXPECT_EXIT(CLfile(table.data(), path.c_str()), testing::ExitedWithCode(100),
              "^File " + path + " ended after a \\\\\n$");
  EXPECT_EXIT(CLfile(table.data(), "/nonexistent/F"), testing::ExitedWithCode(1),
              "^Error: Couldn't open file /nonexistent/F\n$");
  // A stray word in a file is a positional argument; a third one is too many.
  std::string stray = writeTemp("stray.txt", "viterbi 1\nPrintSeq a b\n");
  // "1" fills the model file and "a" the observation file, so "b" is a third positional.
  EXPECT_EXIT(CLfile(table.data(), stray.c_str()), testing::ExitedWithCode(1), "^\nERROR: Too many arguments\n\n");
}

// CLprintValues writes each option in the form CLfile reads back. A switch appears as its name, or
// the "no" form of its name, followed by a blank; a string appears as name and value. A list
// appears with a blank before each value, printed to six decimals.
TEST(CLprintValues, WritesWhatCLfileReadsBack) {
  VitraneOptions o;
  auto table = VitraneOptionTable(o);
  const char* words[] = {"vitrane", "-noPrintTag", "-workdir", "out", "-N", "3", "-bg", "0.1", "0.2", "-v"};
  CLparse(10, words, table.data());
  std::string text = capture(CLprintValues, table.data());
  EXPECT_NE(text.find("noPrintTag \n"), std::string::npos);
  EXPECT_NE(text.find("workdir out\n"), std::string::npos);
  EXPECT_NE(text.find("N 3\n"), std::string::npos);
  EXPECT_NE(text.find("background  0.100000 0.200000\n"), std::string::npos);
  EXPECT_NE(text.find("viterbi \n"), std::string::npos);
  EXPECT_EQ(text.find("statefile"), std::string::npos);  // empty strings are left out

  // back gets its own options and table. PrintID starts off, so only an on-switch line in the file
  // can turn it back on.
  VitraneOptions back;
  back.PrintID = 0;  // a value that the file must restore
  auto backTable = VitraneOptionTable(back);
  CLfile(backTable.data(), writeTemp("values.txt", text).c_str());
  // Printing the reloaded table gives the same text, so writing and reading agree for every entry.
  EXPECT_EQ(capture(CLprintValues, backTable.data()), text);
  EXPECT_EQ(back.PrintTag, 0);
  EXPECT_EQ(back.PrintID, 1);
  EXPECT_EQ(back.workdir, "out");
  EXPECT_EQ(back.N, 3);
  EXPECT_EQ(back.viterbi, 1);
  ASSERT_EQ(back.background.size(), 2u);
  // The comparison is made in float precision.
  EXPECT_FLOAT_EQ(back.background[1], 0.2f);
}

TEST(CLusage, SmallTableListing) {
  std::string model = "m", ending;
  int width = 7, seq = 0, tag = 1;
  double scale = 0.1;
  std::vector<double> bg{0.3, 0.7};
  std::vector<int> ints;
  // Rows give a type code, a name, the bound variable and a help text. A null name marks a
  // positional, and the all-null row ends the table. An alias is listed on its own line just above
  // the entry that shares its variable; an alias of a positional is not listed.
  const CLoption table[] = {
      {'s', nullptr, &model, "ARG: model"},
      {'s', "ending", &ending, "File ending"},
      {'d', "width", &width, "Width"},
      {'f', "scale", &scale, "Scale"},
      {'F', "bg", &bg, "Background"},
      {'I', "ints", &ints, "Integers"},
      {CL_SWITCH, "seq", &seq, "Sequence"},
      {CL_SWITCH, "tag", &tag, "Tag"},
      {CL_ALIAS, "w", &width, "Alias for width"},
      {CL_ALIAS, "t", &tag, "Alias for tag"},
      {CL_ALIAS, "model", &model, "Option form for argument model"},
      {0, nullptr, nullptr, nullptr},
  };
  // An empty list prints <NULL>, doubles print with six decimals and switches print as on or off.
  EXPECT_EQ(capture(CLusage, table),
            "Arguments:\n\tArg. 1: ARG: model\n\t\tCurrent value: m\n"
            "Options:\n"
            "\t-ending <val>: File ending\n\t\tCurrent value: \n"
            "\t-w <val>\n\t-width <val>: Width\n\t\tCurrent value: 7\n"
            "\t-scale <val>: Scale\n\t\tCurrent value: 0.100000\n"
            "\t-bg <val>: Background\n\t\tCurrent value:  0.300000 0.700000\n"
            "\t-ints <val>: Integers\n\t\tCurrent value: <NULL>\n"
            "Switches:\n"
            "\t-seq: Sequence\n\t\tCurrent value: off\n"
            "\t-t\n\t-tag: Tag\n\t\tCurrent value: on\n");
  // With no entries, not even the section headings are printed.
  const CLoption empty[] = {{0, nullptr, nullptr, nullptr}};
  EXPECT_EQ(capture(CLusage, empty), "");
}

TEST(CLusage, DecoderTableHasItsEntriesInOrder) {
  VitraneOptions o;
  auto table = VitraneOptionTable(o);
  // 54 rows, counting the all-null terminator checked on the next line.
  ASSERT_EQ(table.size(), 54u);
  EXPECT_EQ(table.back().variable, nullptr);
  std::string text = capture(CLusage, table.data());
  EXPECT_NE(text.find("\t-zero2zero: Change labels '0' to '\n\t\tCurrent value: on\n"), std::string::npos);
  EXPECT_NE(text.find("\t-breakl <val>: Length of lines (if 0, no line breaking)\n\t\tCurrent value: 75\n"),
            std::string::npos);
  EXPECT_NE(text.find("\t-bg <val>\n\t-background <val>: Background distribution (VECTOR!)\n"
                      "\t\tCurrent value: <NULL>\n"),
            std::string::npos);
  // modelfile is an alias of a positional, so its name never appears.
  EXPECT_EQ(text.find("modelfile"), std::string::npos);  // aliases of positionals are not shown
}

}  // namespace

// Background values are letter probabilities: every value given must be a
// finite number of at least 0, whatever the alphabet uses of them.
TEST(CheckVitraneSettings, BackgroundValues) {
  // refusal is the regex body expected after "Error: "; the value indices in it count from 1.
  struct Case {
    std::vector<const char*> words;
    const char* refusal;  // null: accepted
  } cases[] = {
      {{"-bg", "0.25", "0.25", "0.25", "0.25"}, nullptr},
      {{"-bg", "0", "1"}, nullptr},
      {{"-bg", "0.3", "x"}, nullptr},  // a word that is no number gives 0
      {{"-bg", "nan", "nan"}, "background value 1 \\(nan\\)"},
      {{"-bg", "0.5", "inf"}, "background value 2 \\(inf\\)"},
      {{"-bg", "-inf", "1"}, "background value 1 \\(-inf\\)"},
      {{"-bg", "-0.1", "0.6", "0.5"}, "background value 1 \\(-0.1\\)"},
      {{"-bg", "0.1", "1e309"}, "background value 2 \\(inf\\)"},
  };
  // An accepted case just calls the check; a refusal would end the test process.
  for (const Case& c : cases) {
    Parsed p(c.words);
    if (!c.refusal) {
      CheckVitraneSettings(p.o);
      continue;
    }
    // The parentheses are escaped because the message is matched as a regex. "1e309" is too large
    // for a double and is read as inf.
    EXPECT_EXIT(CheckVitraneSettings(p.o), testing::ExitedWithCode(1),
                std::string("^Error: ") + c.refusal + " is not a finite number of at least 0\n$")
        << c.words[1];
  }
}
