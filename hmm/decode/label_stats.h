// Agreement of read and predicted labels, per sequence and over sets.
#pragma once

struct Sequence;
struct SequenceSet;

// Positions whose read and predicted labels are equal (two positions without a
// label count as equal); 0 for a sequence that lacks either label text.
int CountAgreement(const Sequence *seq);

// Fraction of positions with equal read and predicted labels over the set.
// With label letters (m of them), *read_acc and *pred_acc get m entries
// (allocated when null, else overwritten): for label k the agreements on k
// divided by the positions read as k, and by the positions predicted as k
// (0 when there are none). Sequences without read or predicted labels are
// passed over; a set without positions gives 0.
double LabelAccuracy(const SequenceSet *set, const char *label_letters, double **read_acc, double **pred_acc);
