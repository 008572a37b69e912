// Parameter estimation support.
//
// Random numbers come from the C library's random() in its default, unseeded
// state (one draw per entry, states in number order), so runs repeat exactly.
#include "estimate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include "model_logprobs.h"
#include "model_read.h"
#include "utils.h"

namespace {

// random() gives 0 to 2^31-1, so scaling by 2^-31 yields values in [0, 1), never 1.
double Uniform() { return static_cast<double>(::random()) * (1.0 / 2147483648.0); }

int AlphabetK(const Model *m) { return m->alphabet ? m->alphabet->K : 0; }

// Entries of a letter table that estimation works on: the K letters at order
// 0, the whole table above.
int LetterEntries(const State *s, int K) { return s->order == 0 ? K : StateTableSize(s, K); }

// A state owns its transitions when it is untied (-1) and has at least one. It owns its letters
// when it is untied and has a probability table.
bool OwnsTransitions(const State *s) { return s->trans_tie == -1 && s->ntrans >= 1; }
bool OwnsLetters(const State *s) { return s->letter_tie == -1 && s->letter_prob; }

// Counts to init: scale (or zero), mode-1 priors, then noise along r.
void InitVector(double *count, int size, int entries, int mode, const double *prior, double b, const double *r,
                double c) {
  // Scaling covers the whole table but priors and noise only the first entries. With c = 0.5 a
  // count of 4 becomes 2; any c <= 0 zeroes the count. Noise with b = 0.1, r = 0.3 and a draw of
  // 0.5 adds 0.015.
  for (int j = 0; j < size; ++j) count[j] = c > 0 ? count[j] * c : 0.0;
  if (mode == 1 && prior)
    for (int j = 0; j < entries; ++j) count[j] += prior[j];
  if (b > 0)
    for (int j = 0; j < entries; ++j) {
      // One draw is taken per entry in order, so a change in the number of entries shifts every
      // later draw.
      const double u = Uniform();
      count[j] += r ? u * b * r[j] : u * b;
    }
}

// One count-driven step on a vector of probabilities p with counts.
void UpdateVector(double *p, const double *count, int n, int t, double a, double b) {
  // lo and hi are the least and greatest count/p over the nonzero probabilities. g is lo capped at
  // 0 and f is hi floored at 0; both stay 0 when every p is 0.
  double g = 0.0, f = 0.0;
  bool any = false;
  double lo = 0.0, hi = 0.0;
  for (int j = 0; j < n; ++j) {
    if (p[j] == 0) continue;
    const double r = count[j] / p[j];
    if (!any || r < lo) lo = r;
    if (!any || r > hi) hi = r;
    any = true;
  }
  if (any) {
    g = lo > 0 ? 0.0 : lo;
    f = hi < 0 ? 0.0 : hi;
  }
  double h;
  // Counts {2, -1} over p {0.5, 0.5} give ratios 4 and -2, so g = -2 and f = 4. With a = 1, type 1
  // gives h = 3, type 2 gives 3 x 6 = 18, and other types give 1 - (a + g) = 2 because a + g is
  // -1.
  if (t == 1)
    h = a - g;
  else if (t == 2)
    h = (a - g) * std::fabs(f - g);
  else
    h = a + g > 0 ? a : 1 - (a + g);
  for (int j = 0; j < n; ++j) {
    if (p[j] == 0) continue;
    // Zero probabilities stay zero. With h = 3, p = 0.5 and count -1 the new value is 0.5. A b > 0
    // keeps a share b of the old value.
    p[j] = b > 0 ? b * p[j] + (1 - b) * (p[j] * h + count[j]) : p[j] * h + count[j];
  }
}

void ExpVector(double *p, const double *count, int n, double rate, double c) {
  bool all_zero = true;
  for (int j = 0; j < n; ++j)
    if (count[j] != 0) all_zero = false;
  // When every count is 0 the vector is left exactly as it was.
  if (all_zero) return;
  for (int j = 0; j < n; ++j) {
    if (!(p[j] > 0)) continue;
    // With c > 0 this is p^(1-c) e^(rate x count): p = 0.25 and c = 0.5 give 0.5 e^(rate x count).
    // Entries that are not positive, NaN included, are skipped.
    p[j] = c > 0 ? std::exp(rate * count[j] + (1 - c) * std::log(p[j])) : p[j] * std::exp(rate * count[j]);
  }
}

// Dirichlet log density terms of one vector.
double DirichletTerm(const double *alpha, const double *p, int n) {
  // The sum is ln Gamma(sum alpha) + sum((alpha - 1) ln p - ln Gamma(alpha)). Alphas {1, 1} give
  // ln Gamma(2) - 2 ln Gamma(1) = 0.
  double sum_alpha = 0.0, rest = 0.0;
  for (int j = 0; j < n; ++j) {
    sum_alpha += alpha[j];
    // (alpha - 1) ln p is 0 for alpha = 1, also where p is 0.
    const double lp = alpha[j] == 1.0 ? 0.0 : (alpha[j] - 1) * std::log(p[j]);
    rest += lp - std::lgamma(alpha[j]);
  }
  return std::lgamma(sum_alpha) + rest;
}

double *CopyOf(const double *src, int n) {
  // Null comes back for a null source or a size below 1, so a normalised prior can end up null.
  if (!src || n < 1) return nullptr;
  return static_cast<double *>(MemDup(src, static_cast<size_t>(n) * sizeof(double)));
}

// Adds the noise of AddNoise to one vector; returns whether a value changed.
bool NoiseVector(double *p, int n, const double *nprior, double x) {
  bool changed = false;
  for (int j = 0; j < n; ++j) {
    const double u = Uniform();
    const double old = p[j];
    // Without a normalised prior the noise is scaled by the value itself, so a probability of 0
    // stays 0.
    p[j] += u * x * (nprior ? nprior[j] : p[j]);
    if (p[j] != old) changed = true;
  }
  return changed;
}

// The comparison is bitwise: 0.0 and -0.0 differ, while a NaN matches itself.
bool SameValues(const double *a, const double *b, size_t n) { return std::memcmp(a, b, n * sizeof(double)) == 0; }

// Runs on_trans on every state whose own transitions may learn (asked for, not
// fixed, counts and probabilities present) and on_letters on every state whose
// own letters may; the -log tables are out of date afterwards.
template <typename OnTrans, typename OnLetters>
void EachLearningState(Model *model, int letters, int transitions, OnTrans on_trans, OnLetters on_letters) {
  for (int i = 0; i < model->nstates; ++i) {
    State *s = model->state[i];
    if (!s) continue;
    if (transitions && OwnsTransitions(s) && !s->trans_fix && s->trans_count && s->trans_prob) on_trans(s);
    if (letters && OwnsLetters(s) && !s->letter_fix && s->letter_count) on_letters(s);
  }
  // The mark is cleared even when no state qualified.
  model->log_mark = 0;
}

}  // namespace

