/*
 * Builds, copies and frees alphabets, states and models, lays out letter tables by emission
 * context, and maps state names to numbers. A letter table holds (K+1)^(order+1) doubles, indexed
 * with the oldest letter as the highest digit and K as the none digit. CopyState uses trans_tie,
 * letter_tie and the slave flags to decide which arrays dst owns, and it frees or reuses only
 * those. DupModel and CopyModel then call ResolveTies, which points each tied state at its root's
 * arrays. ContextIndex keeps a process-wide row cache; ContextIndexIn does the same work on rows
 * and a result buffer the caller supplies.
 */
#include "model.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "utils.h"

Alphabet *NewAlphabet(const char *letters, int K) {
  Alphabet *a = CallocArray<Alphabet>(1);
  a->letters = StrDup(letters ? letters : "");
  a->K = K;
  // nletters comes from the string's length; K is taken as given and is not checked against it.
  a->nletters = static_cast<int>(strlen(a->letters));
  a->power = nullptr;
  return a;
}

Alphabet *DupAlphabet(const Alphabet *a) {
  // The power table is not copied, so the copy starts with none.
  Alphabet *b = NewAlphabet(a->letters, a->K);
  b->nletters = a->nletters;
  return b;
}

void FreeAlphabet(Alphabet *a) {
  if (!a) return;
  free(a->letters);
  free(a->power);
  free(a);
}

int64_t LetterTableSize(int K, int order) {
  if (order < 0 || K < 0) return -1;
  int64_t size = 1;
  // The size is checked after each multiply, so the loop stops long before int64 overflow; for
  // example, K=4 and order 2 give 5*5*5 = 125.
  for (int i = 0; i <= order; ++i) {
    size *= K + 1;
    if (size > kMaxLetterTable) return -1;
  }
  return size;
}

static const char *NameOf(const State *s) { return s->name ? s->name : "(unnamed)"; }

int StateTableSize(const State *s, int K) {
  if (s->order < 0) FatalErrorFormat("State %s: order %d is negative", NameOf(s), s->order);
  if (s->order2 < 0 || s->order2 > s->order)
    FatalErrorFormat("State %s: second order %d outside 0..%d", NameOf(s), s->order2, s->order);
  int64_t size = LetterTableSize(K, s->order);
  if (size < 0)
    FatalErrorFormat("State %s: letter table of order %d has more than %lld entries", NameOf(s), s->order,
                     static_cast<long long>(kMaxLetterTable));
  // The cast cannot lose digits, because the size is at most kMaxLetterTable (2^24).
  return static_cast<int>(size);
}

void InitState(State *s) {
  // Any pointers already in s are overwritten without being freed.
  memset(s, 0, sizeof *s);
  s->end = 1;
  s->type = 1;
  s->trans_tie = -1;
  s->letter_tie = -1;
}

State *NewState(const char *name) {
  State *s = AllocArray<State>(1);
  InitState(s);
  s->name = StrDup(name);
  return s;
}

// Sets *dst to a copy of size values of src (none when src is none or size is
// 0). An array the state owns is reused when its size matches and freed
// otherwise; an array it shares is never written.
template <typename T>
static void CopyArray(T **dst, bool owned, int64_t old_size, const T *src, int64_t size) {
  if (!src || size <= 0) {
    if (owned) free(*dst);
    *dst = nullptr;
  } else if (owned && *dst && old_size == size) {
    // Memory is reused in place only when dst owns an array of exactly the new size, e.g. 5
    // entries over 5; 5 over 7 falls to the free-and-duplicate branch.
    memcpy(*dst, src, static_cast<size_t>(size) * sizeof(T));
  } else {
    // An array dst only shares is never freed here; dst simply gets its own duplicate.
    if (owned) free(*dst);
    *dst = static_cast<T *>(MemDup(src, static_cast<size_t>(size) * sizeof(T)));
  }
}

// An owned array that the copy does not set: it stays only while still owned
// and of its old size.
static void KeepOrDrop(double **dst, bool owned, bool owned_now, bool same_size) {
  // Called with owned_now and same_size false, this frees every array dst owned before the copy; a
  // pointer dst only shared is left for ResolveTies to repoint.
  if (owned && !(owned_now && same_size)) {
    free(*dst);
    *dst = nullptr;
  }
}

