// Sequence records and the labelled FASTA reader.
#include "sequence.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cost.h"
#include "utils.h"

namespace {

// Lines are read in pieces of at most this many characters.
constexpr int kPieceMax = 19999;

// White space as the C locale's isspace has it (the program never changes
// locale), without a library call per character.
inline bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int AlphabetLength(const char *alphabet) {
  size_t n = std::strlen(alphabet);
  // A letter code is one byte; an alphabet whose codes do not fit is refused.
  if (n > 255) FatalError("Alphabet too long: letters and wildcards must number at most 255");
  return static_cast<int>(n);
}

// Code of c in the letter string, or -1. Length-aware, so the string's
// terminator is never a match.
int FindLetter(char c, const char *alphabet, int n) {
  for (int i = 0; i < n; ++i)
    if (alphabet[i] == c) return i;
  return -1;
}

[[noreturn]] void BadLetter(char c, const char *alphabet) {
  fprintf(stderr, "Character '%c' not allowed in alphabet '%s'.\n", c, alphabet);
  exit(100);
}

// The chain's last chunk, with a new one appended when it is full.
TextChunk *ChunkWithRoom(TextChunk *chain) {
  TextChunk *c = chain;
  while (c->next) c = c->next;
  if (c->used >= c->capacity) {
    c->next = NewChunk(kChunkSize);
    c = c->next;
  }
  return c;
}

// Reader state: one input stream per process. The buffers are kept from
// record to record, so a record costs no allocation beyond its own arrays.
struct ReaderState {
  bool started = false;
  bool ended = false;
  std::string pending;                 // the header piece that ended the previous record, line break kept
  std::vector<char> piece;             // the current piece, room for kPieceMax + 1
  std::string header;                  // the record's header line without its '>'
  std::vector<unsigned char> letters;  // letter codes read so far
  std::vector<char> labels;            // label characters read so far
  std::string alphabet;                // the letters the byte classes below were made for
  int16_t kind[256] = {};              // class of every byte of a letter line (see ByteKinds)
};
ReaderState reader;

// Reads one piece into buf (room for kPieceMax + 1): up to kPieceMax
// characters, stopping after a line break. Returns its length; 0 at the end of
// the input with nothing read.
size_t ReadPiece(FILE *in, char *buf) {
  size_t n = 0;
  int c;
  while (n < static_cast<size_t>(kPieceMax) && (c = getc_unlocked(in)) != EOF) {
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  return n;
}

// Splits a header into identity and description in one owned buffer.
void SplitHeader(const std::string &header, Sequence *seq) {
  char *buf = static_cast<char *>(MemAlloc(header.size() + 1));
  std::memcpy(buf, header.data(), header.size());
  buf[header.size()] = 0;
  seq->id = buf;
  seq->description = nullptr;
  size_t n = header.size();
  for (size_t i = 0; i < n; ++i) {
    if (IsBlank(buf[i])) {
      buf[i] = 0;
      if (i + 1 < n) seq->description = buf + i + 1;
      break;
    }
  }
}

std::string IdentityOf(const std::string &header) {
  size_t i = 0;
  while (i < header.size() && !IsBlank(header[i])) ++i;
  return header.substr(0, i);
}

}  // namespace

TextChunk *NewChunk(int capacity) {
  TextChunk *c = new TextChunk;
  c->capacity = capacity > 0 ? capacity : 0;
  c->data = static_cast<char *>(MemAlloc(c->capacity > 0 ? c->capacity : 1));
  return c;
}

void FreeChunks(TextChunk *chain) {
  while (chain) {
    TextChunk *next = chain->next;
    free(chain->data);
    delete chain;
    chain = next;
  }
}

int AppendToChunks(const char *buffer, int length, TextChunk *chain) {
  int added = 0;
  TextChunk *c = chain;
  for (int i = 0; i < length; ++i) {
    if (IsBlank(buffer[i])) continue;
    if (c->next || c->used >= c->capacity) c = ChunkWithRoom(c);
    c->data[c->used++] = buffer[i];
    ++added;
  }
  return added;
}

int AppendCodesToChunks(const char *buffer, int length, TextChunk *chain, const char *alphabet) {
  int n = AlphabetLength(alphabet);
  int added = 0;
  TextChunk *c = chain;
  for (int i = 0; i < length; ++i) {
    if (IsBlank(buffer[i])) continue;
    int code = LetterIndex(static_cast<unsigned char>(buffer[i]), alphabet);
    if (code >= n) return -10;
    if (c->next || c->used >= c->capacity) c = ChunkWithRoom(c);
    c->data[c->used++] = static_cast<char>(code);
    ++added;
  }
  return added;
}

int ChunksToArray(char *dest, const TextChunk *chain) {
  int n = 0;
  for (const TextChunk *c = chain; c; c = c->next) {
    std::memcpy(dest + n, c->data, c->used);
    n += c->used;
  }
  return n;
}

int CopyChunks(char *dest, const TextChunk *chain) { return ChunksToArray(dest, chain); }

int LetterIndex(int c, const char *alphabet) {
  int n = AlphabetLength(alphabet);
  int i = FindLetter(static_cast<char>(c), alphabet, n);
  if (i >= 0) return i;
  fprintf(stderr, "Character '%c' not allowed in alphabet '%s'.\n", c, alphabet);
  return n + 10;
}

Sequence *NewSequence(int length) {
  Sequence *s = new Sequence;
  s->length = length;
  if (length > 0) s->codes = static_cast<unsigned char *>(MemAlloc(static_cast<size_t>(length) + 1));
  return s;
}

Sequence *StringToSequence(const char *text, const char *alphabet) {
  int n = AlphabetLength(alphabet);
  size_t len = std::strlen(text);
  if (len > static_cast<size_t>(INT_MAX - 1)) FatalError("Sequence too long");
  Sequence *s = NewSequence(static_cast<int>(len));
  for (size_t i = 0; i < len; ++i) {
    int code = FindLetter(text[i], alphabet, n);
    if (code < 0) BadLetter(text[i], alphabet);
    s->codes[i] = static_cast<unsigned char>(code);
  }
  return s;
}

void FreeSequence(Sequence *seq) {
  if (!seq) return;
  if (!seq->borrowed) {
    free(seq->id);
    free(seq->codes);
    free(seq->labels);
  }
  free(seq->predicted);
  free(seq->path);
  delete seq;
}

SequenceSet *NewSequenceSet(int n) {
  SequenceSet *set = new SequenceSet;
  set->count = n;
  if (n > 0) set->seqs = CallocArray<Sequence *>(n);
  return set;
}

void FreeSequenceSet(SequenceSet *set) {
  if (!set) return;
  for (int i = 0; i < set->count; ++i) FreeSequence(set->seqs[i]);
  free(set->seqs);
  free(set->starts);
  free(set->ends);
  free(set->costs);
  delete set;
}

void ResetSequenceReader() {
  // Moved out, the buffers are freed with `old`; an assignment alone would
  // keep a string's block (and clearing would keep them all).
  ReaderState old = std::move(reader);
  reader = ReaderState();
}

namespace {

// What a byte of a letter line is: a letter code (0 .. 254), a blank, or a
// character outside the alphabet.
constexpr int16_t kBlankByte = -1;
constexpr int16_t kBadByte = -2;

[[noreturn]] void BadRecordLetter(char ch, const char *alphabet, const std::string &header, const char *piece) {
  fflush(stdout);  // what the earlier records printed comes before the message
  fprintf(stderr, "Character '%c' not allowed in alphabet '%s'.\n", ch, alphabet);
  fprintf(stderr, "Error in sequence %s\n", header.c_str());
  fprintf(stderr, "label=%d %s\n", 0, piece);
  exit(100);
}

// The reader's byte classes for the alphabet, made again only when it changes.
const int16_t *ByteKinds(ReaderState &r, const char *alphabet) {
  if (r.alphabet.empty() || r.alphabet != alphabet) {
    const int nalpha = AlphabetLength(alphabet);
    r.alphabet = alphabet;
    for (int c = 0; c < 256; ++c) r.kind[c] = IsBlank(static_cast<char>(c)) ? kBlankByte : kBadByte;
    for (int i = nalpha - 1; i >= 0; --i) r.kind[static_cast<unsigned char>(alphabet[i])] = static_cast<int16_t>(i);
  }
  return r.kind;
}

}  // namespace

Sequence *ReadNextSequence(FILE *in, const char *alphabet) {
  ReaderState &r = reader;
  const int16_t *const kind = ByteKinds(r, alphabet);
  if (r.piece.size() < static_cast<size_t>(kPieceMax) + 1) r.piece.resize(static_cast<size_t>(kPieceMax) + 1);
  char *const buf = r.piece.data();
  for (;;) {  // one record; an empty record is skipped and the next one read
    if (r.ended) return nullptr;
    size_t n;  // length of the piece in buf
    if (!r.started) {
      r.started = true;
      n = ReadPiece(in, buf);
      if (n == 0) {
        r.ended = true;
        return nullptr;
      }
    } else {
      n = r.pending.size();
      std::memcpy(buf, r.pending.data(), n);
      r.pending.clear();
    }

    bool have_header = false;
    r.header.clear();
    r.letters.clear();
    r.labels.clear();
    bool line_start = true;
    char cls = 0;  // class of the current line: '>', '#' or 'a'
    for (;;) {
      if (line_start) cls = buf[0] == '>' ? '>' : buf[0] == '#' ? '#' : 'a';
      const bool was_line_start = line_start;
      if (cls == '>' && was_line_start && have_header) {
        r.pending.assign(buf, n);  // the next record's header, line break kept
        break;
      }
      line_start = buf[n - 1] == '\n';
      if (line_start) --n;
      if (cls == '>') {
        if (was_line_start) {
          have_header = true;
          r.header.assign(buf + 1, n - 1);
        }
      } else if (have_header && cls == '#') {
        const char *p = buf;
        size_t len = n;
        if (was_line_start) ++p, --len;  // the '#' counts as a blank
        for (size_t i = 0; i < len; ++i)
          if (!IsBlank(p[i])) r.labels.push_back(p[i]);
      } else if (have_header) {
        const size_t old = r.letters.size();
        r.letters.resize(old + n);
        unsigned char *out = r.letters.data() + old;
        for (size_t i = 0; i < n; ++i) {
          const int k = kind[static_cast<unsigned char>(buf[i])];
          *out = static_cast<unsigned char>(k);
          out += k >= 0;
          if (k == kBadByte) {
            buf[n] = 0;
            BadRecordLetter(buf[i], alphabet, r.header, buf);
          }
        }
        r.letters.resize(static_cast<size_t>(out - r.letters.data()));
      }
      n = ReadPiece(in, buf);
      if (n == 0) {
        r.ended = true;
        break;
      }
    }

    if (!have_header) return nullptr;  // input without any header
    const size_t nletters = r.letters.size();
    const size_t nlabels = r.labels.size();
    if (nlabels > 0 && nlabels != nletters) {
      fflush(stdout);
      fprintf(stderr, "Length of label and sequence differ for id %s\n", r.header.c_str());
      fprintf(stderr, "(sequence %ld long, label %ldlong)\n", static_cast<long>(nletters), static_cast<long>(nlabels));
      exit(100);
    }
    if (nletters == 0 && nlabels == 0) {
      // An empty record must not end the input: later records would be lost.
      fflush(stdout);
      fprintf(stderr, "Warning: empty sequence %s skipped\n", IdentityOf(r.header).c_str());
      continue;
    }
    if (nletters > static_cast<size_t>(INT_MAX - 1)) {
      fflush(stdout);
      FatalError("Sequence too long");
    }
    Sequence *seq = NewSequence(static_cast<int>(nletters));
    if (nletters > 0) {
      std::memcpy(seq->codes, r.letters.data(), nletters);
      seq->codes[nletters] = 0;
    }
    if (nlabels > 0) {
      seq->labels = static_cast<char *>(MemAlloc(nlabels + 1));
      std::memcpy(seq->labels, r.labels.data(), nlabels);
      seq->labels[nlabels] = 0;
    }
    SplitHeader(r.header, seq);
    return seq;
  }
}

SequenceSet *ReadSequenceFile(const char *filename, const char *alphabet) {
  FILE *in = filename ? OpenRead(filename) : stdin;
  // The reader serves one stream at a time; this one is read to its end.
  ResetSequenceReader();
  std::vector<Sequence *> seqs;
  while (Sequence *s = ReadNextSequence(in, alphabet)) seqs.push_back(s);
  ResetSequenceReader();
  if (filename) fclose(in);
  if (seqs.empty()) return nullptr;
  SequenceSet *set = NewSequenceSet(static_cast<int>(seqs.size()));
  long total = 0;
  int minlen = INT_MAX, maxlen = 0;
  for (size_t i = 0; i < seqs.size(); ++i) {
    set->seqs[i] = seqs[i];
    int len = seqs[i]->length;
    total += len;
    if (len < minlen) minlen = len;
    if (len > maxlen) maxlen = len;
  }
  if (filename)
    fprintf(stderr, "%d sequences read in file '%s'.\n", set->count, filename);
  else
    fprintf(stderr, "%d sequences read from stdin\n", set->count);
  fprintf(stderr, "Min length %d, max %d, average %lf\n", minlen, maxlen, static_cast<double>(total) / set->count);
  return set;
}

namespace {

// One whole line without its line break; false at the end of the input.
bool ReadWholeLine(FILE *in, std::string &line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = getc_unlocked(in)) != EOF) {
    any = true;
    if (c == '\n') return true;
    line.push_back(static_cast<char>(c));
  }
  return any;
}

}  // namespace