void InitCounts(Model *model, int mode, double b, double c) {
  const int K = AlphabetK(model);
  for (int i = 0; i < model->nstates; ++i) {
    State *s = model->state[i];
    if (!s) continue;
    if (OwnsLetters(s)) {
      const int size = StateTableSize(s, K);
      // New count arrays start zeroed. Slave states below get zeroed arrays of their own and
      // receive no init.
      if (!s->letter_count) s->letter_count = CallocArray<double>(size);
      InitVector(s->letter_count, size, LetterEntries(s, K), mode, s->letter_prior, b,
                 s->letter_nprior ? s->letter_nprior : s->letter_prob, c);
    } else if (s->letter_slave && !s->letter_count && s->letter_prob) {
      s->letter_count = CallocArray<double>(StateTableSize(s, K));
    }
    if (OwnsTransitions(s)) {
      if (!s->trans_count) s->trans_count = CallocArray<double>(s->ntrans);
      InitVector(s->trans_count, s->ntrans, s->ntrans, mode, s->trans_prior, b,
                 s->trans_nprior ? s->trans_nprior : s->trans_prob, c);
    } else if (s->ntrans >= 1 && s->trans_slave && !s->trans_count) {
      s->trans_count = CallocArray<double>(s->ntrans);
    }
  }
  ResolveTies(model);
}

