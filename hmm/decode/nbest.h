// N-best label decoding: the most probable labellings of a sequence (each a
// series of label segments, its probability summed over every state path that
// agrees with it), found by advancing a list of label hypotheses.
#pragma once

#include <cstdio>

struct Model;
struct Sequence;

// One labelling hypothesis. Fields are in the order of the record layout.
struct Hypothesis {
  char *seg_label;    // label of each segment; segment 0 is the initial one, label 0
  int *seg_start;     // 0-based first position of each segment
  int nseg;           // number of segments
  double *forward;    // n: the column being computed at the current position
  double *previous;   // n: the scaled, label-restricted column of the previous position
  int *active;        // n + 1: states with mass in previous, ended by -10
  double *seg_score;  // score at the end of the position where each segment began; -1 until then
  Hypothesis *next;   // the list
  Hypothesis *branch; // first branch made in the current step; more follow through next
  double last_scale;  // 1/S of the last step
  double score;       // -ln of the hypothesis probability so far (natural log)
  int hits;           // times ranked in a state's best list in the current step
  char *pos_labels;   // length + 1 labels, made by NbestLabels
  int nseq;           // 0 here; number of sequences in multi-sequence decoding
  double **fw_rows;   // nseq x n, multi-sequence decoding only; forward is row 0
  double **prev_rows; // nseq x n, multi-sequence decoding only; previous is row 0
  int label_index;    // -1 at creation; index of the current label among the model's labels
};

// The model must be complete (as for forward.h) and the sequence use its
// alphabet. Hypothesis lists are owned by the caller and freed with FreeNbest.

// nseq 0: forward and previous vectors (n doubles) and an active list (n + 1
// ints), none when n < 1. nseq > 0: two nseq x n row matrices, the vectors
// pointing at their row 0, no active list. Freed with FreeHyp.
Hypothesis *NewHyp(int n, int nseq);
// Frees one hypothesis and everything it holds (not next or branch); null is allowed.
void FreeHyp(Hypothesis *h);
// Frees every hypothesis of the list (through next); null is allowed.
void FreeNbest(Hypothesis *list);
// qsort order of two pointers to Hypothesis pointers: ascending score.
int CompareHypScores(const void *a, const void *b);

// The final hypotheses, best (lowest score) first; null when none survives or
// N < 1. N is the number kept per state; restrict_labels uses the read labels.
Hypothesis *NbestDecode(Model *model, Sequence *seq, int N, int restrict_labels);
// The same done literally: every hypothesis advanced by the forward pass's
// ForwardStepList, the tables filled state by state with every cost computed.
// NbestDecode must agree with it bit for bit.
Hypothesis *NbestDecodePlain(Model *model, Sequence *seq, int N, int restrict_labels);
// One position: ranks, branches, restricts, rescales and prunes (threshold 0 =
// none). The forward vectors must hold the unscaled step. Returns the new list.
Hypothesis *NbestStep(Hypothesis *list, int N, Model *model, int t, int last, double threshold);
// NbestDecode keeping, at each position, only hypotheses within threshold of
// the best (threshold 0: all); null when N < 1 or the model has no states.
Hypothesis *NbestDecodePruned(Model *model, Sequence *seq, int N, int restrict_labels, double threshold);

// Per-position labels of the first m hypotheses (length + 1, ended by 0) into
// their pos_labels, allocated when missing and owned by the hypothesis.
void NbestLabels(Hypothesis *list, Sequence *seq, int m);
// "L start end" for each labelled segment, separated by sep, ending in a newline.
void PrintNbestSegments(const Hypothesis *h, const Sequence *seq, const char *sep, FILE *out);
// "%10.2f %6.3f %6.3f\n" on standard output: the score, its percentage
// against best (100 e^-(score-best), 0 from a difference of 700) and third;
// returns the percentage.
double PrintNbestScoreLine(double score, double best, double third);
// Debugging listings on standard output: one hypothesis (score, segment count,
// hits and "start>label" per segment); the "FB" line of the forward score and
// a numbered score line per hypothesis; every hypothesis with its branches.
void PrintHyp(const Hypothesis *h);
void PrintNbestProbs(const Hypothesis *list, double forward_score);
void PrintHypBranches(const Hypothesis *list);
