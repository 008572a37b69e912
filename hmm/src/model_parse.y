/* Model-file grammar.
 *
 * The token declarations, their numbers (258 ...) and the value type below are
 * the interface of the scanner (model_scan.l): keep them as they are.
 */
%define api.prefix {model_}
%define api.token.prefix {TOK_}
%define api.value.type {TokenValue}

%code requires {
#include "model_scan.h"
}

%code {
#define model_lex ScanToken
void model_error(const char *msg);
}

%token TOP_NAME 258
%token GENERIC 259 "generic"
%token ORDER 260 "order"
%token NAME 261
%token VERSION_LINE 262
%token RTRANS 263 "rtrans"
%token SIGNAL 264 "signal"
%token ONLY 265 "only"
%token LETTER 266 "letter"
%token CLETTER 267 "cletter"
%token RLETTER 268 "rletter"
%token END 269 "end"
%token TYPE 270 "type"
%token LABEL 271 "label"
%token TIED_TRANS 272 "tied_trans"
%token TIED_LETTER 273 "tied_letter"
%token SLAVE_TRANS 274 "slave_trans"
%token SLAVE_LETTER 275 "slave_letter"
%token FIX_TRANS 276 "fix_trans"
%token FIX_LETTER 277 "fix_letter"
%token ALPHABET 278 "alphabet"
%token WILDCARDS 279 "wildcards"
%token INT 280
%token REAL 281
%token TRANS 282 "trans"
%token CTRANS 283 "ctrans"
%token HEADER_WORD 284
%token LBRACE 285 "{"
%token RBRACE 286 "}"
%token SEMI 287 ";"
%token COLON 288 ":"

%%

/* grammar rules: filled in by the model grammar */
/* Placeholder: accepts any token stream, so that the scanner builds and can be tested. */
tokens
  : %empty
  | tokens token
  ;

token
  : TOP_NAME | GENERIC | ORDER | NAME | VERSION_LINE | RTRANS | SIGNAL | ONLY
  | LETTER | CLETTER | RLETTER | END | TYPE | LABEL | TIED_TRANS | TIED_LETTER
  | SLAVE_TRANS | SLAVE_LETTER | FIX_TRANS | FIX_LETTER | ALPHABET | WILDCARDS
  | INT | REAL | TRANS | CTRANS | HEADER_WORD | LBRACE | RBRACE | SEMI | COLON
  ;

%%

/* Placeholder until the model grammar provides its own. */
void model_error(const char *msg) {
  fflush(stdout);
  printf("\n%s on line %d at column %d\n", msg, ScanLine, ScanTokenColumn);
}