// A scale of -10 (any value <= 0) makes InitVector zero every count before priors and noise are
// added.
void ZeroCounts(Model *model, int mode, double b) { InitCounts(model, mode, b, -10); }

void NegateCounts(Model *model) { ScaleCounts(model, -1.0); }

void ScaleCounts(Model *model, double f) {
  const int K = AlphabetK(model);
  for (int i = 0; i < model->nstates; ++i) {
    State *s = model->state[i];
    if (!s) continue;
    if (s->trans_tie == -1 && s->trans_count)
      for (int k = 0; k < s->ntrans; ++k) s->trans_count[k] = f == -1.0 ? -s->trans_count[k] : s->trans_count[k] * f;
    if (OwnsLetters(s) && s->letter_count) {
      const int n = LetterEntries(s, K);
      for (int j = 0; j < n; ++j)
        if (s->letter_prob[j] != 0) s->letter_count[j] = f == -1.0 ? -s->letter_count[j] : s->letter_count[j] * f;
    }
  }
}

void CountsToProbs(Model *model, int letters, int transitions) {
  const int K = AlphabetK(model);
  EachLearningState(
      model, letters, transitions,
      [](State *s) {
        double S = 0.0;
        for (int k = 0; k < s->ntrans; ++k) S += s->trans_count[k];
        // A count sum that is not positive gives all-zero probabilities. Counts {3, 1} give {0.75,
        // 0.25}.
        for (int k = 0; k < s->ntrans; ++k) s->trans_prob[k] = S > 0 ? s->trans_count[k] / S : 0.0;
      },
      [&](State *s) {
        const int n = LetterEntries(s, K);
        for (int j = 0; j < n; ++j) s->letter_prob[j] = s->letter_count[j];
        NormalizeLetters(s->letter_prob, s->order, s->order2, model->alphabet);
      });
}

void UpdateParams(Model *model, int t, int letters, int transitions, double a, double b) {
  const int K = AlphabetK(model);
  EachLearningState(
      model, letters, transitions,
      [&](State *s) {
        UpdateVector(s->trans_prob, s->trans_count, s->ntrans, t, a, b);
        NormalizeVector(s->trans_prob, s->ntrans);
      },
      [&](State *s) {
        FillNoneContexts(s->letter_count, K, s->order, 0.0);
        UpdateVector(s->letter_prob, s->letter_count, LetterEntries(s, K), t, a, b);
        NormalizeLetters(s->letter_prob, s->order, s->order2, model->alphabet);
      });
}

void ExpUpdate(Model *model, int letters, int transitions, double a, double b, double c) {
  const int K = AlphabetK(model);
  EachLearningState(
      model, letters, transitions, [&](State *s) { ExpVector(s->trans_prob, s->trans_count, s->ntrans, a, c); },
      [&](State *s) {
        FillNoneContexts(s->letter_count, K, s->order, 0.0);
        ExpVector(s->letter_prob, s->letter_count, LetterEntries(s, K), b, c);
      });
}

