// Small models built in code, in the form a model file gives after reading
// and completion, for tests that must not depend on the model-file reader.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "model.h"
#include "utils.h"

namespace handmade {

inline double *Reals(std::initializer_list<double> v) {
  double *a = AllocArray<double>(v.size() ? v.size() : 1);
  int i = 0;
  for (double x : v) a[i++] = x;
  return a;
}

inline int *Ints(std::initializer_list<int> v) {
  int *a = AllocArray<int>(v.size() ? v.size() : 1);
  int i = 0;
  for (int x : v) a[i++] = x;
  return a;
}

// Owns a model and its alphabet.
struct OwnedModel {
  Model *m = nullptr;
  OwnedModel() = default;
  OwnedModel(const OwnedModel &) = delete;
  OwnedModel &operator=(const OwnedModel &) = delete;
  ~OwnedModel() {
    if (!m) return;
    Alphabet *a = m->alphabet;
    FreeModel(m);
    FreeAlphabet(a);
  }
  Model *operator->() const { return m; }
  operator Model *() const { return m; }
};

// An order-0 model over the given letters. begin leads to the emitting states
// with begin_probs; each emitting state has its label, transitions (targets and
// probabilities), end flag and K letter values (the none entry gets 1/K).
struct StateDef {
  std::string name;
  char label;
  int end;
  std::vector<int> targets;
  std::vector<double> probs;
  std::vector<double> letters;
};

// The first K characters of alphabet are letters, the rest wildcards (K 0: all letters).
inline void Build(OwnedModel &om, const char *alphabet, const std::vector<int> &begin_targets,
                  const std::vector<double> &begin_probs, const std::vector<StateDef> &states, int K = 0) {
  Alphabet *a = NewAlphabet(alphabet, K > 0 ? K : static_cast<int>(std::string(alphabet).size()));
  a->power = AllocArray<int>(1);
  a->power[0] = a->K + 1;
  Model *m = NewModel(static_cast<int>(states.size()) + 1);
  m->alphabet = a;
  State *b = NewState("begin");
  b->type = 0;
  b->end = 0;
  b->ntrans = b->nemit = static_cast<int>(begin_targets.size());
  b->target = AllocArray<int>(begin_targets.size());
  b->trans_prob = AllocArray<double>(begin_targets.size());
  for (size_t j = 0; j < begin_targets.size(); ++j) {
    b->target[j] = begin_targets[j];
    b->trans_prob[j] = begin_probs[j];
  }
  m->state[0] = b;
  std::string labels;
  for (size_t i = 0; i < states.size(); ++i) {
    const StateDef &sp = states[i];
    State *s = NewState(sp.name.c_str());
    s->label = sp.label;
    s->end = sp.end;
    s->ntrans = s->nemit = static_cast<int>(sp.targets.size());
    s->target = AllocArray<int>(sp.targets.size() + 1);
    s->trans_prob = AllocArray<double>(sp.targets.size() + 1);
    for (size_t j = 0; j < sp.targets.size(); ++j) {
      s->target[j] = sp.targets[j];
      s->trans_prob[j] = sp.probs[j];
    }
    s->letter_prob = AllocArray<double>(static_cast<size_t>(a->K) + 1);
    for (int c = 0; c < a->K; ++c) s->letter_prob[c] = sp.letters[static_cast<size_t>(c)];
    s->letter_prob[a->K] = 1.0 / a->K;
    m->state[i + 1] = s;
    if (sp.label && labels.find(sp.label) == std::string::npos) labels += sp.label;
  }
  m->nstates = static_cast<int>(states.size()) + 1;
  m->labels = StrDup(labels.c_str());
  om.m = m;
}

// header { alphabet AB; }  begin { trans s1:0.6 s2:0.4; }
// s1 { label X; trans s1:0.7 s2:0.3; letter A:0.9 B:0.1; }
// s2 { label Y; trans s1:0.2 s2:0.8; letter A:0.3 B:0.7; }
inline void M1(OwnedModel &om, int end1 = 1, int end2 = 1) {
  Build(om, "AB", {1, 2}, {0.6, 0.4},
        {{"s1", 'X', end1, {1, 2}, {0.7, 0.3}, {0.9, 0.1}}, {"s2", 'Y', end2, {1, 2}, {0.2, 0.8}, {0.3, 0.7}}});
}

// M1 with wildcard x and a third, unlabelled state u that every state can enter:
// begin { trans s1:0.5 s2:0.3 u:0.2; }
// s1 { label X; trans s1:0.6 s2:0.2 u:0.2; letter A:0.9 B:0.1; }
// s2 { label Y; trans s1:0.2 s2:0.7 u:0.1; letter A:0.3 B:0.7; }
// u  { trans s1:0.3 s2:0.3 u:0.4; letter A:0.5 B:0.5; end 0 in u when asked }
inline void M1u(OwnedModel &om, int end_u = 1) {
  Build(om, "ABx", {1, 2, 3}, {0.5, 0.3, 0.2},
        {{"s1", 'X', 1, {1, 2, 3}, {0.6, 0.2, 0.2}, {0.9, 0.1}},
         {"s2", 'Y', 1, {1, 2, 3}, {0.2, 0.7, 0.1}, {0.3, 0.7}},
         {"u", 0, end_u, {1, 2, 3}, {0.3, 0.3, 0.4}, {0.5, 0.5}}},
        2);
}

// Count arrays of zeros for every state, as ZeroCounts leaves them.
inline void ZeroAllCounts(Model *m) {
  const int K = m->alphabet->K;
  for (int i = 0; i < m->nstates; ++i) {
    State *s = m->state[i];
    if (s->ntrans > 0 && !s->trans_count) s->trans_count = CallocArray<double>(static_cast<size_t>(s->ntrans));
    if (s->letter_prob && !s->letter_count)
      s->letter_count = CallocArray<double>(static_cast<size_t>(LetterTableSize(K, s->order)));
  }
}

}  // namespace handmade
