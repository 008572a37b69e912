// Test driver: prints the tokens of model files, one per line, as
//   NUMBER NAME [VALUE] @LINE:COLUMN
// (line = current line, column = token start column after the token), then
// the final result (0 end of input, -1 unterminated comment). Each file given
// is scanned from a fresh scanner state.
#include <cstdio>
#include <string>

#include "model_parse.h"
#include "model_scan.h"
#include "utils.h"

// Returns the name for a token number by its offset from TOK_TOP_NAME, so the table must list one
// name per token in the same order as the numbers from TOK_TOP_NAME to TOK_COLON; a missing or
// extra entry shifts every later name.
static const char *TokenName(int t) {
  static const char *const names[] = {"TOP_NAME",
                                      "generic",
                                      "order",
                                      "NAME",
                                      "VERSION_LINE",
                                      "rtrans",
                                      "signal",
                                      "only",
                                      "letter",
                                      "cletter",
                                      "rletter",
                                      "end",
                                      "type",
                                      "label",
                                      "tied_trans",
                                      "tied_letter",
                                      "slave_trans",
                                      "slave_letter",
                                      "fix_trans",
                                      "fix_letter",
                                      "alphabet",
                                      "wildcards",
                                      "INT",
                                      "REAL",
                                      "trans",
                                      "ctrans",
                                      "HEADER_WORD",
                                      "{",
                                      "}",
                                      ";",
                                      ":"};
  // Numbers outside that range print as "?" rather than reading past the table.
  if (t >= TOK_TOP_NAME && t <= TOK_COLON) return names[t - TOK_TOP_NAME];
  return "?";
}

// Shows line breaks, carriage returns and other control bytes of a text.
static std::string Visible(const char *s) {
  // Backslash is doubled so that an escape such as \n in the output can't be mistaken for those
  // two characters in the text; a tab byte, for example, comes out as \x09.
  std::string out;
  for (; *s; ++s) {
    // The cast keeps bytes from 128 up from turning negative, so they reach the hex branch.
    unsigned char c = static_cast<unsigned char>(*s);
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\\')
      out += "\\\\";
    else if (c < 32 || c >= 127) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else
      out += static_cast<char>(c);
  }
  return out;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: scan_tokens MODELFILE...\n");
    return 2;
  }
  // Each file gets its own ScanStart and ScanFinish, and the file is closed only after ScanFinish.
  for (int i = 1; i < argc; ++i) {
    FILE *f = OpenRead(argv[i]);
    ScanStart(f, argv[i]);
    int t;
    while ((t = ScanToken()) > 0) {
      printf("%d %s", t, TokenName(t));
      // Integers and reals print their parsed value, reals with 17 significant digits so that any
      // two doubles print differently; names, header words and the keywords from TOK_GENERIC to
      // TOK_CTRANS print their text, and the punctuation tokens print no value.
      if (t == TOK_INT)
        printf(" %d", model_lval.integer);
      else if (t == TOK_REAL)
        printf(" %.17g", model_lval.real);
      else if (t == TOK_TOP_NAME || t == TOK_NAME || t == TOK_VERSION_LINE || t == TOK_HEADER_WORD ||
               (t >= TOK_GENERIC && t <= TOK_CTRANS && t != TOK_INT && t != TOK_REAL))
        printf(" '%s'", Visible(model_lval.text).c_str());
      printf(" @%d:%d\n", ScanLine, ScanTokenColumn);
    }
    // After the loop t holds the final result; the nesting depth is printed with it.
    printf("end %d @%d:%d depth %d\n", t, ScanLine, ScanTokenColumn, ScanDepth);
    ScanFinish();
    fclose(f);
  }
  return 0;
}
