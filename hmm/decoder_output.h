// Output pieces of the decoder program: tagged line blocks, label statistics,
// score lines and the names of per-record files.
#pragma once

#include <cstdio>
#include <string>

struct Sequence;

// Prints count block lines (each `length` characters and a 0 byte; null lines
// are empty slots) in chunks of `width` characters, tags included, each chunk
// of lines followed by an empty line. Width 0 prints every line whole. 0 bytes
// within a line become '*' in place. tags is null for untagged lines.
void PrintLines(char** lines, const std::string* tags, int count, int length, int width, FILE* out);

// "%stat NAME: L> correct predicted missed" per label letter, comparing the
// sequence's read labels with `predicted` (the sequence's own predicted labels
// when null). Nothing without read or predicted labels.
void PrintLabelStat(const Sequence* seq, const char* name, const char* labelLetters, FILE* out,
                    const char* predicted = nullptr);

// "%score NAME SCORE (SCORE/length per character)".
void PrintScoreLine(const char* name, int length, FILE* out, double score);

// WORKDIR/ + the first 31 characters of the identity (anything but letters and
// digits as "_") + "_NUMBER.ENDING".
std::string RecordFileName(const std::string& workdir, const char* id, int number, const std::string& ending);

// Creates (or truncates) a per-record file for writing without following a
// symbolic link at its name; null when it cannot be created.
FILE* CreateRecordFile(const std::string& name);
