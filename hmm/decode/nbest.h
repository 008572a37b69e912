// N-best label decoding: the most probable labellings of a sequence (each a
// series of label segments, its probability summed over every state path that
// agrees with it), found by advancing a list of label hypotheses.
#pragma once

#include <cstdio>

struct Model;
struct Sequence;

// One segment of a labelling, linked to the segment before it. Hypotheses
// share their history: a branch points at its parent's last segment instead
// of copying the parent's segments, so the segments of all hypotheses form a
// tree. A segment is freed when the last hypothesis or segment pointing at it
// lets go (ReleaseSegments).
struct HypSegment {
  HypSegment *prev;  // the segment before; null for the initial segment
  double score;      // score at the end of the position where the segment began; -1 until then
  long users;        // hypotheses and segments pointing here
  int start;         // 0-based first position
  char label;        // 0 for the initial segment
};

// A new segment (label, start, score -1, one user) after prev, which gains a
// user (prev may be null). Out of memory ends the run with status 1.
HypSegment *PushSegment(HypSegment *prev, char label, int start);
// Drops one user of seg and frees every segment left without one, walking
// back without recursion (a history can be millions of segments long).
void ReleaseSegments(HypSegment *seg);

// One labelling hypothesis. Fields are in the order of the record layout.
struct Hypothesis {
  HypSegment *seg;     // last segment (one user held by this hypothesis); null before the first
  int nseg;            // number of segments
  double *forward;     // n: the column being computed at the current position
  double *previous;    // n: the scaled, label-restricted column of the previous position
  int *active;         // n + 1: states with mass in previous, ended by -10
  Hypothesis *next;    // the list
  Hypothesis *branch;  // first branch made in the current step; more follow through next
  double last_scale;   // 1/S of the last step
  double score;        // -ln of the hypothesis probability so far (natural log)
  int hits;            // times ranked in a state's best list in the current step
  char *pos_labels;    // length + 1 labels, made by NbestLabels
  int nseq;            // 0 here; number of sequences in multi-sequence decoding
  double **fw_rows;    // nseq x n, multi-sequence decoding only; forward is row 0
  double **prev_rows;  // nseq x n, multi-sequence decoding only; previous is row 0
  int label_index;     // -1 at creation; index of the current label among the model's labels
};

// Label of h's last segment (0 for the initial one). h must have a segment.
inline char LastLabel(const Hypothesis *h) { return h->seg->label; }
// Gives h's last segment the score s, copying the segment first when another
// hypothesis shares it, so that the sharer keeps the score it saw.
void SetLastSegmentScore(Hypothesis *h, double s);
// h's segments from the initial one to the last; out has room for h->nseg.
void SegmentsInOrder(const Hypothesis *h, const HypSegment **out);

// nseq 0: forward and previous vectors (n doubles) and an active list (n + 1
// ints), none when n < 1. nseq > 0: two nseq x n row matrices, the vectors
// pointing at their row 0, no active list. No segment yet.
Hypothesis *NewHyp(int n, int nseq);
// Frees h with its vectors and labels, and lets go of its segments (null: nothing).
void FreeHyp(Hypothesis *h);
// Frees every hypothesis of the list, the rest before the head (null: nothing).
void FreeNbest(Hypothesis *list);
// qsort order of two pointers to Hypothesis pointers: ascending score.
int CompareHypScores(const void *a, const void *b);

// The final hypotheses, best (lowest score) first; null when none survives or
// N < 1. N is the number kept per state; restrict_labels uses the read labels.
// The caller frees the list with FreeNbest.
Hypothesis *NbestDecode(Model *model, Sequence *seq, int N, int restrict_labels);

// What the decoders share: the initial hypothesis (one segment without a
// label, the start column in its previous vector and its last scale, every
// state in its active list when fill_active, else none; the caller frees it),
// and the final sort: the list relinked by ascending score, equal scores in
// list order (NaN last); returns the new head.
Hypothesis *NbestInitial(Model *model, bool fill_active);
Hypothesis *SortHypotheses(Hypothesis *list);

// Per-position labels of the first m hypotheses (length + 1, ended by 0), in
// each one's pos_labels, allocated when missing and freed by FreeHyp.
void NbestLabels(Hypothesis *list, Sequence *seq, int m);
// "L start end" for each labelled segment, separated by sep, ending in a newline.
void PrintNbestSegments(const Hypothesis *h, const Sequence *seq, const char *sep, FILE *out);
// "%10.2f %6.3f %6.3f\n" on standard output: the score, its percentage
// against best (100 e^-(score-best), 0 from a difference of 700) and third;
// returns the percentage.
double PrintNbestScoreLine(double score, double best, double third);
// Debug output on standard output: one hypothesis ("Score ... Labels: ..."),
// the percentage table of a list against the forward score, and every
// hypothesis of a list with its branches.
void PrintHyp(const Hypothesis *h);
void PrintNbestProbs(const Hypothesis *list, double forward_score);
void PrintHypBranches(const Hypothesis *list);
