// -log and log-odds tables, and the plain normalisers of a finished model.
#include <cmath>
#include <vector>

#include "model_logprobs.h"

#include "cost.h"
#include "utils.h"

// An array is computed only when its state owns it (tie -1), so each shared table is filled in one
// pass.
void MakeLogProbs(Model *m) {
  const int K = m->alphabet->K;
  // Mark 1 records plain costs; MakeLogOdds overwrites it with -1.
  m->log_mark = 1;
  for (int i = 0; i < m->nstates; ++i) {
    State *s = m->state[i];
    if (!s) continue;
    if (s->trans_tie == -1 && s->ntrans > 0) {
      // An existing array is reused, so a second call refreshes the costs in place.
      if (!s->trans_log) s->trans_log = AllocArray<double>(static_cast<size_t>(s->ntrans));
      for (int j = 0; j < s->ntrans; ++j) s->trans_log[j] = CostOf(s->trans_prob[j]);
    }
    if (s->letter_tie == -1 && s->letter_prob) {
      const int64_t size = LetterTableSize(K, s->order);
      if (!s->letter_log) s->letter_log = AllocLetterTable(size);
      // Large tables repeat few values (the none contexts share one): a value
      // equal to the one before has its cost.
      double last_p = s->letter_prob[0], last_cost = CostOf(last_p);
      for (int64_t j = 0; j < size; ++j) {
        const double p = s->letter_prob[j];
        if (p != last_p) {
          last_p = p;
          last_cost = CostOf(p);
        }
        s->letter_log[j] = last_cost;
      }
    }
  }
  // Tied states share their roots' tables.
  for (int i = 0; i < m->nstates; ++i) {
    State *s = m->state[i];
    if (!s) continue;
    // This runs after the first loop, so a root numbered above its tied state has already been
    // filled. A letter tie is followed only where the tied state has letters.
    if (s->trans_tie >= 0) s->trans_log = m->state[s->trans_tie]->trans_log;
    if (s->letter_tie >= 0 && s->letter_prob) s->letter_log = m->state[s->letter_tie]->letter_log;
  }
}

void MakeLogOdds(Model *m, const double *background) {
  // The costs are rebuilt from the probabilities first, so a second call does not subtract the
  // background twice from owned tables.
  MakeLogProbs(m);
  m->log_mark = -1;
  const int K = m->alphabet->K;
  std::vector<double> B(static_cast<size_t>(K));
  // With no background every letter costs CostOf(1/K); for example, K = 4 gives CostOf(0.25) for
  // each letter.
  for (int a = 0; a < K; ++a) B[static_cast<size_t>(a)] = CostOf(background ? background[a] : 1.0 / K);

  std::vector<int> digit;
  for (int i = 0; i < m->nstates; ++i) {
    State *s = m->state[i];
    // Tied states are skipped because they point at their root's array, which is adjusted here
    // once.
    if (!s || !s->letter_prob || s->letter_tie != -1) continue;
    double *t = s->letter_log;
    const int n = s->order;
    const int mm = s->order2;
    if (n == 0) {
      // At order 0, entry K (the none letter) keeps its plain cost.
      for (int a = 0; a < K; ++a) t[a] -= B[static_cast<size_t>(a)];
      continue;
    }
    // Only digits 0..m and digit n are looked at, as the costs were defined.
    const int64_t size = LetterTableSize(K, n);
    digit.assign(static_cast<size_t>(n) + 1, 0);
    for (int64_t idx = 0; idx < size; ++idx) {
      int64_t x = idx;
      // idx is split into n + 1 base-(K+1) digits, lowest first; for example, K = 4, n = 1 and idx
      // = 7 give digits 2 and 1.
      for (int k = 0; k <= n; ++k, x /= K + 1) digit[static_cast<size_t>(k)] = static_cast<int>(x % (K + 1));
      if (digit[static_cast<size_t>(n)] >= K) continue;
      bool letters = true;
      double sum = 0;
      // The background costs of digits 0 to order2 are summed, and the entry stays unchanged if
      // any of them is none. With K = 4, order2 0 and idx 7, digit 0 is 2, so B[2] is subtracted.
      for (int k = 0; k <= mm && letters; ++k) {
        const int d = digit[static_cast<size_t>(k)];
        if (d >= K)
          letters = false;
        else
          sum += B[static_cast<size_t>(d)];
      }
      if (letters) t[idx] -= sum;
    }
  }
}

void NormalizeVector(double *v, int n) {
  double S = 0;
  for (int i = 0; i < n; ++i) {
    // Values below 1e-20, negatives included, count as 0 in the sum.
    if (v[i] < 1e-20) v[i] = 0;
    S += v[i];
  }
  // An all-zero vector is left as zeros, which avoids a division by zero.
  if (S > 0)
    for (int i = 0; i < n; ++i) v[i] /= S;
}

void NormalizeLetters(double *table, int n, int m, const Alphabet *a) {
  const int K = a->K;
  if (n == 0) {
    NormalizeVector(table, K);
    // An order 0 table holds K letters plus a none entry at index K, which is set to 1/K after the
    // letters are scaled.
    table[K] = 1.0 / K;
    return;
  }
  // The none contexts are zeroed first so that they add nothing to the block sums. They are set to
  // InvPowK(K, m + 1) after every block of LetterTableSize(K, m) entries has been scaled.
  FillNoneContexts(table, K, n, 0);
  const int64_t block = LetterTableSize(K, m);
  const int64_t size = LetterTableSize(K, n);
  for (int64_t b = 0; b < size; b += block) NormalizeVector(table + b, static_cast<int>(block));
  FillNoneContexts(table, K, n, InvPowK(K, m + 1));
}

void NormalizeTrans(Model *m) {
  for (int i = 0; i < m->nstates; ++i) {
    State *s = m->state[i];
    if (!s) continue;
    if (s->trans_tie == -1 && s->ntrans > 0) NormalizeVector(s->trans_prob, s->ntrans);
    // Only emitting states (type above 0) have their letter tables normalised, and tied vectors
    // are left to their roots.
    if (s->letter_tie == -1 && s->type > 0 && s->letter_prob)
      NormalizeLetters(s->letter_prob, s->order, s->order2, m->alphabet);
  }
}