SequenceSet *ReadSequenceLines(const char *filename, const char *alphabet, int max_length, int max_count, int labels) {
  FILE *in = filename ? OpenRead(filename) : stdin;
  SequenceSet *set = NewSequenceSet(max_count);
  int count = 0;
  std::string line, label_line;
  while (ReadWholeLine(in, line)) {
    if (static_cast<long>(line.size()) > max_length) FatalError("Sequence too long");
    if (count >= max_count) FatalError("Too many sequences. STOP.");
    // A NUL inside the line is a character outside the alphabet.
    if (std::strlen(line.c_str()) != line.size()) BadLetter(0, alphabet);
    Sequence *s = StringToSequence(line.c_str(), alphabet);
    if (labels) {
      if (!ReadWholeLine(in, label_line)) FatalError("Labels and sequence of of sync");
      if (label_line.size() != line.size()) FatalError("sequence and label have different lengths");
      s->labels = static_cast<char *>(MemAlloc(label_line.size() + 1));
      std::memcpy(s->labels, label_line.data(), label_line.size());
      s->labels[label_line.size()] = 0;
    }
    set->seqs[count++] = s;
  }
  if (filename) fclose(in);
  set->count = count;
  return set;
}

void PrintSequenceSet(FILE *out, SequenceSet *set, const char *alphabet) {
  for (int k = 0; k < set->count; ++k) {
    Sequence *s = set->seqs[k];
    if (s->id) fprintf(out, ">%s", s->id);
    if (s->description) fprintf(out, " %s", s->description);
    fprintf(out, "\n");
    char *text = SeqToLetters(s, alphabet, nullptr);
    if (s->labels) {
      ReplaceChar(s->labels, s->length, 0, '0');
      for (int i = 0; i < s->length; i += 73) {
        int n = s->length - i < 73 ? s->length - i : 73;
        fprintf(out, "  %.*s\n", n, text + i);
        fprintf(out, "# %.*s\n", n, s->labels + i);
      }
    } else {
      for (int i = 0; i < s->length; i += 75) {
        int n = s->length - i < 75 ? s->length - i : 75;
        fprintf(out, "%.*s\n", n, text + i);
      }
    }
    free(text);
  }
}