void CopyState(const State *src, State *dst, int K) {
  if (src == dst) return;
  // What dst owned before the copy, and of what sizes.
  const bool owned_trans = dst->trans_tie < 0;
  const bool owned_tcount = owned_trans || dst->trans_slave;
  const bool owned_letter = dst->letter_tie < 0;
  const bool owned_lcount = owned_letter || dst->letter_slave;
  const int64_t old_ntrans = dst->ntrans;
  // This uses dst's order before the copy, i.e. the size its current letter arrays have.
  const int64_t old_lsize = LetterTableSize(K, dst->order);

  dst->type = src->type;
  dst->label = src->label;
  dst->order = src->order;
  dst->order2 = src->order2;
  dst->end = src->end;
  free(dst->signal_name);
  dst->signal_name = StrDup(src->signal_name);
  dst->signal_value[0] = src->signal_value[0];
  dst->signal_value[1] = src->signal_value[1];
  dst->nemit = src->nemit;
  dst->trans_tie = src->trans_tie;
  dst->letter_tie = src->letter_tie;
  dst->trans_slave = src->trans_slave;
  dst->letter_slave = src->letter_slave;
  dst->trans_fix = src->trans_fix;
  dst->letter_fix = src->letter_fix;
  dst->ntrans = src->ntrans;

  const int64_t n = src->ntrans;
  // Targets are always owned, matching FreeState, which frees them unconditionally.
  CopyArray(&dst->target, true, old_ntrans, src->target, n);

  // dst->trans_tie now holds src's value, so this tests whether dst owns its arrays after the
  // copy.
  if (dst->trans_tie < 0) {
    CopyArray(&dst->trans_prob, owned_trans, old_ntrans, src->trans_prob, n);
    CopyArray(&dst->trans_count, owned_tcount, old_ntrans, src->trans_count, n);
    CopyArray(&dst->trans_prior, owned_trans, old_ntrans, src->trans_prior, n);
    CopyArray(&dst->trans_log, owned_trans, old_ntrans, src->trans_log, n);
  } else {
    KeepOrDrop(&dst->trans_prob, owned_trans, false, false);
    KeepOrDrop(&dst->trans_prior, owned_trans, false, false);
    KeepOrDrop(&dst->trans_log, owned_trans, false, false);
    // A slave keeps counts of its own even when tied, so they are copied rather than dropped.
    if (dst->trans_slave)
      CopyArray(&dst->trans_count, owned_tcount, old_ntrans, src->trans_count, n);
    else
      KeepOrDrop(&dst->trans_count, owned_tcount, false, false);
  }
  // Normalised priors are never copied; the old ones survive only while dst still owns them at an
  // unchanged size.
  KeepOrDrop(&dst->trans_nprior, owned_trans, dst->trans_tie < 0, old_ntrans == n);

  const bool has_letters = src->letter_prob || src->letter_count || src->letter_prior || src->letter_log;
  // The order is checked only when src has some letter table, so a state with no letters never
  // stops the run here.
  const int64_t lsize = has_letters ? StateTableSize(src, K) : 0;
  if (dst->letter_tie < 0) {
    CopyArray(&dst->letter_prob, owned_letter, old_lsize, src->letter_prob, lsize);
    CopyArray(&dst->letter_count, owned_lcount, old_lsize, src->letter_count, lsize);
    CopyArray(&dst->letter_prior, owned_letter, old_lsize, src->letter_prior, lsize);
    CopyArray(&dst->letter_log, owned_letter, old_lsize, src->letter_log, lsize);
  } else {
    KeepOrDrop(&dst->letter_prob, owned_letter, false, false);
    KeepOrDrop(&dst->letter_prior, owned_letter, false, false);
    KeepOrDrop(&dst->letter_log, owned_letter, false, false);
    if (dst->letter_slave)
      CopyArray(&dst->letter_count, owned_lcount, old_lsize, src->letter_count, lsize);
    else
      KeepOrDrop(&dst->letter_count, owned_lcount, false, false);
  }
  // dst->order already holds src's order, so this compares the old table size with the new one.
  KeepOrDrop(&dst->letter_nprior, owned_letter, dst->letter_tie < 0, old_lsize == LetterTableSize(K, dst->order));
}

