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

Sequence *ReadNextSequence(FILE *in, const char *alphabet);
// Forgets the reader's state, freeing what it holds, so that a new stream can
// be read from its start.
void ResetSequenceReader();
Sequence *NewSequence(int length);
Sequence *StringToSequence(const char *text, const char *alphabet);
void FreeSequence(Sequence *seq);
SequenceSet *NewSequenceSet(int n);
void FreeSequenceSet(SequenceSet *set);
SequenceSet *ReadSequenceFile(const char *filename, const char *alphabet);
SequenceSet *ReadSequenceLines(const char *filename, const char *alphabet, int max_length,
                               int max_count, int labels);
void PrintSequenceSet(FILE *out, SequenceSet *set, const char *alphabet);
void read_weights(const char *filename, SequenceSet *set, int report);
void WriteWeights(SequenceSet *set, const char *filename);
double *LetterComposition(SequenceSet *set, const char *alphabet);
int LetterIndex(int c, const char *alphabet);
char *SeqToLetters(const Sequence *seq, const char *alphabet, char *buffer);
void ReplaceChar(char *buffer, int length, char a, char b);
char *ZeroBorderLabels(Sequence *seq, int n);
void PrintLabelSegments(const char *labels, int length, const char *separator, FILE *out);
double BackgroundScore(const Sequence *seq, const double *background, int K);
TextChunk *NewChunk(int capacity);
int AppendToChunks(const char *buffer, int length, TextChunk *chain);
int AppendCodesToChunks(const char *buffer, int length, TextChunk *chain, const char *alphabet);
int ChunksToArray(char *dest, const TextChunk *chain);
int CopyChunks(char *dest, const TextChunk *chain);
void FreeChunks(TextChunk *chain);
