#pragma once
// The routines of VELDRA that read, print or stop, over the one run state.
// Every error block is written on standard output and ends the run with status
// 1; failures of the library itself (a missing file opened as old, an existing
// file created as new, a read without a branch for what it met) are its report
// on standard error and an abort.
#include "core/fault.h"
#include "core/run_state.h"

#include <cstdint>

namespace veldra {

// INPUT: reads the run-parameter file from standard input (its comment lines,
// items and checks, and the refusals of what the run could not hold), then the
// learning and test sequences, the merge rules, the DNA recoding and the
// reduction (P2DNA, REDUCE, when asked), the distance-matrix targets, the
// levels and subsequence files (opened new, left open), the run title and the
// pattern file. Sets NETS, NFEED, NSYN and NTCELL. The state must be fresh.
void INPUT(RunState& s);

// RUNHDR: the run header on standard output: banner, layers, every parameter
// with its value, the file names and the run title. Needs INPUT and NETSET (it
// shows IFULL as NETSET left it); changes nothing.
void RUNHDR(const RunState& s);

// CHECK: the parameters against one another (MODE with LEARNC, ITMODE, IDIST
// with MODE and IPRIM, NETS, the signs of LEARNC and TESTC, NETS with IFULL),
// every sequence against the window when IFULL > 0, then IFULL itself. Returns
// when all pass; otherwise writes the first failure's block (every too-short
// sequence gets its own) and stops the run. Needs INPUT, NETSET and CLEAN.
void CHECK(const RunState& s);

// Returns when there is no fault; otherwise writes the fault's block (RCODEW,
// CODING, COMPOS, BPAS, DMBPAS, CONTRL or COR; a failed correlation has a stop
// text instead) and stops the run.
void stop_on(const RunState& s, const Fault& f);

// SETNET: the starting weights. kind > 0: fresh random weights (RANSYN). Else by
// IVIRGN: > 0 random weights after checking that the synapse file exists, and
// the stored epoch count 0; < 0 the weights read from the synapse file, whose
// layer sizes must be the network's (else the mismatch block and a stop); 0 the
// IVIRGN block and a stop. DSYNAP is cleared first when IEUP >= 0. Needs NETSET.
void SETNET(RunState& s, int32_t kind);

// SIGTAB: the sigmoid table (fill_sigmoid) and its block on standard output.
void SIGTAB(RunState& s);

// DUMP: announces the dump on standard output and rewrites the synapse file,
// which must exist: title, cells per layer, ILEARN with NWSIZE and ICOVER, the
// NSYN weights and, with IDIST > 0, the 202 distance-matrix weights.
void DUMP(RunState& s);

// TRAIN: one training epoch (core/training.h, train_epoch); iseq is the
// sequence to learn in homology mode and receives the sequence of each window
// handled. A coding fault or the momentum refusal writes its block and stops.
void TRAIN(RunState& s, int32_t& iseq, int32_t irand);

// TEST: one test pass without any weight change. kind 1: the learning set, or
// in homology mode (MODE < 0) sequence icode alone; kind 2: the learning and test
// sets; kind 3: the test set; any other kind: a block and a stop. Writes the
// heading, each sequence's report lines, the assignment file (RECORD), letter and
// activity lines as the output flags ask, the subsequence and levels records,
// then the set summaries, which keep the best correlation sums with their epochs.
// hit and dm_hit receive the hit percentage and the distance-matrix hit
// percentage: of the learning summary in sample mode, else of the last sequence.
// Needs SIGTAB, CATCNT/CATSUM and the weights; the faults of the coding, CONTRL
// and COR write their blocks and stop the run.
void TEST(RunState& s, int32_t kind, int32_t icode, float& hit, float& dm_hit);

// RECORD: the assignment file's record pair of test sequence icode (its length
// and name, then PRDLET 80 letters a line). The file is opened at the first test
// sequence (as new the first time in the run, replaced after that) and closed
// after the last. With ISKIP != 0 a block and a stop, before any file is made.
void RECORD(RunState& s, int32_t icode);

// SUBOUT: the learnt-subsequence records of the window of sequence icode at
// ipos with hit flag ihit (unit 11, opened by INPUT): a learnt window once per
// run, never for epoch 1; a missed window in every pass of the last epoch. A
// pass before learning (ILEARN <= 0) invalidates the marks; the next call clears
// those of the learning sequences.
void SUBOUT(RunState& s, int32_t icode, int32_t ipos, int32_t ihit);

// The levels record of the window just evaluated (unit 10, opened by INPUT):
// the NOALPH output activities and their sum, five values a line.
void write_levels(const RunState& s);

// P2DNA: the DNA recoding INPUT runs with IDNA > 0 (recode_dna in
// core/dna_recoding.h). A recoded store above MAXLET letters is refused with
// its block before anything is rewritten, and the run stops.
void P2DNA(RunState& s);

// REDUCE: the sequence reduction INPUT runs with IREDUC > 0, after P2DNA
// (reduce_store in core/reduction.h). Option 7 writes one record per
// sequence, (new length) / 3 - 12. Every failure writes its block and stops
// the run with the store as it was: IREDUC above 16, negative flanks, flanks,
// window or exon windows longer than MAXRED, more subsequences than NCODES, a
// new set of more letters than MAXDAT.
void REDUCE(RunState& s);

// RANSEQ: the order SEQORD of the learning sequences (order_sequences in
// core/random_orders.h); iway 0 writes its block and stops the run.
void RANSEQ(RunState& s, int32_t iway);

}  // namespace veldra