State *DupState(const State *src, int K) {
  // NewState leaves every array null and the ties at -1, so each CopyArray takes the duplicate
  // branch.
  State *s = NewState(src->name);
  CopyState(src, s, K);
  return s;
}

void FreeState(State *s) {
  if (!s) return;
  free(s->name);
  free(s->target);
  free(s->signal_name);
  // Frees follow ownership: tie -1 frees every array, a slave only its counts, and any other tied
  // state nothing it shares.
  if (s->trans_tie < 0) {
    free(s->trans_log);
    free(s->trans_prob);
    free(s->trans_count);
    free(s->trans_prior);
    free(s->trans_nprior);
  } else if (s->trans_slave) {
    free(s->trans_count);
  }
  if (s->letter_tie < 0) {
    free(s->letter_log);
    free(s->letter_prob);
    free(s->letter_count);
    free(s->letter_prior);
    free(s->letter_nprior);
  } else if (s->letter_slave) {
    free(s->letter_count);
  }
  free(s);
}

Model *NewModel(int capacity) {
  // A negative capacity is treated as 0.
  if (capacity < 0) capacity = 0;
  Model *m = CallocArray<Model>(1);
  m->state = CallocArray<State *>(static_cast<size_t>(capacity));
  m->capacity = capacity;
  return m;
}

void ResizeModel(Model *m, int capacity) {
  if (capacity < 0) capacity = 0;
  // When shrinking, states in the dropped slots are freed before the realloc; e.g. capacity 10 to
  // 6 frees slots 6..9 and cuts nstates 8 to 6.
  for (int i = capacity; i < m->capacity; ++i) {
    FreeState(m->state[i]);
    m->state[i] = nullptr;
  }
  m->state = static_cast<State **>(MemRealloc(m->state, static_cast<size_t>(capacity) * sizeof(State *)));
  for (int i = m->capacity; i < capacity; ++i) m->state[i] = nullptr;
  // The order map is resized only when present; new entries become 0 like new state slots become
  // null.
  if (m->order_map) {
    m->order_map = static_cast<int *>(MemRealloc(m->order_map, static_cast<size_t>(capacity) * sizeof(int)));
    for (int i = m->capacity; i < capacity; ++i) m->order_map[i] = 0;
  }
  m->capacity = capacity;
  if (m->nstates > capacity) m->nstates = capacity;
}

Model *DupModel(const Model *m) {
  // Capacity equals nstates, which is also the number of order_map entries copied below.
  Model *c = NewModel(m->nstates);
  const int K = m->alphabet ? m->alphabet->K : 0;
  c->nstates = m->nstates;
  c->alphabet = m->alphabet;
  c->log_mark = m->log_mark;
  c->nnull = m->nnull;
  c->max_order = m->max_order;
  for (int i = 0; i < m->nstates; ++i) c->state[i] = m->state[i] ? DupState(m->state[i], K) : nullptr;
  c->labels = StrDup(m->labels);
  if (m->order_map)
    c->order_map = static_cast<int *>(MemDup(m->order_map, static_cast<size_t>(m->nstates) * sizeof(int)));
  c->version = StrDup(m->version);
  // DupState leaves a tied state's shared pointers null; this points them at the root's arrays
  // inside the new model.
  ResolveTies(c);
  return c;
}

void CopyModel(const Model *src, Model *dst) {
  if (src->nstates != dst->nstates) FatalError("Can't copy between models of different lengths");
  const int K = src->alphabet ? src->alphabet->K : 0;
  for (int i = 0; i < src->nstates; ++i)
    if (src->state[i] && dst->state[i]) CopyState(src->state[i], dst->state[i], K);
  // This marks dst as having no current -log tables.
  dst->log_mark = 0;
  ResolveTies(dst);
}

