// Table-driven command-line options: parsing, option files, usage listing.
//
// A program describes every option in one static table of CLoption entries,
// ended by an entry whose variable is null. The order of the table is the order
// of positional arguments, of the usage listing and of tie-breaks in matching.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Kinds of table entry. Value kinds are the scanf-like letters.
enum : int {
  CL_SWITCH = 0,  // int*: 1 on, 0 off ("no" form switches off)
  CL_ALIAS = 1,   // stands for the first entry with the same variable
};
// 's' std::string*, 'd' int* (decimal), 'i' int* (decimal, 0octal, 0xhex),
// 'f' double*, 'I' std::vector<int>*, 'F' std::vector<double>*.
// An empty list vector means "no list given".

struct CLoption {
  int kind;
  const char* name;  // null for a positional argument
  void* variable;    // null ends the table
  const char* help;
};

// Parses words[1..count-1] into the table's variables. Returns the index of the
// first word not processed (count after a full parse). An unknown option or a
// missing argument ends the process through CLerror, a value that does not
// scan with "Didn't understand VALUE" (both status 1). Text values are copied.
int CLparse(int count, const char* const* words, const CLoption* table);
int CLparse(int count, char** words, const CLoption* table);

// Reads an option file (one option per line, without the leading "-") and
// parses it as CLparse does. A file that cannot be opened ends the process
// ("Error: Couldn't open file NAME", status 1), one that ends after a "\" with
// status 100.
void CLfile(const CLoption* table, const char* filename);

// Lists arguments, options and switches with their help and current values.
// The table is only read, here and below.
void CLusage(FILE* stream, const CLoption* table);

// "\nERROR: " + message + "\n\n" and the usage listing on stderr; exit status 1.
[[noreturn]] void CLerror(const char* format, const char* argument, const CLoption* table);

// Writes the current settings in option-file form (read back by CLfile).
void CLprintValues(FILE* stream, const CLoption* table);

// Reads an open option file: "\" joins a line to the next, "#" starts a
// comment; returns its words. Ends as CLfile does. Exposed for tests.
std::vector<std::string> CLfileWords(FILE* file, const char* filename);