void read_weights(const char *filename, SequenceSet *set, int report) {
  FILE *in = OpenRead(filename);
  // Whether a weight was read is kept apart from its value.
  std::vector<char> got(set->count > 0 ? set->count : 0, 0);
  if (report)
    for (int i = 0; i < set->count; ++i) set->seqs[i]->weight = 1111;
  int counter = 0;
  std::string line;
  while (ReadWholeLine(in, line)) {
    if (!line.empty() && line[0] == '#') continue;
    std::vector<char> word(line.size() + 1);
    double w;
    if (sscanf(line.c_str(), "%s%lf", word.data(), &w) != 2) continue;
    int found = -1;
    for (int i = 0; i < set->count; ++i)
      if (set->seqs[i]->id && std::strcmp(set->seqs[i]->id, word.data()) == 0) {
        found = i;
        break;
      }
    if (found >= 0) {
      set->seqs[found]->weight = w;
      got[found] = 1;
      ++counter;
    } else if (report) {
      fprintf(stderr, "read_weights: Sequence %s not found\n", word.data());
    }
  }
  fclose(in);
  if (report)
    for (int i = 0; i < set->count; ++i)
      if (!got[i]) {
        fprintf(stderr, "read_weights: No weight read for sequence %s\n", set->seqs[i]->id ? set->seqs[i]->id : "");
        set->seqs[i]->weight = 1;
      }
  fprintf(stderr, "Weights for %d sequences read in file %s\n", counter, filename);
}

