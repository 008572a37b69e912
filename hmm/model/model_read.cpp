#include "model_read.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "cost.h"
#include "model_build.h"
#include "utils.h"

namespace {

const char *NameOf(const State *s) { return s && s->name ? s->name : ""; }

// Completes one letter table that a state owns.
void FinishLetters(double *t, int K, int n, int m, int normalize) {
  if (!normalize) {
    FillNoneContexts(t, K, n, InvPowK(K, m + 1));
  } else if (n == 0) {
    FixProbVector(t, K);
    t[K] = 1.0 / K;
  } else {
    // The none entries count as given zeros while the blocks are repaired.
    FillNoneContexts(t, K, n, 0);
    const int64_t block = LetterTableSize(K, m);
    const int64_t size = LetterTableSize(K, n);
    for (int64_t b = 0; b < size; b += block) FixProbVector(t + b, static_cast<int>(block));
    FillNoneContexts(t, K, n, InvPowK(K, m + 1));
  }
}

[[noreturn]] void NullFeedsLower(const Model *m, int i, int t) {
  fprintf(stderr, "Error: State %d (%s) is a null state and feeds into\n", i, NameOf(m->state[i]));
  fprintf(stderr, "Error: a lower null state %d (%s)\n", t, NameOf(m->state[t]));
  FatalError("  -  program dies");
}

}  // namespace

void FixProbVector(double *v, int n) {
  for (int i = 0; i < n; ++i)
    if (v[i] > -1e-20 && v[i] < 1e-20) v[i] = 0;
  double S = 0;
  int G = 0;
  for (int i = 0; i < n; ++i)
    if (v[i] >= 0) {
      S += v[i];
      ++G;
    }
  if (S >= 0.999) {
    for (int i = 0; i < n; ++i) {
      if (v[i] < 0) v[i] = 0;
      if (v[i] > 1e-10) v[i] /= S;
    }
  } else if (G < n) {
    const double fill = (1 - S) / (n - G);
    for (int i = 0; i < n; ++i)
      if (v[i] < 0) v[i] = fill;
  } else {
    for (int i = 0; i < n; ++i)
      if (v[i] > 1e-10) v[i] /= S;
  }
}

void FinishModel(Model *m, int normalize) {
  Alphabet *a = m->alphabet;
  const int K = a->K;

  m->max_order = 0;
  for (int i = 0; i < m->nstates; ++i) {
    State *s = m->state[i];
    if (!s) continue;
    if (s->type < 1) s->order = 0;
    m->max_order = std::max(m->max_order, s->order);
  }

  if (!a->power) {
    a->power = AllocArray<int>(static_cast<size_t>(m->max_order) + 1);
    a->power[0] = K + 1;
    for (int k = 1; k <= m->max_order; ++k) a->power[k] = a->power[k - 1] * (K + 1);
  }

  m->nnull = 0;
  for (int i = 0; i < m->nstates; ++i) {
    State *s = m->state[i];
    if (!s) continue;
    s->nemit = s->ntrans;
    if (s->trans_tie == -1 && s->ntrans > 0 && normalize && s->trans_prob) FixProbVector(s->trans_prob, s->ntrans);
    if (s->letter_tie == -1 && s->type > 0) {
      const int64_t size = StateTableSize(s, K);
      // An emitting state without letter values emits every letter with 1.0
      // until its table is completed.
      if (!s->letter_prob) {
        s->letter_prob = AllocLetterTable(size);
        std::fill_n(s->letter_prob, size, 1.0);
      }
      FinishLetters(s->letter_prob, K, s->order, s->order2, normalize);
    }
    if (s->type == 0) {
      if (i >= 1) ++m->nnull;
      if (s->letter_prob) {
        fprintf(stderr, "State %d (%s) is specified as NULL state, but\n", i, NameOf(s));
        FatalError("it points to a prob array for letters");
      }
    }
  }

  std::vector<int> ntrans(static_cast<size_t>(m->nstates));
  for (int i = 0; i < m->nstates; ++i) ntrans[static_cast<size_t>(i)] = m->state[i] ? m->state[i]->ntrans : 0;
  ResolveTies(m);
  for (int i = 0; i < m->nstates; ++i) {
    State *s = m->state[i];
    if (!s) continue;
    if (s->ntrans != ntrans[static_cast<size_t>(i)]) s->nemit = s->ntrans;
    // An emitting state whose letters are tied to a state that emits nothing
    // would have no letter table to decode with.
    if (s->letter_tie > 0 && s->type > 0 && !s->letter_prob)
      FatalErrorFormat("State %s: letters tied to %s, which has none", NameOf(s), NameOf(m->state[s->letter_tie]));
  }

  std::string labels;
  for (int i = 1; i < m->nstates; ++i) {
    const State *s = m->state[i];
    if (s && s->label && labels.find(s->label) == std::string::npos) labels += s->label;
  }
  free(m->labels);
  m->labels = StrDup(labels.c_str());
}