void NormalizePriors(Model *model) {
  const int K = AlphabetK(model);
  for (int i = 0; i < model->nstates; ++i) {
    State *s = model->state[i];
    if (!s) continue;
    if (s->trans_tie == -1) {
      // The old normalised prior is freed first, so repeated calls replace it. Only a copy taken
      // from the priors is normalised.
      free(s->trans_nprior);
      s->trans_nprior = CopyOf(s->trans_prior ? s->trans_prior : s->trans_prob, s->ntrans);
      if (s->trans_prior && s->trans_nprior) NormalizeVector(s->trans_nprior, s->ntrans);
    }
    if (OwnsLetters(s)) {
      free(s->letter_nprior);
      s->letter_nprior = CopyOf(s->letter_prior ? s->letter_prior : s->letter_prob, StateTableSize(s, K));
      if (s->letter_prior) NormalizeLetters(s->letter_nprior, s->order, s->order2, model->alphabet);
    }
  }
  ResolveTies(model);
}

void PriorsFromProbs(Model *model, double a, double b) {
  const int K = AlphabetK(model);
  for (int i = 0; i < model->nstates; ++i) {
    State *s = model->state[i];
    if (!s) continue;
    if (a != 0 && s->trans_prob && s->ntrans >= 1) {
      // A positive factor fills only missing priors, while a negative one overwrites every prior
      // with its size. This is done for each state with probabilities, tied or not: a = -2 over
      // {0.75, 0.25} gives {1.5, 0.5}.
      if (a < 0 || !s->trans_prior) {
        const double f = a < 0 ? -a : a;
        if (!s->trans_prior) s->trans_prior = CallocArray<double>(s->ntrans);
        for (int k = 0; k < s->ntrans; ++k) s->trans_prior[k] = f * s->trans_prob[k];
      }
    }
    if (b != 0 && s->letter_prob) {
      if (b < 0 || !s->letter_prior) {
        const double f = b < 0 ? -b : b;
        const int size = StateTableSize(s, K);
        if (!s->letter_prior) s->letter_prior = CallocArray<double>(size);
        for (int j = 0; j < size; ++j) s->letter_prior[j] = f * s->letter_prob[j];
      }
    }
  }
}

double PriorLogDensity(Model *model) {
  const int K = AlphabetK(model);
  double D = 0.0;
  for (int i = 0; i < model->nstates; ++i) {
    const State *s = model->state[i];
    if (!s) continue;
    // Above order 0 only the first K entries take part.
    if (s->letter_prob && s->letter_prior) D += DirichletTerm(s->letter_prior, s->letter_prob, K);
    // Tied states are summed too, with their own arrays.
    if (s->trans_prior && s->trans_prob && s->ntrans >= 1) D += DirichletTerm(s->trans_prior, s->trans_prob, s->ntrans);
  }
  return D;
}

void AddNoise(Model *model, int renormalize, double x) {
  const int K = AlphabetK(model);
  bool changed = false;
  for (int i = 0; i < model->nstates; ++i) {
    State *s = model->state[i];
    if (!s) continue;
    if (OwnsTransitions(s) && !s->trans_fix && s->trans_prob) {
      // The snapshot of each table decides whether the cost tables must be marked out of date.
      std::vector<double> before(s->trans_prob, s->trans_prob + s->ntrans);
      NoiseVector(s->trans_prob, s->ntrans, s->trans_nprior, x);
      if (renormalize) NormalizeVector(s->trans_prob, s->ntrans);
      if (!SameValues(before.data(), s->trans_prob, before.size())) changed = true;
    }
    if (OwnsLetters(s) && !s->letter_fix) {
      const int size = StateTableSize(s, K);
      std::vector<double> before(s->letter_prob, s->letter_prob + size);
      NoiseVector(s->letter_prob, LetterEntries(s, K), s->letter_nprior, x);
      if (renormalize) NormalizeLetters(s->letter_prob, s->order, s->order2, model->alphabet);
      if (!SameValues(before.data(), s->letter_prob, before.size())) changed = true;
    }
  }
  // Costs made from the old probabilities are no longer current.
  if (changed) model->log_mark = 0;
}

