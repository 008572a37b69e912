// The backward pass over a forward pass's workspace, posterior products and
// expected counts, and the decoders built on the posterior columns.
#pragma once

#include <cstdio>

#include "fbwork.h"

struct Model;
struct Sequence;

// Returns 1 when the pass completed, 0 when a column sum became 0.
int RealBackward(Model *model, Sequence *seq, FBWork *ws, int restrict_labels, int products,
                 PostStates *post);
int RealBackwardPosterior(Model *model, Sequence *seq, FBWork *ws, int restrict_labels);
int RealBackwardOnly(Model *model, Sequence *seq, FBWork *ws, int restrict_labels);

void BackwardStart(Model *model, const int *contexts, char label, FBWork *ws, int counting, double weight);
double BackwardStep(Model *model, const int *contexts, char label, FBWork *ws, int counting, double weight);
void BackwardFinish(Model *model, FBWork *ws, int counting, double weight);

void PosteriorDecode(Model *model, Sequence *seq, FBWork *ws);
void OneStateDecode(Model *model, Sequence *seq, FBWork *ws);
void PathToLabels(Model *model, Sequence *seq);
void PrintPostLabProb(Model *model, Sequence *seq, FBWork *ws, FILE *out);
// Writes x as printf's "%10.5f" does, with a terminating 0, into out (room for
// 330 characters); returns the number of characters.
int FormatTableValue(double x, char *out);
void PrintTrace(Model *model, Sequence *seq, FBWork *ws, int restrict_labels, int products,
                PostStates *post);