void FreeModel(Model *m) {
  if (!m) return;
  // Every slot, so that a state parked after the last one is freed as well.
  for (int i = 0; i < m->capacity; ++i) FreeState(m->state[i]);
  free(m->state);
  free(m->labels);
  free(m->order_map);
  free(m->version);
  free(m);
}

// The root of state i's chain; a cycle stops the run.
template <typename TieOf>
static int RootOrStop(const Model *m, int i, int lowest, TieOf tie_of, const char *what) {
  // lowest is 0 for transition ties and 1 for letter ties, matching CheckTies below.
  int root = i;
  if (!TieRoot(i, lowest, m->nstates, tie_of, &root))
    FatalErrorFormat("State %s: %s ties form a cycle", NameOf(m->state[i]), what);
  return root;
}

// Runs before any chain is followed, so every tie_of lookup in TieRoot reads an existing state.
// Transition ties may name the begin state; letter ties may not.
static void CheckTies(const Model *m) {
  for (int i = 0; i < m->nstates; ++i) {
    const State *s = m->state[i];
    if (!s) continue;
    int t = s->trans_tie;
    if (t != -1 && (t < 0 || t >= m->nstates || !m->state[t]))
      FatalErrorFormat("State %s: transition tie %d out of range", NameOf(s), t);
    int l = s->letter_tie;
    if (l == 0) FatalErrorFormat("State %s: letters tied to the begin state", NameOf(s));
    if (l != -1 && (l < 1 || l >= m->nstates || !m->state[l]))
      FatalErrorFormat("State %s: letter tie %d out of range", NameOf(s), l);
  }
}

void ResolveTies(Model *m) {
  CheckTies(m);
  const int K = m->alphabet ? m->alphabet->K : 0;
  for (int i = 0; i < m->nstates; ++i) {
    State *s = m->state[i];
    if (!s) continue;
    // Each tie is rewritten to its root, so a later state whose chain passes through i takes one
    // step fewer. For example, if 3 ties to 2 and 2 ties to 1 (owner), 2 becomes 1 first, and 3
    // then reaches 1 via 2.
    if (s->trans_tie >= 0) {
      int root = RootOrStop(
          m, i, 0, [m](int j) { return m->state[j]->trans_tie; }, "transition");
      const State *r = m->state[root];
      s->trans_tie = root;
      // Targets are copied, not shared; a slave's own counts are re-made zeroed at the root's
      // length so they stay the size of the transitions.
      if (s->ntrans != r->ntrans) {
        free(s->target);
        s->ntrans = r->ntrans;
        s->target = static_cast<int *>(MemDupNonEmpty(r->target, static_cast<long>(r->ntrans) * sizeof(int)));
        // Own counts must keep the size of the transitions.
        if (s->trans_slave && s->trans_count) {
          free(s->trans_count);
          s->trans_count = CallocArray<double>(static_cast<size_t>(r->ntrans));
        }
      }
      s->trans_prob = r->trans_prob;
      s->trans_prior = r->trans_prior;
      s->trans_nprior = r->trans_nprior;
      s->trans_log = r->trans_log;
      if (!s->trans_slave) s->trans_count = r->trans_count;
    }
    if (s->letter_tie > 0) {
      int root = RootOrStop(
          m, i, 1, [m](int j) { return m->state[j]->letter_tie; }, "letter");
      const State *r = m->state[root];
      s->letter_tie = root;
      // A slave's own counts are re-made, zeroed, at the size for the root's order; order and
      // order2 then follow the root, so the sizes agree with the shared tables.
      if (s->letter_slave && s->letter_count && s->order != r->order) {
        free(s->letter_count);
        s->letter_count = nullptr;
        int64_t size = LetterTableSize(K, r->order);
        if (size > 0) s->letter_count = CallocArray<double>(static_cast<size_t>(size));
      }
      s->letter_prob = r->letter_prob;
      s->letter_prior = r->letter_prior;
      s->letter_nprior = r->letter_nprior;
      s->letter_log = r->letter_log;
      if (!s->letter_slave) s->letter_count = r->letter_count;
      s->order = r->order;
      s->order2 = r->order2;
    }
  }
}

