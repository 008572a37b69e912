// Small decoding models built in memory, in the completed form a model file
// gives: emitting targets before null targets (each group ascending) when the
// model has null states, none entries of letter tables filled, label letters set.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model.h"
#include "sequence.h"
#include "utils.h"

namespace decode_test {

struct StateSpec {
  int type = 1;      // 1 emitting, 0 null, < 0 neither
  char label = 0;
  int end = 1;
  std::vector<std::pair<int, double>> trans;  // target, probability
  std::vector<double> letters;  // order 0: K values; order 1: (K+1)^2 table
  int order = 0;
};

// Owns a model and its alphabet.
class TestModel {
 public:
  // The first K letters of alphabet are letters, the rest wildcards (K < 0:
  // every character is a letter).
  TestModel(const char *alphabet, const std::vector<StateSpec> &specs, int letters = -1) {
    const int K = letters >= 0 ? letters : static_cast<int>(std::strlen(alphabet));
    alpha_ = NewAlphabet(alphabet, K);
    const int n = static_cast<int>(specs.size());
    m_ = NewModel(n);
    m_->alphabet = alpha_;
    m_->nstates = n;
    int max_order = 0, nnull = 0;
    for (int i = 0; i < n; ++i) {
      max_order = std::max(max_order, specs[i].order);
      if (i > 0 && specs[i].type == 0) ++nnull;
    }
    m_->max_order = max_order;
    m_->nnull = nnull;
    alpha_->power = AllocArray<int>(static_cast<size_t>(max_order) + 1);
    for (int k = 0, p = K + 1; k <= max_order; ++k, p *= K + 1) alpha_->power[k] = p;

    std::string labels;
    for (int i = 0; i < n; ++i) {
      const StateSpec &sp = specs[i];
      char name[16];
      snprintf(name, sizeof name, "s%d", i);
      State *s = NewState(name);
      m_->state[i] = s;
      s->type = i == 0 ? 0 : sp.type;
      s->label = i == 0 ? 0 : sp.label;
      s->end = i == 0 ? 0 : sp.end;
      s->order = sp.order;
      if (i > 0 && s->label && labels.find(s->label) == std::string::npos) labels += s->label;
      // Emitting targets first, then null targets, when the model has null states.
      std::vector<std::pair<int, double>> tr = sp.trans;
      if (nnull > 0)
        std::stable_sort(tr.begin(), tr.end(), [&](const auto &a, const auto &b) {
          const int ka = a.first + (specs[a.first].type == 0 || a.first == 0 ? n : 0);
          const int kb = b.first + (specs[b.first].type == 0 || b.first == 0 ? n : 0);
          return ka < kb;
        });
      s->ntrans = static_cast<int>(tr.size());
      s->nemit = s->ntrans;
      if (s->ntrans > 0) {
        s->target = AllocArray<int>(tr.size());
        s->trans_prob = AllocArray<double>(tr.size());
        for (size_t k = 0; k < tr.size(); ++k) {
          s->target[k] = tr[k].first;
          s->trans_prob[k] = tr[k].second;
        }
        if (nnull > 0) {
          int ne = 0;
          while (ne < s->ntrans && !(specs[tr[ne].first].type == 0 || tr[ne].first == 0)) ++ne;
          s->nemit = ne;
        }
      }
      if (s->type > 0) {
        const size_t size = sp.order == 0 ? static_cast<size_t>(K) + 1 : static_cast<size_t>((K + 1) * (K + 1));
        s->letter_prob = AllocArray<double>(size);
        if (sp.order == 0) {
          for (int a = 0; a < K; ++a) s->letter_prob[a] = sp.letters.at(a);
          s->letter_prob[K] = 1.0 / K;
        } else {
          for (size_t a = 0; a < size; ++a) s->letter_prob[a] = sp.letters.at(a);
        }
      }
    }
    m_->labels = StrDup(labels.c_str());
  }
  ~TestModel() {
    FreeModel(m_);
    FreeAlphabet(alpha_);
  }
  TestModel(const TestModel &) = delete;
  TestModel &operator=(const TestModel &) = delete;

  Model *get() { return m_; }
  operator Model *() { return m_; }

 private:
  Alphabet *alpha_ = nullptr;
  Model *m_ = nullptr;
};

// A sequence record of the letters (and read labels, when given).
class TestSeq {
 public:
  TestSeq(const char *letters, const char *alphabet, const char *labels = nullptr) {
    s_ = StringToSequence(letters, alphabet);
    s_->id = StrDup("s1");
    if (labels) s_->labels = StrDup(labels);
  }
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

inline std::string RandomLetters(std::mt19937 &rng, int len) {
  std::string s;
  for (int i = 0; i < len; ++i) s += "AB"[rng() % 2];
  return s;
}

}  // namespace decode_test
