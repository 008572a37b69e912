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
// The rules stand in their fixed order (the parser's rule numbers) and every
// list is left-recursive; actions run as their rules are reduced, which
// decides where an action's error is reported.
#include <cstdlib>

#include "letter_lists.h"
#include "model_build.h"
#include "parse_context.h"
#include "utils.h"

#define model_lex ScanToken
static void model_error(const char *msg) { ParseError(msg); }

static State *Work() { return parse_ctx->work; }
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

model_file
  : version_decl header_block state_list
  | header_block state_list
  ;

version_decl
  : VERSION_LINE { SetVersion($1.text); }
  ;

header_block
  : HEADER_WORD LBRACE alphabet_decl RBRACE
  | HEADER_WORD LBRACE alphabet_decl wildcard_list RBRACE
  ;

alphabet_decl
  : ALPHABET NAME SEMI { SetAlphabet($2.text); }
  ;

wildcard_list
  : wildcard_decl
  | wildcard_list wildcard_decl
  ;

wildcard_decl
  : WILDCARDS NAME SEMI { SetWildcards($2.text); }
  ;

state_list
  : state_def
  | state_list state_def
  ;

state_def
  : state_name LBRACE entry_list RBRACE { FinishState(); }
  | generic_name LBRACE entry_list RBRACE { KeepGeneric(); }
  ;

state_name
  : TOP_NAME { StartState($1.text); }
  ;

generic_name
  : GENERIC { StartGeneric(); }
  ;

entry_list
  : entry
  | entry_list entry
  ;

entry
  : trans_entry
  | letter_entry
  | TIED_TRANS NAME SEMI { Work()->trans_tie = StateNumber($2.text); }
  | TIED_LETTER NAME SEMI { Work()->letter_tie = StateNumber($2.text); }
  | SLAVE_TRANS NAME SEMI { Work()->trans_tie = StateNumber($2.text); Work()->trans_slave = 1; }
  | SLAVE_LETTER NAME SEMI { Work()->letter_tie = StateNumber($2.text); Work()->letter_slave = 1; }
  | FIX_TRANS INT SEMI { Work()->trans_fix = $2.integer; }
  | FIX_LETTER INT SEMI { Work()->letter_fix = $2.integer; }
  | END INT SEMI { Work()->end = $2.integer; }
  | RTRANS number SEMI { parse_ctx->rtrans = $2.real; }
  | RLETTER number SEMI { parse_ctx->rletter = $2.real; }
  | ORDER INT SEMI { SetOrder($2.integer, 0); }
  | ORDER INT COLON INT SEMI { SetOrder($2.integer, $4.integer); }
  | TYPE INT SEMI {
      State *w = Work();
      w->type = $2.integer;
      if (w->type == 10 || w->type == 12) w->letter_fix = 1;
      if (w->type == 11 || w->type == 12) w->trans_fix = 1;
    }
  | label_entry
  | signal_entry
  ;

signal_entry
  : SIGNAL COLON NAME SEMI {
      free(Work()->signal_name);
      Work()->signal_name = StrDup($3.text);
    }
  | SIGNAL COLON NAME COLON INT COLON INT SEMI {
      free(Work()->signal_name);
      Work()->signal_name = StrDup($3.text);
      Work()->signal_value[0] = static_cast<int16_t>($5.integer);
      Work()->signal_value[1] = static_cast<int16_t>($7.integer);
    }
  ;

trans_entry
  : TRANS trans_list SEMI
  | CTRANS pair_list SEMI
  ;

trans_list
  : trans_item
  | trans_list trans_item
  ;

trans_item
  : NAME { AddTrans($1.text, -1, 0); }
  | NAME COLON number { AddTrans($1.text, $3.real, 0); }
  | NAME COLON number COLON number { AddTrans($1.text, $3.real, $5.real); }
  | NAME COLON COLON number { AddTrans($1.text, -1, $4.real); }
  ;

letter_entry
  : letter_head letter_list SEMI
  | CLETTER pair_list SEMI
  ;

letter_head
  : LETTER { StartLetters(-1); }
  | ONLY { StartLetters(0); }
  ;

letter_list
  : letter_item
  | letter_list letter_item
  ;

letter_item
  : number { AddLetter(nullptr, $1.real, -1); }
  | number COLON number { AddLetter(nullptr, $1.real, $3.real); }
  | NAME { AddLetter($1.text, -1, -1); }
  | NAME COLON number { AddLetter($1.text, $3.real, -1); }
  | NAME COLON number COLON number { AddLetter($1.text, $3.real, $5.real); }
  | NAME COLON COLON number { AddLetter($1.text, -1, $4.real); }
  ;

pair_list
  : pair
  | pair_list pair
  ;

pair
  : NAME COLON number
  ;

number
  : REAL { $$.real = $1.real; }
  | INT { $$.real = $1.integer; }
  ;

label_entry
  : LABEL INT SEMI {
      // The character "0" + INT, kept to 8 bits; 0 means no label.
      Work()->label = static_cast<char>(static_cast<unsigned char>(('0' + static_cast<int64_t>($2.integer)) & 0xff));
    }
  | LABEL NAME SEMI { Work()->label = $2.text[0]; }
  ;

%%

int ParseModel() { return model_parse(); }
