// Parameter estimation support: count arrays, counts to probabilities,
// re-estimation steps, priors, random perturbation and submodels.
#pragma once

#include "model.h"

void InitCounts(Model *model, int mode, double noise, double scale);
void ZeroCounts(Model *model, int mode, double noise);
void NegateCounts(Model *model);
void ScaleCounts(Model *model, double factor);
void CountsToProbs(Model *model, int letters, int transitions);
void UpdateParams(Model *model, int step_type, int letters, int transitions, double a, double b);
void ExpUpdate(Model *model, int letters, int transitions, double trans_rate, double letter_rate,
               double damping);
void NormalizePriors(Model *model);
void PriorsFromProbs(Model *model, double trans_factor, double letter_factor);
double PriorLogDensity(Model *model);
void AddNoise(Model *model, int renormalize, double amplitude);
Model *Submodel(Model *model, const char *text);
