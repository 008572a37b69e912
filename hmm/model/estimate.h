// Parameter estimation support: count arrays, counts to probabilities,
// re-estimation steps, priors, random perturbation and submodels.
//
// All work on a finished model (read and completed) and change only arrays
// that a state owns (ties -1): tied states see their roots' values. Arrays made
// here belong to their state and are freed with it. Random numbers come from
// random(): seed it with srandom for repeatable runs. Steps that change
// probabilities set the model's -log mark to 0 (tables out of date).
#pragma once

#include "model.h"

// Gives every owning state its count arrays (allocated when missing; slave
// states get their own), each entry scaled by c (c <= 0: set to 0), plus the
// priors when mode is 1, plus uniform noise of amplitude b along the
// normalised priors or probabilities (b <= 0: none); then ResolveTies, which
// stops the run on bad ties (FatalError, status 1).
void InitCounts(Model *model, int mode, double noise, double scale);
// InitCounts with every count first set to 0.
void ZeroCounts(Model *model, int mode, double noise);
// Every owned count (letter counts only where the probability is not 0) times -1.
void NegateCounts(Model *model);
// The same times factor.
void ScaleCounts(Model *model, double factor);
// Probabilities := counts normalised (transitions per state, letters block by
// block), for the kinds asked for and states not fixed.
void CountsToProbs(Model *model, int letters, int transitions);
// One count-driven step (step_type 1, 2 or other; learning rate a, damping b
// in (0,1) or none) on the probabilities of the kinds asked for, then normalised.
void UpdateParams(Model *model, int step_type, int letters, int transitions, double a, double b);
// Exponentiated-gradient step: p := p exp(rate x count), with damping (> 0)
// toward the old values; vectors whose counts are all 0 stay as they are.
// Not normalised.
void ExpUpdate(Model *model, int letters, int transitions, double trans_rate, double letter_rate, double damping);
// The normalised priors (trans_nprior, letter_nprior) anew from the priors, or
// copies of the probabilities without priors; then ResolveTies (as InitCounts).
void NormalizePriors(Model *model);
// Priors := factor x probabilities, for states without priors, or for all
// when the factor is negative (its size taken); a factor of 0 leaves them.
void PriorsFromProbs(Model *model, double trans_factor, double letter_factor);
// Sum of the Dirichlet log densities of the probabilities under the priors
// (letters: the first K entries of each table).
double PriorLogDensity(Model *model);
// Adds uniform noise of the given amplitude along the normalised priors (or
// the values themselves) to the owned, unfixed probabilities; renormalises
// when asked.
void AddNoise(Model *model, int renormalize, double amplitude);
// A new finished model of the begin state and the "#"-separated states of
// text, in that order, keeping only transitions among them. It shares the
// alphabet with model (free only the submodel's own records: FreeModel). Bad
// names stop the run as names2numbers does; a tie to a state left out ends it
// through FatalMessage (status 1), completion problems as FinishModel.
Model *Submodel(Model *model, const char *text);
