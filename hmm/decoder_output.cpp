// Output pieces of the decoder program.
#include "decoder_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "sequence.h"
#include "utils.h"

void PrintLines(char** lines, const std::string* tags, int count, int length, int width, FILE* out) {
  // Nothing is printed, not even the blank separator line, when every slot is null.
  bool any = false;
  for (int i = 0; i < count; ++i) any = any || lines[i];
  if (!any) return;

  int chunk = width;
  // Each tag eats into the chunk: with width 60 and a widest tag of 10 characters, 50 letters go
  // on each line. Shorter tags are not padded.
  if (tags) {
    size_t widest = 0;
    for (int i = 0; i < count; ++i) widest = std::max(widest, tags[i].size());
    chunk -= static_cast<int>(widest);
  }
  // The 0 bytes are replaced before either branch, so fputs prints the whole line in width-0 mode
  // and fwrite writes no raw zeros.
  for (int i = 0; i < count; ++i)
    for (int t = 0; lines[i] && t < length; ++t)
      if (lines[i][t] == 0) lines[i][t] = '*';

  if (width == 0) {
    for (int i = 0; i < count; ++i) {
      if (!lines[i]) continue;
      if (tags) fputs(tags[i].c_str(), out);
      fputs(lines[i], out);
      putc('\n', out);
    }
    return;
  }
  // The caller refuses widths that leave no room beside the tags.
  if (chunk <= 0) return;
  // Advanced by what was printed, so a chunk near INT_MAX cannot overflow it.
  for (int pos = 0, n; pos < length; pos += n) {
    // The last chunk takes what is left: length 130 with chunk 50 prints 50, 50 and then 30
    // characters.
    n = std::min(chunk, length - pos);
    for (int i = 0; i < count; ++i) {
      if (!lines[i]) continue;
      if (tags) fputs(tags[i].c_str(), out);
      fwrite(lines[i] + pos, 1, static_cast<size_t>(n), out);
      putc('\n', out);
    }
    putc('\n', out);
  }
}

void PrintLabelStat(const Sequence* seq, const char* name, const char* labelLetters, FILE* out, const char* predicted) {
  if (!predicted) predicted = seq->predicted;
  if (!seq->labels || !predicted || !labelLetters) return;
  bool isLabel[256] = {};
  for (const char* c = labelLetters; *c; ++c) isLabel[static_cast<unsigned char>(*c)] = true;
  int correct[256] = {}, over[256] = {}, missed[256] = {};
  for (int t = 0; t < seq->length; ++t) {
    unsigned char p = static_cast<unsigned char>(predicted[t]);
    unsigned char r = static_cast<unsigned char>(seq->labels[t]);
    // Positions predicted as an unlisted letter are skipped. A predicted 0 is counted under index
    // 0, which no listed letter prints.
    if (!(isLabel[p] || p == 0)) continue;
    if (r == p) {
      ++correct[p];
    } else {
      ++over[p];
      if (isLabel[r]) ++missed[r];
    }
  }
  for (const char* c = labelLetters; *c; ++c) {
    unsigned char l = static_cast<unsigned char>(*c);
    fprintf(out, "%%stat %s: %c> %d %d %d\n", name, *c, correct[l], over[l], missed[l]);
  }
}

void PrintScoreLine(const char* name, int length, FILE* out, double score) {
  // As "%%score %s %f (%f per character)\n", built in one buffer.
  char line[2 * kFixedBuffer + 64];
  char* p = line;
  // The name goes straight to the stream; only the two numbers and the fixed text pass through the
  // buffer, which is sized for two fixed-format numbers.
  fputs("%score ", out);
  fputs(name, out);
  *p++ = ' ';
  p += FormatFixed(score, 6, p);
  std::memcpy(p, " (", 2);
  p += 2;
  // The per-character figure is score / length: -120 over 40 gives -3.
  p += FormatFixed(score / static_cast<double>(length), 6, p);
  static const char kTail[] = " per character)\n";
  std::memcpy(p, kTail, sizeof kTail - 1);
  p += sizeof kTail - 1;
  fwrite(line, 1, static_cast<size_t>(p - line), out);
}

std::string RecordFileName(const std::string& workdir, const char* id, int number, const std::string& ending) {
  std::string name = workdir;
  if (!workdir.empty() && workdir.back() != '/') name += '/';
  // At most 31 identity characters are used, and none for a null identity. Directory "out",
  // identity "seq 1", number 3 and ending "fa" give "out/seq_1_3.fa".
  for (int i = 0; id && id[i] && i < 31; ++i) {
    unsigned char c = static_cast<unsigned char>(id[i]);
    name += isalnum(c) ? static_cast<char>(c) : '_';
  }
  name += '_' + std::to_string(number) + '.' + ending;
  return name;
}

FILE* CreateRecordFile(const std::string& name) {
  // O_NOFOLLOW makes the open fail when the name is a symbolic link. O_CLOEXEC keeps the
  // descriptor out of started programs, and 0666 is reduced by the umask.
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "w");
  // When fdopen fails the descriptor is closed here, but the file has already been created or
  // truncated.
  if (!f) close(fd);
  return f;
}