// Process-wide cache of ContextIndex: row i (1 <= i <= order) holds
// c * (K+1)^i for c = 0 .. K, built for one K.
namespace {
struct ContextCache {
  int K = -1;
  int order = -1;
  int *rows = nullptr;    // row i at (i-1)*(K+1)
  int *result = nullptr;  // order+1 entries (at least 1)
};
ContextCache cache;
}  // namespace

void ReleaseContextCache() {
  free(cache.rows);
  free(cache.result);
  // This resets K and order to -1, so the next ContextIndex rebuilds the cache.
  cache = ContextCache();
}

void ContextRows(int K, int order, int *rows) {
  // For K=4 and order 2, row 0 is 0,5,10,15,20 and row 1 is 0,25,50,75,100; each row also includes
  // c=K.
  const size_t width = static_cast<size_t>(K) + 1;
  int64_t p = 1;
  for (int i = 1; i <= order; ++i) {
    p *= K + 1;
    for (size_t c = 0; c < width; ++c) {
      int64_t v = static_cast<int64_t>(c) * p;
      if (v > INT_MAX) FatalErrorFormat("Context order %d too high for %d letters", order, K);
      rows[static_cast<size_t>(i - 1) * width + c] = static_cast<int>(v);
    }
  }
}

static void BuildContextCache(int K, int n) {
  free(cache.rows);
  free(cache.result);
  const size_t width = static_cast<size_t>(K) + 1;
  // The cache is built for exactly order n; a later call with a smaller n reuses it.
  cache.rows = AllocArray<int>(static_cast<size_t>(n) * width);
  cache.result = AllocArray<int>(static_cast<size_t>(n) + 1);
  ContextRows(K, n, cache.rows);
  cache.K = K;
  cache.order = n;
}

int *ContextIndexIn(const unsigned char *letters, int p, int K, int n, const int *rows, int *r) {
  const int c0 = letters[0];
  // If the current letter is a wildcard, every order gets the none index.
  if (c0 >= K) {
    for (int i = 0; i <= n; ++i) r[i] = K;
    return r;
  }
  r[0] = c0;
  const size_t width = static_cast<size_t>(K) + 1;
  bool none = false;
  // Example with K=4, letters[-1]=2, letters[0]=3, p=1, n=2: r[0]=3, r[1]=10+3=13, r[2]=4 because
  // the second letter back lies before the start. Once a wildcard is met, every higher order also
  // gets K.
  for (int i = 1; i <= n; ++i) {
    if (none || i > p) {
      r[i] = K;
      continue;
    }
    const int c = letters[-i];
    if (c >= K) {
      r[i] = K;
      none = true;
    } else {
      r[i] = rows[static_cast<size_t>(i - 1) * width + static_cast<size_t>(c)] + r[i - 1];
    }
  }
  return r;
}

int *ContextIndex(const unsigned char *letters, int p, int K, int n) {
  // A negative order is treated as 0; result is the cache's shared buffer and is overwritten by
  // the next call.
  if (n < 0) n = 0;
  if (!cache.result || n > cache.order || K != cache.K) BuildContextCache(K, n);
  return ContextIndexIn(letters, p, K, n, cache.rows, cache.result);
}

int *ContextIndex(const char *letters, int p, int K, int n) {
  return ContextIndex(reinterpret_cast<const unsigned char *>(letters), p, K, n);
}

char *ContextString(int index, char *buf, int order, const Alphabet *a) {
  const int K = a->K;
  int64_t scale = 1;  // (K+1)^i for the digit i back
  for (int i = 0; i < order; ++i) scale *= K + 1;
  // Digits are peeled from the highest (oldest) down; for K=4, order 1 and index 13, the digits
  // are 2 then 3.
  for (int j = 0; j <= order; ++j) {
    int digit = static_cast<int>((index / scale) % (K + 1));
    buf[j] = digit == K ? '0' : a->letters[digit];
    scale /= K + 1;
  }
  buf[order + 1] = '\0';
  return buf;
}

std::string ContextString(int index, int order, const Alphabet *a) {
  std::string s(static_cast<size_t>(order) + 1, '\0');
  ContextString(index, s.data(), order, a);
  return s;
}