Model *Submodel(Model *model, const char *text) {
  int N = 0;
  int *numbers = names2numbers(model, text, &N);
  const int K = AlphabetK(model);
  // New number of every source state, -1 when it is not in the submodel.
  std::vector<int> renum(model->nstates, -1);
  renum[0] = 0;
  for (int k = 0; k < N; ++k) renum[numbers[k]] = k + 1;

  Model *sub = NewModel(N + 1);
  sub->nstates = N + 1;
  sub->alphabet = model->alphabet;
  // The maximum order is taken anew from the kept states.
  sub->max_order = 0;
  sub->log_mark = 0;
  for (int k = 0; k <= N; ++k) {
    const State *src = model->state[k == 0 ? 0 : numbers[k - 1]];
    State *dst = NewState(src->name);
    CopyState(src, dst, K);
    sub->state[k] = dst;
    if (dst->order > sub->max_order) sub->max_order = dst->order;

    // Keep the transitions to listed states, renumbered, with every array
    // that runs along them.
    int kept = 0;
    // Compaction works in place, since kept <= j. Targets {2, 7, 5} with 7 left out become
    // {renum[2], renum[5]} and kept = 2.
    for (int j = 0; j < dst->ntrans; ++j) {
      const int t = dst->target[j];
      const int nt = t >= 0 && t < model->nstates ? renum[t] : -1;
      if (nt < 0) continue;
      dst->target[kept] = nt;
      for (double *arr : {dst->trans_prob, dst->trans_prior, dst->trans_count, dst->trans_log})
        if (arr) arr[kept] = arr[j];
      ++kept;
    }
    dst->ntrans = kept;
    dst->nemit = kept;

    // A tie must point to a kept state; otherwise the run ends through FatalMessage.
    auto tie_number = [&](int tie) {
      const int nt = tie >= 0 && tie < model->nstates ? renum[tie] : -1;
      if (nt < 0) FatalMessage("Submodel: state %s tied to a state not in submodel", dst->name ? dst->name : "");
      return nt;
    };
    if (dst->trans_tie >= 0) dst->trans_tie = tie_number(dst->trans_tie);
    if (dst->letter_tie > 0) dst->letter_tie = tie_number(dst->letter_tie);
  }
  free(numbers);

  // Emitting targets before null targets, each group in ascending number, as
  // in a model read from a file; the counts stay with their transitions.
  for (int k = 0; k <= N; ++k) {
    State *s = sub->state[k];
    // Tied states and states with fewer than two transitions keep their order.
    if (s->trans_tie != -1 || s->ntrans < 2) continue;
    std::vector<int> key(s->ntrans), perm(s->ntrans);
    for (int j = 0; j < s->ntrans; ++j) {
      const State *t = sub->state[s->target[j]];
      // Adding N + 1, which exceeds every state number, puts null targets after emitting ones.
      // With N = 3, emitting target 2 has key 2 and null target 1 has key 5.
      key[j] = s->target[j] + (t->type == 0 ? N + 1 : 0);
    }
    std::iota(perm.begin(), perm.end(), 0);
    std::stable_sort(perm.begin(), perm.end(), [&](int x, int y) { return key[x] < key[y]; });
    std::vector<int> tg(s->ntrans);
    for (int j = 0; j < s->ntrans; ++j) tg[j] = s->target[perm[j]];
    std::copy(tg.begin(), tg.end(), s->target);
    // Every parallel array is permuted the same way, so values stay with their transitions.
    for (double *arr : {s->trans_prob, s->trans_prior, s->trans_count, s->trans_log}) {
      if (!arr) continue;
      std::vector<double> v(s->ntrans);
      for (int j = 0; j < s->ntrans; ++j) v[j] = arr[perm[j]];
      std::copy(v.begin(), v.end(), arr);
    }
  }

  // The submodel's order map is the identity over its N + 1 states.
  sub->order_map = CallocArray<int>(N + 1);
  for (int k = 0; k <= N; ++k) sub->order_map[k] = k;
  FinishModel(sub, 0);
  // Null states are checked only when the finished model has any.
  if (sub->nnull > 0) CheckNullStates(sub);
  return sub;
}
