// The model-file scanner: cuts a text model file into the tokens of the model
// grammar, follows INCLUDE directives, and keeps the line and column that parse
// messages report. The token numbers are those of the grammar
// (model_parse.h, TOK_TOP_NAME = 258 ... TOK_COLON = 288); 0 is the end of
// the input and -1 an unterminated "/*" comment.
#pragma once

#include <cstdint>
#include <cstdio>

// The value of the last token that carries one. The parser copies it onto its
// stack when it shifts the token. REAL sets real, INT sets integer, identifiers
// of every kind and VERSION_LINE set text; the other tokens leave it as it was.
struct TokenValue {
  double real;
  int32_t integer;
  // Token text without length limit. It stays valid until the scanner is
  // started on the next file or finished (ScanFinish); keep a copy beyond.
  const char *text;
};

// Scanner state of the running parse (process-wide).
extern int ScanLine;         // current line, from 1; counts on through included files
extern int ScanColumn;       // current column, from 1
extern int ScanTokenColumn;  // column at which the last positioned token began
extern int ScanDepth;        // "{" minus "}" read so far (may be negative)

// Starts a fresh scan of the top file, already open for reading: line and
// column 1, depth 0, no includes, normal condition, start of a line, and
// nothing left of an earlier scan. The caller keeps the stream and closes it;
// name is used in read-failure messages.
void ScanStart(FILE *f, const char *name = nullptr);
// Ends the scan: closes every included file still open and releases the
// scanner's buffers and token texts, so that the scanner holds no memory until
// the next start. Also safe when nothing was started, or after a scan that was
// cut short.
void ScanFinish(void);

// The next token number; its value is left in the grammar's token value
// record (model_lval).
int ScanToken(void);
// Reads the body of a "/*" comment; 1 when "*/" was read, 0 at the end of the input.
int SkipComment(void);
// Asked at the end of every input file; always 1 (the file's text is done).
int ScanWrap(void);
// "warning: MSG on line LINE at column COL\n" on standard error.
void ParseWarning(const char *msg, int line, int col);
// The position step of a positioned token (start column := column; column += length).
void AdvanceColumn(void);
