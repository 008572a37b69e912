/*
 * Writes a model back out in the text model format. PrintModelText opens the target, writes the
 * optional comment, the version and a header block with the alphabet and wildcards, then one block
 * per state through PrintState. PrintState writes only the settings that differ from their
 * defaults, and hands transitions to PrintTransitions and letter tables to PrintLetterProbs.
 * Letter tables are written by context string, which Context builds from the table index; tiny
 * values and contexts holding a none digit are left out.
 */
#include "model_write.h"

#include <cstring>
#include <string>

#include "utils.h"

namespace {

// Every state banner comes out as long as the header banner, because the name, its space and the
// hashes always take 51 characters together.
constexpr int kBannerWidth = 50;

const char *NameOf(const State *s) { return s && s->name ? s->name : ""; }

// Numbers outside 0..nstates-1 print as an empty name rather than reading beyond the state array.
const char *StateName(const Model *m, int i) { return i >= 0 && i < m->nstates ? NameOf(m->state[i]) : ""; }

void Hashes(int n, FILE *f) {
  for (int i = 0; i < n; ++i) fputc('#', f);
}

// The context of a table index: order+1 characters, oldest first, "0" for the
// none index.
std::string Context(int64_t index, int order, const Alphabet *a) {
  // Digits are taken lowest first and placed from the end, so the last character is the lowest
  // digit; a digit equal to K is the none value and stays "0". Example with K = 2, letters "ab",
  // order 1 and index 7: 7 % 3 = 1 puts "b" last, then 2 equals K, so the result is "0b".
  const int K = a->K;
  std::string s(static_cast<size_t>(order) + 1, '0');
  for (int j = order; j >= 0; --j) {
    const int digit = static_cast<int>(index % (K + 1));
    index /= K + 1;
    if (digit != K) s[static_cast<size_t>(j)] = a->letters[digit];
  }
  return s;
}

void PrintTransitions(const Model *m, const State *s, int with_counts, FILE *f) {
  if (s->ntrans <= 0) return;
  // A state that owns its transitions writes "target: probability[: prior]" items, plus a ctrans
  // list when counts are asked for. A tied state writes only its target names and the state it is
  // tied to.
  if (s->trans_tie < 0) {
    fputs("\ttrans", f);
    for (int j = 0; j < s->ntrans; ++j) {
      fprintf(f, "\n\t\t%s: %.6g", StateName(m, s->target[j]), s->trans_prob[j]);
      if (s->trans_prior) fprintf(f, ": %.3f", s->trans_prior[j]);
    }
    fputs(";\n", f);
    if (with_counts && s->trans_count) {
      fputs("\tctrans", f);
      for (int j = 0; j < s->ntrans; ++j) fprintf(f, "\n\t\t%s: %.6g", StateName(m, s->target[j]), s->trans_count[j]);
      fputs(";\n", f);
    }
  } else {
    fputs("\ttrans", f);
    for (int j = 0; j < s->ntrans; ++j) fprintf(f, " %s", StateName(m, s->target[j]));
    // trans_slave picks the slave_trans keyword over tied_trans for the same tie.
    fputs(s->trans_slave ? ";\n\tslave_trans " : ";\n\ttied_trans ", f);
    fprintf(f, "%s;\n", StateName(m, s->trans_tie));
  }
}

void PrintState(const Model *m, const State *s, int with_counts, FILE *f) {
  fputs("########## STATE ", f);
  if (s->name) {
    fprintf(f, "%s ", s->name);
    Hashes(kBannerWidth - static_cast<int>(strlen(s->name)), f);
  } else {
    Hashes(kBannerWidth + 1, f);
  }
  fputc('\n', f);
  fprintf(f, "%s {", NameOf(s));
  PrintTransitions(m, s, with_counts, f);
  // order2 is written only together with a nonzero order, as "order n:m".
  if (s->order != 0) {
    fprintf(f, "\torder %d", s->order);
    if (s->order2 != 0) fprintf(f, ":%d", s->order2);
    fputs(";\n", f);
  }
  if (s->label) fprintf(f, "\tlabel %c;\n", s->label);
  if (s->type != 1) fprintf(f, "\ttype %d;\n", s->type);
  if (s->end != 1) fprintf(f, "\tend %d;\n", s->end);
  if (s->trans_fix) fprintf(f, "\tfix_trans %d;\n", s->trans_fix);
  if (s->letter_fix) fprintf(f, "\tfix_letter %d;\n", s->letter_fix);
  // A negative letter_tie means the state owns its letters, which are written as an "only" list;
  // an owned but absent table is written as "letter NULL".
  if (s->letter_tie < 0) {
    if (s->letter_prob) {
      PrintLetterProbs(s->letter_prob, s->letter_prior, "%.6g", m->alphabet, s->order, "only", f);
      if (with_counts && s->letter_count)
        PrintLetterProbs(s->letter_count, nullptr, "%.6g", m->alphabet, s->order, "cletter", f);
    } else {
      fputs("\tletter NULL;\n", f);
    }
  } else {
    fputs(s->letter_slave ? "\tslave_letter " : "\ttied_letter ", f);
    fprintf(f, "%s;\n", StateName(m, s->letter_tie));
  }
  fputs("\t}\n", f);
}

}  // namespace