void WriteWeights(SequenceSet *set, const char *filename) {
  FILE *out = fopen(filename, "w");
  if (!out) FatalMessage("Couldn't open %s", filename);
  for (int i = 0; i < set->count; ++i)
    fprintf(out, "%s %f\n", set->seqs[i]->id ? set->seqs[i]->id : "", set->seqs[i]->weight);
  fclose(out);
}

double *LetterComposition(SequenceSet *set, const char *alphabet) {
  int n = AlphabetLength(alphabet);
  double *comp = CallocArray<double>(n > 0 ? n : 1);
  double total = 0;
  for (int k = 0; k < set->count; ++k)
    if (set->seqs[k]->length >= 0) total += set->seqs[k]->length;
  for (int k = 0; k < set->count; ++k) {
    const Sequence *s = set->seqs[k];
    for (int i = 0; i < s->length; ++i) {
      if (s->codes[i] < n)
        comp[s->codes[i]] += 1;
      else
        total -= 1;
    }
  }
  // An empty set has no composition: its entries stay 0 rather than 0/0.
  if (total > 0)
    for (int i = 0; i < n; ++i) comp[i] /= total;
  return comp;
}

char *SeqToLetters(const Sequence *seq, const char *alphabet, char *buffer) {
  int len = seq->length > 0 ? seq->length : 0;
  if (!buffer) buffer = static_cast<char *>(MemAlloc(static_cast<size_t>(len) + 1));
  for (int i = 0; i < len; ++i) buffer[i] = alphabet[seq->codes[i]];
  buffer[len] = 0;
  return buffer;
}

