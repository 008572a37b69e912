// Sequence records, the labelled FASTA reader, label operations and the
// readers and writers of whole sequence sets.
#pragma once

#include <cstdio>

// One input record. Letters are stored as their index in the alphabet's
// letter string (letters first, then wildcards).
struct Sequence {
  char *id = nullptr;           // header text up to its first white space; owned
  char *description = nullptr;  // rest of the header; points into id's buffer
  int length = 0;
  unsigned char *codes = nullptr;  // length + 1 bytes, or none when length is 0
  char *labels = nullptr;          // read labels, 0-ended; 0 means "no label"
  char *predicted = nullptr;       // predicted labels (length + 1), written by the decoders
  int *path = nullptr;             // state path (length), written by the decoders
  double weight = 1.0;
  // Non-zero for a record that points into another record (a stretch chosen
  // from a parent): id, codes and labels then belong to the parent and are
  // never freed through this record.
  int borrowed = 0;
};

struct SequenceSet {
  int count = 0;
  Sequence **seqs = nullptr;  // owned
  int *starts = nullptr;      // only in a set of chosen stretches
  int *ends = nullptr;
  double *costs = nullptr;
};

// A chain of text chunks; a full chunk gets a new 200000-byte one behind it.
struct TextChunk {
  int used = 0;
  int capacity = 0;
  char *data = nullptr;
  TextChunk *next = nullptr;
};

constexpr int kChunkSize = 200000;

// Throughout, alphabet is the letter string of a model (letters, then
// wildcards; at most 255 characters, more stop the run through FatalError,
// status 1). Records and sets come from the functions here and are freed with
// FreeSequence / FreeSequenceSet.

// The next record of a FASTA stream: a ">" header line, letter lines, and
// optional "#" label lines (blanks ignored). Null at the end of the input or
// for input without any header; an empty record is skipped with a warning on
// standard error. The reader keeps the next header between calls (one stream
// at a time; see ResetSequenceReader). A letter outside the alphabet, or label
// lines whose length differs from the letters, end the process with a message
// on standard error and status 100; a record of 2^31-1 letters or more ends it
// through FatalError (status 1). The caller frees the record.
Sequence *ReadNextSequence(FILE *in, const char *alphabet);
// Forgets the reader's state, freeing what it holds, so that a new stream can
// be read from its start.
void ResetSequenceReader();
// A record of length letters (codes allocated, uninitialised, when length > 0;
// nothing else). The caller frees it.
Sequence *NewSequence(int length);
// A record of the codes of text (no id, no labels). A character outside the
// alphabet ends the process (message on standard error, status 100).
Sequence *StringToSequence(const char *text, const char *alphabet);
// Frees the record, its predicted labels and path, and (unless borrowed) its
// id, codes and labels; null is allowed.
void FreeSequence(Sequence *seq);
// A set of n empty slots (filled by the caller, who frees the set).
SequenceSet *NewSequenceSet(int n);
// Frees every record of the set, the chosen-stretch arrays and the set; null is allowed.
void FreeSequenceSet(SequenceSet *set);
// Every record of the file (standard input when null) read with
// ReadNextSequence, with a count and length summary on standard error; null
// when there is none. A file that cannot be opened stops the run (OpenRead,
// status 1). The caller frees the set.
SequenceSet *ReadSequenceFile(const char *filename, const char *alphabet);
// One record per line (and, with labels, a label line after each), at most
// max_count records of at most max_length letters; a longer line, more lines,
// a missing or differently long label line stop the run through FatalError
// (status 1), a letter outside the alphabet with status 100. The records have
// no id. The caller frees the set.
SequenceSet *ReadSequenceLines(const char *filename, const char *alphabet, int max_length, int max_count, int labels);
// Writes the set in FASTA form, 75 letters a line, or 73 letters with a "# "
// label line below each when the record has labels (0 labels become '0' in
// place).
void PrintSequenceSet(FILE *out, SequenceSet *set, const char *alphabet);
// Reads "ID WEIGHT" lines ("#" lines are comments) into the weights of the
// records with that id. With report, unknown ids and records without a weight
// are named on standard error and the latter get weight 1. An unreadable file
// stops the run (OpenRead, status 1).
void read_weights(const char *filename, SequenceSet *set, int report);
// Writes "ID WEIGHT" per record; a file that cannot be created ends the run
// through FatalMessage (status 1).
void WriteWeights(SequenceSet *set, const char *filename);
// Frequency of each of the alphabet's characters over the set's letters
// (wildcards not counted in the total); all 0 for a set without letters. The
// caller frees the array (free).
double *LetterComposition(SequenceSet *set, const char *alphabet);
// Code of character c in the alphabet; for any other character, a message on
// standard error and the alphabet's length plus 10.
int LetterIndex(int c, const char *alphabet);
// The record's letters as text, into buffer (length + 1 bytes) or, when
// buffer is null, into a new block the caller frees. Returns the text.
char *SeqToLetters(const Sequence *seq, const char *alphabet, char *buffer);
// Replaces a with b in the first length characters (nothing for a null buffer).
void ReplaceChar(char *buffer, int length, char a, char b);
// Clears (to 0) up to n labels on each side of every label change, in a new
// copy that becomes seq->labels; returns the old labels, which the caller
// frees. Null, and nothing changed, when n <= 0 or there are no labels.
char *ZeroBorderLabels(Sequence *seq, int n);
// "L first last" (1-based) for every run of a non-zero label, runs separated
// by separator, the last followed by a line break (a lone line break when no
// labelled run ends the labels).
void PrintLabelSegments(const char *labels, int length, const char *separator, FILE *out);
// Sum of the letter costs (CostOf) of the record under the background's K
// probabilities, 1/K for wildcards and for every letter without background.
double BackgroundScore(const Sequence *seq, const double *background, int K);
// A chunk of capacity bytes (at least 1 allocated); freed with FreeChunks.
TextChunk *NewChunk(int capacity);
// Appends the non-blank characters of buffer to the chain, growing it; returns
// how many were added.
int AppendToChunks(const char *buffer, int length, TextChunk *chain);
// The same with the characters' codes in the alphabet; -10 (the chain keeps
// what was added) at a character outside it, after a message on standard error.
int AppendCodesToChunks(const char *buffer, int length, TextChunk *chain, const char *alphabet);
// Copies the chain's bytes into dest, which must hold them all; returns their
// number. CopyChunks is the same function under its older name.
int ChunksToArray(char *dest, const TextChunk *chain);
int CopyChunks(char *dest, const TextChunk *chain);
// Frees every chunk of the chain.
void FreeChunks(TextChunk *chain);
