#include "letter_lists.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model_build.h"
#include "parse_context.h"
#include "utils.h"

namespace {

// Status of the letter errors of a model file.
constexpr int kLetterErrorStatus = 10;

double PowK(int K, int e) {
  double r = 1;
  for (int i = 0; i < e; ++i) r *= K;
  return r;
}

// value * K^e / K^d, in that order; e may be -1 for a text of "?" only.
double Scaled(double value, int K, int e, int d) {
  const double num = e >= 0 ? value * PowK(K, e) : value / PowK(K, -e);
  return num / PowK(K, d);
}

// The table index of n+1 digits in text order (oldest first, current last);
// any none digit names the single none entry K.
int64_t DigitsIndex(const std::vector<int> &digit, int K) {
  int64_t idx = 0;
  for (int d : digit) {
    if (d == K) return K;
    idx = idx * (K + 1) + d;
  }
  return idx;
}

// The context of a table index: order+1 characters, oldest first, "0" for the
// none index.
std::string ContextText(int64_t index, int order, int K, const std::string &letters) {
  std::string s(static_cast<size_t>(order) + 1, '0');
  for (int j = order; j >= 0; --j) {
    const int digit = static_cast<int>(index % (K + 1));
    index /= K + 1;
    if (digit != K) s[static_cast<size_t>(j)] = letters[static_cast<size_t>(digit)];
  }
  return s;
}

void Inherit(State *s, const State *g, int64_t size, bool priors) {
  const ParseContext &c = *parse_ctx;
  const int K = c.K;
  if (g->order > s->order) {
    ParseError("Can't yet down-sample a generic dist to lower order");
    exit(kLetterErrorStatus);
  }
  const double *src = priors ? g->letter_prior : g->letter_prob;
  double *dst = priors ? s->letter_prior : s->letter_prob;
  if (g->order == s->order) {
    for (int64_t i = 0; i < size; ++i) dst[i] = priors ? src[i] : Scaled(src[i], K, g->order2, s->order2);
    return;
  }
  // A lower generic order sets every entry whose last g+1 positions match one
  // of its contexts; the rest keep their fill.
  const int64_t gsize = g->order == 0 ? K : LetterTableSize(K, g->order);
  const int d = priors ? s->order : s->order2;
  const int e = priors ? g->order : g->order2;
  for (int64_t i = 0; i < gsize; ++i)
    SetLetterPattern(ContextText(i, g->order, K, c.letters).c_str(), dst, s->order, d, e, src[i]);
}

// The prior table of the open list, all zeros when the list first asks for it.
double *PriorTable() {
  ParseContext &c = *parse_ctx;
  const size_t size = static_cast<size_t>(c.table_size);
  if (!c.priors_zeroed) {
    if (c.prior_buf.size() < size) c.prior_buf.resize(size);
    std::fill_n(c.prior_buf.begin(), size, 0.0);
    c.priors_zeroed = true;
  }
  return c.prior_buf.data();
}

}  // namespace

int char2alph(char ch) {
  const std::string &letters = parse_ctx->letters;
  const size_t i = letters.find(ch);
  if (i != std::string::npos) return static_cast<int>(i);
  ParseError("char2alph: Char not in alphabet");
  fprintf(stderr, "Offending char: %c\n", ch);
  exit(kLetterErrorStatus);
}