void ReplaceChar(char *buffer, int length, char a, char b) {
  if (!buffer) return;
  for (int i = 0; i < length; ++i)
    if (buffer[i] == a) buffer[i] = b;
}

char *ZeroBorderLabels(Sequence *seq, int n) {
  // Nothing is replaced, so nothing is handed back for the caller to free.
  if (n <= 0 || !seq->labels) return nullptr;
  const char *lab = seq->labels;
  const int len = seq->length;
  char *copy = static_cast<char *>(MemAlloc(static_cast<size_t>(len) + 1));
  std::memcpy(copy, lab, static_cast<size_t>(len) + 1);
  for (int i = 1; i < len; ++i) {
    if (lab[i] == lab[i - 1]) continue;
    int m = 0;
    for (int k = i - 1; k >= 1 && lab[k] == lab[i - 1]; --k) ++m;
    // 2n in 64 bits: any n of at least the record's length gives the short-run
    // case on both sides, whatever its size. Integer division truncates toward 0.
    const int64_t twice = 2 * static_cast<int64_t>(n);
    int h = m >= twice ? i - n : i - (m - 1) / 2;
    int m2 = 0;
    for (int k = i; k < len && lab[k] == lab[i]; ++k) ++m2;
    int g = m2 >= twice ? i + n - 1 : i + (m2 - 1) / 2;
    for (int k = h < 0 ? 0 : h; k < g && k < len; ++k) copy[k] = 0;
  }
  char *old = seq->labels;
  seq->labels = copy;
  return old;
}

void PrintLabelSegments(const char *labels, int length, const char *separator, FILE *out) {
  // Each segment as "%c %d %d" and the separator, or the line break after the last.
  const size_t seplen = std::strlen(separator);
  std::string line;
  char num[24];
  int i = 0;
  bool ended = false;
  while (labels && i < length) {
    int j = i;
    while (j + 1 < length && labels[j + 1] == labels[i]) ++j;
    bool last = j + 1 >= length;
    if (labels[i] != 0) {
      line += labels[i];
      line += ' ';
      line.append(num, static_cast<size_t>(FormatLong(i + 1, num)));
      line += ' ';
      if (last) {
        line.append(num, static_cast<size_t>(FormatLong(length, num)));
        line += '\n';
        ended = true;
      } else {
        line.append(num, static_cast<size_t>(FormatLong(j + 1, num)));
        line.append(separator, seplen);
      }
    }
    i = j + 1;
  }
  if (!ended) line += '\n';
  fwrite(line.data(), 1, line.size(), out);
}

double BackgroundScore(const Sequence *seq, const double *background, int K) {
  double u = 1.0 / K;
  double cost_u = CostOf(u);
  if (!background) return seq->length * cost_u;
  std::vector<double> cost(K > 0 ? K : 0);
  for (int a = 0; a < K; ++a) cost[a] = CostOf(background[a]);
  double sum = 0.0;
  for (int i = 0; i < seq->length; ++i) sum += seq->codes[i] < K ? cost[seq->codes[i]] : cost_u;
  return sum;
}
