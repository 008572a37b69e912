// Small models built directly from records, in the completed form that
// reading and completing a model file gives (emitting targets before null
// targets, none entries of letter tables set, label letters, power table), for
// tests that must not depend on the model-file reader. One builder,
// fixture::BuildModel, under three ways of writing a model:
//   fixture      named states, StateSpec{name, label, type, end, trans, letters, order}
//   decode_test  numbered states, StateSpec{type, label, end, trans, letters, order},
//                owned by TestModel; random models for checking fast passes
//   handmade     order-0 models from target and probability lists (StateDef)
// Models read from text are in model_files.h.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model.h"
#include "sequence.h"
#include "utils.h"

namespace fixture {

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

// State 0 is the first definition (the begin state: give it type 0). Targets
// are put in the completed order: emitting ones first, then null ones, each
// ascending; nemit counts the emitting ones. Order-0 tables get 1/K for the
// none entry; the alphabet (new, freed with FreeBuiltModel) has its power table.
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

// Frees a model and its alphabet.
inline void FreeBuiltModel(Model *m) {
  Alphabet *a = m->alphabet;
  FreeModel(m);
  FreeAlphabet(a);
}

// Owns a model and its alphabet.
struct OwnedModel {
  Model *m = nullptr;
  OwnedModel() = default;
  explicit OwnedModel(Model *model) : m(model) {}
  OwnedModel(const OwnedModel &) = delete;
  OwnedModel &operator=(const OwnedModel &) = delete;
  ~OwnedModel() {
    if (m) FreeBuiltModel(m);
  }
  Model *operator->() const { return m; }
  operator Model *() const { return m; }
};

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

}  // namespace fixture

namespace handmade {

// New arrays holding the values (at least one element), owned by the state they go into.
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

using fixture::OwnedModel;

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
  std::vector<fixture::StateSpec> specs(states.size() + 1);
  specs[0].name = "begin";
  specs[0].type = 0;
  specs[0].end = 0;
  for (size_t j = 0; j < begin_targets.size(); ++j) specs[0].trans.push_back({begin_targets[j], begin_probs[j]});
  for (size_t i = 0; i < states.size(); ++i) {
    const StateDef &sd = states[i];
    fixture::StateSpec &sp = specs[i + 1];
    sp.name = sd.name;
    sp.label = sd.label;
    sp.end = sd.end;
    for (size_t j = 0; j < sd.targets.size(); ++j) sp.trans.push_back({sd.targets[j], sd.probs[j]});
    sp.letters = sd.letters;
  }
  om.m = fixture::BuildModel(alphabet, K > 0 ? K : static_cast<int>(std::string(alphabet).size()), specs);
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
inline void ZeroAllCounts(Model *m) { fixture::GiveCounts(m); }

}  // namespace handmade

namespace decode_test {

struct StateSpec {
  int type = 1;  // 1 emitting, 0 null, < 0 neither
  char label = 0;
  int end = 1;
  std::vector<std::pair<int, double>> trans;  // target, probability
  std::vector<double> letters;                // order 0: K values; order 1: (K+1)^2 table
  int order = 0;
};

// Owns a model built from the specs by fixture::BuildModel: state i is named
// "s<i>"; state 0 is the begin state (type 0, no label, not an end state).
// The first `letters` characters of alphabet are letters, the rest wildcards
// (letters < 0: every character is a letter).
class TestModel {
 public:
  TestModel(const char *alphabet, const std::vector<StateSpec> &specs, int letters = -1) {
    const int K = letters >= 0 ? letters : static_cast<int>(std::strlen(alphabet));
    std::vector<fixture::StateSpec> core(specs.size());
    for (size_t i = 0; i < specs.size(); ++i) {
      const StateSpec &sp = specs[i];
      fixture::StateSpec &c = core[i];
      char name[24];
      snprintf(name, sizeof name, "s%zu", i);
      c.name = name;
      c.type = i == 0 ? 0 : sp.type;
      c.label = i == 0 ? 0 : sp.label;
      c.end = i == 0 ? 0 : sp.end;
      c.trans = sp.trans;
      c.letters = sp.letters;
      c.order = sp.order;
    }
    m_.m = fixture::BuildModel(alphabet, K, core);
  }
  TestModel(const TestModel &) = delete;
  TestModel &operator=(const TestModel &) = delete;

  Model *get() { return m_.m; }
  operator Model *() { return m_.m; }

 private:
  fixture::OwnedModel m_;
};

// A sequence record of the letters (and read labels, when given).
class TestSeq {
 public:
  TestSeq(const char *letters, const char *alphabet, const char *labels = nullptr)
      : s_(fixture::MakeSeq(letters, alphabet, labels)) {}
  ~TestSeq() { FreeSequence(s_); }
  TestSeq(const TestSeq &) = delete;
  TestSeq &operator=(const TestSeq &) = delete;
  Sequence *get() { return s_; }
  operator Sequence *() { return s_; }

