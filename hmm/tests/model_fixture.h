// Small models built directly from records, in the completed form the
// decoders expect (emitting targets first, none entries set, label letters).
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "model.h"
#include "sequence.h"
#include "utils.h"

struct StateSpec {
  std::string name;
  char label = 0;
  int type = 1;  // 1 emitting, 0 null, -1 neither
  int end = 1;
  std::vector<std::pair<int, double>> trans;
  // Order 0: the K letter probabilities (the none entry becomes 1/K).
  // Higher orders: the whole table.
  std::vector<double> letters;
  int order = 0;
};

// State 0 is the first definition (the begin state: give it type 0).
inline Model *BuildModel(const char *alphabet, int K, const std::vector<StateSpec> &specs) {
  const int n = static_cast<int>(specs.size());
  Model *m = NewModel(n);
  m->nstates = n;
  m->alphabet = NewAlphabet(alphabet, K);
  std::string labels;
  for (int i = 0; i < n; ++i) {
    const StateSpec &sp = specs[i];
    State *s = NewState(sp.name.c_str());
    s->label = sp.label;
    s->type = sp.type;
    s->end = sp.end;
    s->order = sp.order;
    // Emitting (and type < 0) targets first, then null targets, each ascending.
    std::vector<std::pair<int, double>> tr = sp.trans;
    std::stable_sort(tr.begin(), tr.end(), [&](const auto &a, const auto &b) {
      const bool na = specs[a.first].type == 0, nb = specs[b.first].type == 0;
      return na != nb ? nb : a.first < b.first;
    });
    s->ntrans = static_cast<int>(tr.size());
    s->nemit = 0;
    if (!tr.empty()) {
      s->target = AllocArray<int>(tr.size());
      s->trans_prob = AllocArray<double>(tr.size());
      for (size_t k = 0; k < tr.size(); ++k) {
        s->target[k] = tr[k].first;
        s->trans_prob[k] = tr[k].second;
        if (specs[tr[k].first].type != 0) s->nemit++;
      }
    }
    if (sp.type > 0) {
      if (sp.order == 0) {
        s->letter_prob = AllocArray<double>(K + 1);
        for (int a = 0; a < K; ++a) s->letter_prob[a] = a < static_cast<int>(sp.letters.size()) ? sp.letters[a] : 0.0;
        s->letter_prob[K] = 1.0 / K;
      } else {
        s->letter_prob = AllocArray<double>(sp.letters.size());
        std::copy(sp.letters.begin(), sp.letters.end(), s->letter_prob);
      }
    }
    m->state[i] = s;
    if (i >= 1 && sp.type == 0) m->nnull++;
    if (i >= 1 && sp.label && labels.find(sp.label) == std::string::npos) labels += sp.label;
    if (sp.order > m->max_order) m->max_order = sp.order;
  }
  m->labels = StrDup(labels.c_str());
  m->alphabet->power = AllocArray<int>(m->max_order + 1);
  int p = K + 1;
  for (int k = 0; k <= m->max_order; ++k, p *= K + 1) m->alphabet->power[k] = p;
  return m;
}

inline void FreeBuiltModel(Model *m) {
  Alphabet *a = m->alphabet;
  FreeModel(m);
  FreeAlphabet(a);
}

// Zeroed count arrays for every state that has probabilities.
inline void GiveCounts(Model *m) {
  const int K = m->alphabet->K;
  for (int i = 0; i < m->nstates; ++i) {
    State *s = m->state[i];
    if (s->ntrans > 0 && !s->trans_count) s->trans_count = CallocArray<double>(s->ntrans);
    if (s->letter_prob && !s->letter_count) s->letter_count = CallocArray<double>(LetterTableSize(K, s->order));
  }
}

// M1: two labelled states, no null states.
inline Model *ModelM1(int end1 = 1, int end2 = 1) {
  return BuildModel("AB", 2,
                    {{"begin", 0, 0, 1, {{1, 0.6}, {2, 0.4}}, {}},
                     {"s1", 'X', 1, end1, {{1, 0.7}, {2, 0.3}}, {0.9, 0.1}},
                     {"s2", 'Y', 1, end2, {{1, 0.2}, {2, 0.8}}, {0.3, 0.7}}});
}

// M2: a null state hanging off the begin state.
inline Model *ModelM2() {
  return BuildModel("AB", 2,
                    {{"begin", 0, 0, 1, {{2, 0.5}, {1, 0.5}}, {}},
                     {"n1", 0, 0, 1, {{2, 1.0}}, {}},
                     {"s1", 'X', 1, 1, {{2, 1.0}}, {0.5, 0.5}}});
}

// M4: one state for X, two for Y, uniform letters, self-loops only.
inline Model *ModelM4() {
  return BuildModel("AB", 2,
                    {{"begin", 0, 0, 1, {{1, 0.4}, {2, 0.3}, {3, 0.3}}, {}},
                     {"s1", 'X', 1, 1, {{1, 1.0}}, {0.5, 0.5}},
                     {"s2", 'Y', 1, 1, {{2, 1.0}}, {0.5, 0.5}},
                     {"s3", 'Y', 1, 1, {{3, 1.0}}, {0.5, 0.5}}});
}

// M5: an exact tie, labels in reverse alphabetical order.
inline Model *ModelM5() {
  return BuildModel("AB", 2,
                    {{"begin", 0, 0, 1, {{1, 0.5}, {2, 0.5}}, {}},
                     {"s1", 'Y', 1, 1, {{1, 1.0}}, {0.5, 0.5}},
                     {"s2", 'X', 1, 1, {{2, 1.0}}, {0.5, 0.5}}});
}

// A record of letters over "AB..." with optional read labels.
inline Sequence *MakeSeq(const char *letters, const char *alphabet, const char *labels = nullptr,
                         const char *id = "s1") {
  Sequence *s = StringToSequence(letters, alphabet);
  s->id = StrDup(id);
  if (labels) s->labels = StrDup(labels);
  return s;
}

// printf into a string.
inline std::string Format(const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}