void SetLetterPattern(const char *text, double *table, int n, int d, int e, double value) {
  const int K = parse_ctx->K;
  const size_t width = static_cast<size_t>(n) + 1;
  const size_t len = strlen(text);
  const std::string pat = len >= width ? std::string(text + (len - width)) : std::string(width - len, '?') + text;
  const double v = Scaled(value, K, e, d);

  std::vector<int> digit(width);
  std::vector<size_t> wild;  // positions of "?"
  bool none = false;         // a fixed "0": every entry is the single none entry
  for (size_t j = 0; j < width; ++j) {
    const char ch = pat[j];
    if (ch == '?') {
      wild.push_back(j);
      digit[j] = 0;
    } else {
      digit[j] = ch == '0' ? K : char2alph(ch);
      none = none || digit[j] == K;
    }
  }
  if (none) {
    table[K] = v;
    return;
  }
  // Count through the letters at the "?" positions, last position fastest;
  // each entry's index moves by its position's weight (K+1)^(n-j).
  const int64_t base = DigitsIndex(digit, K);
  std::vector<int64_t> weight(wild.size());
  for (size_t k = 0; k < wild.size(); ++k) {
    int64_t w = 1;
    for (size_t j = wild[k] + 1; j < width; ++j) w *= K + 1;
    weight[k] = w;
  }
  if (wild.empty()) {
    table[base] = v;
    return;
  }
  // The last "?" runs over its K letters in an inner loop of its own; the
  // others count like an odometer.
  const int last = static_cast<int>(wild.size()) - 1;
  const int64_t step = weight[static_cast<size_t>(last)];
  std::vector<int> count(wild.size(), 0);
  int64_t idx = base;
  for (;;) {
    for (int a = 0; a < K; ++a) table[idx + a * step] = v;
    int k = last - 1;
    for (; k >= 0; --k) {
      const size_t u = static_cast<size_t>(k);
      if (++count[u] < K) {
        idx += weight[u];
        break;
      }
      idx -= static_cast<int64_t>(K - 1) * weight[u];
      count[u] = 0;
    }
    if (k < 0) break;
  }
}

void StartLetters(double fill) {
  ParseContext &c = *parse_ctx;
  State *w = c.work;
  if (fill >= 0) c.only = true;
  const int64_t size = StateTableSize(w, c.K);
  c.table_size = size;
  c.table_order = w->order;
  if (c.letter_capacity < size) {
    free(c.letter_table);
    c.letter_table = nullptr;  // never left dangling should the allocation stop the run
    c.letter_table = AllocLetterTable(size);
    c.letter_capacity = size;
  }
  w->letter_prob = c.letter_table;
  std::fill_n(w->letter_prob, size, fill);
  // Priors of an earlier list are gone; the state takes the buffer again only
  // when a prior arrives.
  w->letter_prior = nullptr;
  c.priors_zeroed = false;
  if (!c.only && c.generic) {
    if (c.generic->letter_prob) InheritLetterProbs(w, c.generic, size);
    if (c.generic->letter_prior) {
      w->letter_prior = PriorTable();
      InheritLetterPriors(w, c.generic, size);
    }
  }
}

void AddLetter(const char *text, double p, double q) {
  ParseContext &c = *parse_ctx;
  State *w = c.work;
  // Items after NULL in the same list have no table to go to.
  if (!w->letter_prob) return;
  if (q <= 0 && c.rletter > 0) q = c.rletter * p;
  if (text && strncmp(text, "NULL", 4) == 0) {
    if (w->type != -1) w->type = 0;
    w->letter_prob = nullptr;
    return;
  }
  if (q >= 0 && !w->letter_prior) w->letter_prior = PriorTable();
  if (!text) return;  // a bare number stores nothing

  const int n = w->order;
  if (n == 0) {
    const int a = char2alph(text[0]);
    w->letter_prob[a] = p;
    if (q >= 0) w->letter_prior[a] = q;
    return;
  }
  size_t len = strlen(text);
  const size_t width = static_cast<size_t>(n) + 1;
  // A longer item names the context of its last n+1 characters, as if it
  // were written with those alone.
  if (len > width) {
    text += len - width;
    len = width;
  }
  if (len == width && !strchr(text, '?')) {
    std::vector<int> digit(width);
    for (size_t j = 0; j < width; ++j) digit[j] = text[j] == '0' ? c.K : char2alph(text[j]);
    const int64_t idx = DigitsIndex(digit, c.K);
    w->letter_prob[idx] = p;
    if (q >= 0) w->letter_prior[idx] = q;
    return;
  }
  SetLetterPattern(text, w->letter_prob, n, w->order2, 0, p);
  if (q >= 0) {
    int wild = 0;
    for (const char *t = text; *t; ++t) wild += *t == '?';
    SetLetterPattern(text, w->letter_prior, n, n, static_cast<int>(len) - 1 - wild, q);
  }
}

void InheritLetterProbs(State *s, const State *generic, int64_t size) { Inherit(s, generic, size, false); }

void InheritLetterPriors(State *s, const State *generic, int64_t size) { Inherit(s, generic, size, true); }