double *AllocLetterTable(int64_t size) {
  // A size of 0 still allocates one entry.
  const size_t bytes = static_cast<size_t>(size > 0 ? size : 1) * sizeof(double);
  constexpr size_t kHuge = size_t{2} << 20;
  // Below 4 MiB (twice the 2 MiB huge-page size), a plain allocation is used; larger tables are
  // aligned to 2 MiB before huge pages are asked for.
  if (bytes < 2 * kHuge) return AllocArray<double>(bytes / sizeof(double));
  void *p = nullptr;
  if (posix_memalign(&p, kHuge, bytes) != 0 || !p) OutOfMemory();
  PreferHugePages(p, bytes);
  return static_cast<double *>(p);
}

void FillNoneContexts(double *table, int K, int order, double value) {
  const int64_t size = LetterTableSize(K, order);
  if (size <= 0) return;
  // The index's last digit is its lowest: every run of K+1 entries shares the
  // higher digits. Where those hold a none digit the whole run is set; else
  // only the run's last entry (lowest digit K).
  const int64_t run = K + 1;
  // Element 0 is unused; digits 1..order count like an odometer, one step per run.
  std::vector<int> digit(static_cast<size_t>(order) + 1, 0);  // higher digits, lowest first
  int nones = 0;                                              // higher digits equal to K
  // Example with K=2 and order 1: run 0 sets entry 2, run 3 sets entry 5, and run 6, whose higher
  // digit is 2, sets 6, 7 and 8.
  for (int64_t base = 0; base < size; base += run) {
    if (nones > 0)
      std::fill_n(table + base, run, value);
    else
      table[base + K] = value;
    for (size_t d = 1; d < digit.size(); ++d) {  // the next run's higher digits
      // A digit leaving the value K stops counting as none; a digit that wraps past K resets to 0
      // and carries into the next.
      if (digit[d] == K) --nones;
      if (++digit[d] <= K) {
        if (digit[d] == K) ++nones;
        break;
      }
      digit[d] = 0;
    }
  }
}

int CompareInts(const void *a, const void *b) {
  const int x = *static_cast<const int *>(a);
  const int y = *static_cast<const int *>(b);
  // Compares instead of subtracting, so extreme values cannot overflow the result.
  return x < y ? -1 : (x > y ? 1 : 0);
}

int *names2numbers(const Model *m, const char *text, int *count) {
  // The names are cut out of a copy of the caller's text.
  char *copy = StrDup(text ? text : "");
  int nnames = 0;
  size_t len = strlen(copy);
  // Every '#' becomes a terminator; a piece counts only if the character before its end is not
  // itself a terminator, so "a##b#" gives two names.
  for (size_t i = 0; i <= len; ++i) {
    if (copy[i] == '#' || copy[i] == '\0') {
      bool nonempty = i > 0 && copy[i - 1] != '\0';
      copy[i] = '\0';
      if (nonempty) ++nnames;
    }
  }
  const char **names = AllocArray<const char *>(static_cast<size_t>(nnames));
  for (size_t i = 0, k = 0; i < len; ++i)
    if (copy[i] != '\0' && (i == 0 || copy[i - 1] == '\0')) names[k++] = copy + i;

  int *result = AllocArray<int>(static_cast<size_t>(nnames));
  for (int k = 0; k < nnames; ++k) result[k] = -1;
  int stored = 0;
  // Each state matches at most the first equal name, and the begin state never matches. When a
  // name is given twice, the second entry stays -1, so stored falls short. When two states share a
  // name, the first one wins. The loop stops early once every name is found.
  for (int s = 0; s < m->nstates && stored < nnames; ++s) {
    const State *st = m->state[s];
    if (!st || !st->name) continue;
    for (int k = 0; k < nnames; ++k) {
      if (strcmp(st->name, names[k]) != 0) continue;
      if (s != 0 && result[k] < 0) {
        result[k] = s;
        ++stored;
      }
      break;
    }
  }
  free(names);
  free(copy);
  if (stored < nnames) {
    free(result);
    FatalError("names2numbers: Not all states were found");
  }
  *count = nnames;
  return result;
}
