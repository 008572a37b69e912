// Label agreement statistics over sequences and sets.
#include "label_stats.h"

#include <cstring>
#include <vector>

#include "sequence.h"
#include "utils.h"

// Compares the read and predicted label bytes at each of the sequence's positions and counts the
// equal ones.
int CountAgreement(const Sequence *seq) {
  if (!seq || !seq->labels || !seq->predicted) return 0;
  int n = 0;
  for (int t = 0; t < seq->length; ++t)
    if (seq->labels[t] == seq->predicted[t]) ++n;
  return n;
}

double LabelAccuracy(const SequenceSet *set, const char *label_letters, double **read_acc, double **pred_acc) {
  const int m = label_letters ? static_cast<int>(std::strlen(label_letters)) : 0;
  // Label byte -> its index among the label letters (first occurrence), or -1.
  int index[256];
  for (int &x : index) x = -1;
  // Walking backwards lets the first occurrence win: for letters "ABA", 'A' is set to 2, then to
  // 0.
  for (int k = m - 1; k >= 0; --k) index[static_cast<unsigned char>(label_letters[k])] = k;

  double *racc = nullptr, *pacc = nullptr;
  std::vector<double> agree(static_cast<size_t>(m), 0.0);
  if (label_letters) {
    // Both output pointers must be valid whenever label letters are given; each array is reused or
    // allocated with m entries.
    for (double **arr : {read_acc, pred_acc}) {
      if (!*arr)
        *arr = CallocArray<double>(static_cast<size_t>(m));
      else
        for (int k = 0; k < m; ++k) (*arr)[k] = 0;
    }
    racc = *read_acc;
    pacc = *pred_acc;
  }

  double total = 0, correct = 0;
  for (int s = 0; set && s < set->count; ++s) {
    const Sequence *seq = set->seqs[s];
    if (!seq || !seq->labels || !seq->predicted) continue;
    for (int t = 0; t < seq->length; ++t) {
      const unsigned char r = static_cast<unsigned char>(seq->labels[t]);
      const unsigned char p = static_cast<unsigned char>(seq->predicted[t]);
      total += 1;
      if (r == p) correct += 1;
      if (!label_letters) continue;
      // A label letter listed twice is counted once, at its first place.
      const int kr = index[r], kp = index[p];
      if (kr >= 0) racc[kr] += 1;
      if (kp >= 0) pacc[kp] += 1;
      if (kr >= 0 && r == p) agree[static_cast<size_t>(kr)] += 1;
    }
  }
  // Without label letters m is 0, so the null racc and pacc are never touched here.
  for (int k = 0; k < m; ++k) {
    // For example, 4 positions read as 'A' with 3 of them also predicted 'A' give 0.75.
    racc[k] = racc[k] > 0 ? agree[static_cast<size_t>(k)] / racc[k] : 0;
    pacc[k] = pacc[k] > 0 ? agree[static_cast<size_t>(k)] / pacc[k] : 0;
  }
  // The total includes positions whose labels are not among the label letters.
  return total > 0 ? correct / total : 0;
}
