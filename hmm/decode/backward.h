// The backward pass over a forward pass's workspace, posterior products and
// expected counts, and the decoders built on the posterior columns.
#pragma once

#include <cstdio>

#include "fbwork.h"

struct Model;
struct Sequence;

// The model and sequence must be those of the forward pass just run in ws
// (Forward, same restriction), the model complete as for forward.h.

// The backward pass over the forward pass in ws. With kept columns it adds
// weight-scaled expected counts to the model's count arrays (which must exist,
// ZeroCounts) and, with products, multiplies each kept forward column by its
// backward values (the posterior columns); a keep-columns workspace without
// columns stops the run through FatalError (status 1). With post, its
// backward rows get -ln backward values (checked as in Forward). Returns 1
// when the pass completed, 0 for an empty sequence or model or when a column
// sum became 0 (two messages on standard error).
int RealBackward(Model *model, Sequence *seq, FBWork *ws, int restrict_labels, int products, PostStates *post);
// RealBackward with products, without posterior rows.
int RealBackwardPosterior(Model *model, Sequence *seq, FBWork *ws, int restrict_labels);
// RealBackward without products or posterior rows.
int RealBackwardOnly(Model *model, Sequence *seq, FBWork *ws, int restrict_labels);

// The backward pass one position at a time, on the workspace's own two
// backward columns (owned by ws): BackwardStart at the last position,
// BackwardStep for each position before it (returns the column sum, 0 when
// nothing is left), BackwardFinish at the begin state. counting adds weight
// times the expected counts, as RealBackward does.
void BackwardStart(Model *model, const int *contexts, char label, FBWork *ws, int counting, double weight);
double BackwardStep(Model *model, const int *contexts, char label, FBWork *ws, int counting, double weight);
void BackwardFinish(Model *model, FBWork *ws, int counting, double weight);

// Posterior decoding on a keep-columns workspace after Forward: runs
// RealBackward with products (leaving ws->backward_total as it was; a long
// record may use a second thread, see FBWork), then seq->path gets the most probable state
// (from 1) and seq->predicted the label whose states sum highest (0 when the
// unlabelled states win) at each position; both are allocated when missing
// and owned by seq. A model without labels or a workspace that kept neither
// its columns nor, for a long record, its checkpoints stops the run through
// FatalError (status 1).
void PosteriorDecode(Model *model, Sequence *seq, FBWork *ws);
// The same for seq->path only (the most probable state at each position).
void OneStateDecode(Model *model, Sequence *seq, FBWork *ws);
// seq->predicted (allocated when missing) := the label of each state of
// seq->path (0 outside the model or without a path).
void PathToLabels(Model *model, Sequence *seq);
// The posterior label table: a header line of the model's labels, then one
// line per position (letter, read label or '0', and the label sums), after
// running RealBackward with products. Stops as PosteriorDecode does.
void PrintPostLabProb(Model *model, Sequence *seq, FBWork *ws, FILE *out);
// Writes x as printf's "%10.5f" does, with a terminating 0, into out (room for
// 330 characters); returns the number of characters.
int FormatTableValue(double x, char *out);
// A trace on standard output of the kept forward columns along seq->path,
// after running RealBackward (with products and post as given).
void PrintTrace(Model *model, Sequence *seq, FBWork *ws, int restrict_labels, int products, PostStates *post);