void CheckNullStates(Model *m) {
  const int count = m->nstates;
  // Null here: type 0, which the begin state always has. A state of type
  // below 0 is not null: it only receives from the previous column.
  auto is_null = [m](int j) { return j == 0 || (m->state[j] && m->state[j]->type == 0); };

  // For every state that owns its transitions: the old position of each
  // transition in the sorted order, for the states tied to it.
  std::vector<std::vector<int>> order(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    State *s = m->state[i];
    if (!s || s->trans_tie != -1) continue;
    const int n = s->ntrans;
    std::vector<std::pair<int, int>> keys(static_cast<size_t>(n));  // (key, old position)
    int nnull = 0;
    for (int j = 0; j < n; ++j) {
      const int t = s->target[j];
      if (t <= i && is_null(i) && is_null(t)) NullFeedsLower(m, i, t);
      const bool null = is_null(t);
      nnull += null;
      keys[static_cast<size_t>(j)] = {t + (null ? count : 0), j};
    }
    std::stable_sort(keys.begin(), keys.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    std::vector<int> &pos = order[static_cast<size_t>(i)];
    pos.resize(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) pos[static_cast<size_t>(k)] = keys[static_cast<size_t>(k)].second;
    auto permute = [&pos, n](auto *arr) {
      if (!arr) return;
      std::vector<std::remove_pointer_t<decltype(arr)>> old(arr, arr + n);
      for (int k = 0; k < n; ++k) arr[k] = old[static_cast<size_t>(pos[static_cast<size_t>(k)])];
    };
    permute(s->trans_prob);
    permute(s->trans_prior);
    permute(s->target);
    s->nemit = n - nnull;
  }

  // A tied state shares its root's probabilities, now in the root's sorted
  // order: its targets follow the same order, and must be null exactly where
  // the root's are.
  for (int i = 0; i < count; ++i) {
    State *s = m->state[i];
    if (!s || s->trans_tie < 0) continue;
    const State *r = m->state[s->trans_tie];
    const int n = s->ntrans;
    for (int j = 0; j < n; ++j) {
      const int t = s->target[j];
      if (t <= i && is_null(i) && is_null(t)) NullFeedsLower(m, i, t);
    }
    const std::vector<int> &pos = order[static_cast<size_t>(s->trans_tie)];
    if (n != r->ntrans || pos.size() != static_cast<size_t>(n))
      FatalErrorFormat("State %s: tied to %s with another number of transitions", NameOf(s), NameOf(r));
    std::vector<int> old(s->target, s->target + n);
    for (int k = 0; k < n; ++k) {
      s->target[k] = old[static_cast<size_t>(pos[static_cast<size_t>(k)])];
      if (is_null(s->target[k]) != is_null(r->target[k]))
        FatalErrorFormat("State %s: tied transitions do not match the null and emitting targets of %s", NameOf(s),
                         NameOf(r));
    }
    s->nemit = r->nemit;
  }
}

Model *ReadModel(const char *filename, int normalize) { return ReadModelAlph(filename, normalize, nullptr); }

Model *ReadModelAlph(const char *filename, int normalize, const Alphabet *alphabet) {
  Model *m = ParseModelFile(filename, alphabet);
  FinishModel(m, normalize);
  if (m->nnull > 0) CheckNullStates(m);
  return m;
}
