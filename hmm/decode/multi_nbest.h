// Multi-sequence N-best decoding: labellings shared by several aligned
// sequences of equal length. One hypothesis carries one segmentation and one
// forward vector per sequence; its score adds the costs of all sequences. A
// sequence whose code at a position is not below the alphabet's count of
// letters plus wildcards has a gap there and sits that position out.
#pragma once

struct Model;
struct SequenceSet;
struct Hypothesis;

// The hypotheses left after the last position, by ascending score (natural
// log), at most N per label letter and one without a label; threshold 0 keeps
// every score, else only those within threshold of the best. Sequences of
// different lengths, or no sequences, stop the run with FatalError.
Hypothesis *MultiNbest(Model *model, SequenceSet *set, int N, double threshold);

// One position over hypotheses whose forward rows hold the unscaled step:
// branches every hypothesis into every other label, restricts and rescales
// the rows, sorts and prunes. skip[j] non-zero: sequence j has a gap at t
// (skip may be null: no gaps). Returns the new list.
Hypothesis *MultiNbestStep(Hypothesis *list, int N, Model *model, int t, int last, const int *skip, double threshold);