 private:
  Sequence *s_;
};

// The fixtures: two labelled states (M1), a null state off begin (M2), no
// end state (M3), one state for X and two for Y (M4), an exact tie (M5), s2
// not an end state (M6), a null state between two emitting states (M7).
inline std::vector<StateSpec> M1Specs(int end1 = 1, int end2 = 1) {
  return {
      {0, 0, 0, {{1, 0.6}, {2, 0.4}}, {}, 0},
      {1, 'X', end1, {{1, 0.7}, {2, 0.3}}, {0.9, 0.1}, 0},
      {1, 'Y', end2, {{1, 0.2}, {2, 0.8}}, {0.3, 0.7}, 0},
  };
}
inline std::vector<StateSpec> M2Specs() {
  return {
      {0, 0, 0, {{2, 0.5}, {1, 0.5}}, {}, 0},
      {0, 0, 1, {{2, 1.0}}, {}, 0},
      {1, 'X', 1, {{2, 1.0}}, {0.5, 0.5}, 0},
  };
}
inline std::vector<StateSpec> M4Specs() {
  return {
      {0, 0, 0, {{1, 0.4}, {2, 0.3}, {3, 0.3}}, {}, 0},
      {1, 'X', 1, {{1, 1.0}}, {0.5, 0.5}, 0},
      {1, 'Y', 1, {{2, 1.0}}, {0.5, 0.5}, 0},
      {1, 'Y', 1, {{3, 1.0}}, {0.5, 0.5}, 0},
  };
}
inline std::vector<StateSpec> M5Specs() {
  return {
      {0, 0, 0, {{1, 0.5}, {2, 0.5}}, {}, 0},
      {1, 'Y', 1, {{1, 1.0}}, {0.5, 0.5}, 0},
      {1, 'X', 1, {{2, 1.0}}, {0.5, 0.5}, 0},
  };
}
inline std::vector<StateSpec> M7Specs() {
  return {
      {0, 0, 0, {{1, 1.0}}, {}, 0},
      {1, 'X', 1, {{2, 1.0}}, {1.0, 0.0}, 0},
      {0, 0, 1, {{3, 1.0}}, {}, 0},
      {1, 'Y', 1, {{3, 1.0}}, {0.0, 1.0}, 0},
  };
}

// A random model over "AB": n states after begin, some null, random labels
// from "XY" (or none), random end flags and transitions. Null states lead only
// to higher-numbered null states. Probabilities are normalised per state.
struct RandomSpec {
  int states = 3;
  bool nulls = false;
  bool order1 = false;
  bool unlabelled = false;
  bool sparse = true;  // drop some transitions
};

// The specs of one random model drawn from rng.
inline std::vector<StateSpec> RandomSpecs(std::mt19937 &rng, const RandomSpec &r) {
  std::uniform_real_distribution<double> u(0.05, 1.0);
  std::uniform_int_distribution<int> coin(0, 3);
  const int n = r.states + 1;
  std::vector<StateSpec> specs(n);
  for (int i = 1; i < n; ++i) {
    StateSpec &s = specs[i];
    s.type = (r.nulls && i > 1 && coin(rng) == 0) ? 0 : 1;
    s.label = r.unlabelled && coin(rng) == 0 ? 0 : (coin(rng) < 2 ? 'X' : 'Y');
    s.end = coin(rng) != 0;
    s.order = r.order1 && s.type == 1 && coin(rng) < 2 ? 1 : 0;
  }
  for (int i = 0; i < n; ++i) {
    StateSpec &s = specs[i];
    for (int j = 1; j < n; ++j) {
      if (specs[j].type == 0 && (specs[i].type == 0 || i == 0) && j <= i) continue;
      if (specs[j].type == 0 && i == 0 && !r.nulls) continue;
      if (r.sparse && coin(rng) == 0) continue;
      s.trans.push_back({j, u(rng)});
    }
    if (s.trans.empty()) {
      // Keep at least one way on: to an emitting state.
      for (int j = 1; j < n; ++j)
        if (specs[j].type == 1) {
          s.trans.push_back({j, 1.0});
          break;
        }
    }
    double sum = 0;
    for (auto &t : s.trans) sum += t.second;
    for (auto &t : s.trans) t.second /= sum;
    if (s.type == 1 && i > 0) {
      if (s.order == 0) {
        double a = u(rng), b = u(rng);
        s.letters = {a / (a + b), b / (a + b)};
      } else {
        // (K+1)^2 entries: previous letter a (digit 1), current b (digit 0).
        s.letters.assign(9, 0.5);
        for (int prev = 0; prev < 3; ++prev) {
          double a = u(rng), b = u(rng);
          s.letters[prev * 3 + 0] = a / (a + b);
          s.letters[prev * 3 + 1] = b / (a + b);
          s.letters[prev * 3 + 2] = 0.5;  // current letter none
        }
        for (int cur = 0; cur < 3; ++cur) s.letters[2 * 3 + cur] = 0.5;
      }
    }
  }
  return specs;
}

// len random letters of "AB".
inline std::string RandomLetters(std::mt19937 &rng, int len) {
  std::string s;
  for (int i = 0; i < len; ++i) s += "AB"[rng() % 2];
  return s;
}

}  // namespace decode_test