void PrintLetterProbs(const double *values, const double *priors, const char *format, const Alphabet *a, int order,
                      const char *keyword, FILE *f) {
  const int K = a->K;
  // Order 0 lists just the K letters and leaves out the none entry at index K; higher orders walk
  // the whole table.
  const int64_t count = order == 0 ? K : LetterTableSize(K, order);
  // Example: K = 4 and order 1 give 10 per line, which is capped to K + 1 = 5. That switches on
  // row mode, which breaks only at each new block of K + 1 entries once something has been
  // written.
  int per_line = order == 0 ? 5 : (priors ? 7 : 10);
  if (order > 0 && per_line > K) per_line = K + 1;
  // Row mode: the breaks follow the rows of the table.
  const bool rows = order > 0 && per_line == K + 1;

  int c = 0;                  // items written
  bool keyword_done = false;  // an item may still be left out after the keyword
  bool since_break = false;   // an item was written since the last break
  for (int64_t i = 0; i < count; ++i) {
    if (values[i] < 1e-20) continue;
    // A break goes before an item and never before the first one, so a list never ends on an empty
    // continuation line.
    if (c > 0 && (rows ? (i % (K + 1) == 0 && since_break) : (c % per_line == 0))) {
      fputs("\n\t\t", f);
      since_break = false;
    }
    // The keyword waits for the first value of at least 1e-20, so an all-tiny table writes
    // nothing, not even the closing semicolon.
    if (!keyword_done) {
      fprintf(f, "\t%s\t", keyword);
      keyword_done = true;
    }
    if (order > 0) {
      const std::string ctx = Context(i, order, a);
      // Indices with a none digit anywhere in their context are skipped here, so they count
      // neither as items nor for since_break.
      if (ctx.find('0') != std::string::npos) continue;
      fprintf(f, " %s:", ctx.c_str());
    } else {
      fprintf(f, " %c:", a->letters[i]);
    }
    fprintf(f, format, values[i]);
    if (priors) fprintf(f, ":%.3f", priors[i]);
    ++c;
    since_break = true;
  }
  if (keyword_done) fputs(";\n", f);
}

void PrintModelText(const Model *m, const char *filename, const char *comment, int with_counts) {
  FILE *f = stdout;
  if (filename) {
    f = fopen(filename, "w");
    if (!f) FatalErrorFormat("Couldn't open file %s for writing", filename);
  }
  if (comment) fprintf(f, "%s\n", comment);
  if (m->version) fprintf(f, "VERSION: %s\n", m->version);
  fputs("########## HEADER ", f);
  Hashes(kBannerWidth, f);
  fputc('\n', f);
  const Alphabet *a = m->alphabet;
  fputs("header {\n\talphabet ", f);
  // The letters are written as raw bytes: the first K are the alphabet, and those from K up to
  // nletters are the wildcards.
  fwrite(a->letters, 1, static_cast<size_t>(a->K), f);
  fputs(";\n", f);
  if (a->nletters > a->K) {
    fputs("\twildcards ", f);
    fwrite(a->letters + a->K, 1, static_cast<size_t>(a->nletters - a->K), f);
    fputs(";\n", f);
  }
  fputs("}\n", f);
  for (int j = 0; j < m->nstates; ++j) {
    // order_map, when present, gives the order in which state numbers are written; numbers outside
    // the capacity and empty slots are skipped.
    const int i = m->order_map ? m->order_map[j] : j;
    if (i < 0 || i >= m->capacity || !m->state[i]) continue;
    PrintState(m, m->state[i], with_counts, f);
  }
  if (filename) {
    if (fclose(f) != 0) FatalErrorFormat("Couldn't write file %s", filename);
  } else {
    fflush(stdout);
  }
}

void PrintModel(const Model *m, const char *filename) { PrintModelText(m, filename, nullptr, 0); }
