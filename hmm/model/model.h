// The in-memory hidden Markov model: alphabet, states and model records, the
// layout of letter tables by emission context, and the basic record operations.
#pragma once

#include <cstdint>
#include <string>

// The letters a model emits. Index i < K is a letter; K .. nletters-1 are the
// wildcards. Inside letter tables the index K is the none index: a position
// before the start of the sequence, or a wildcard.
struct Alphabet {
  char *letters;  // the K letters, then the wildcards; owned, terminated
  int K;          // number of letters
  int nletters;   // letters and wildcards, K + W
  int *power;     // power[k] = (K+1)^(k+1) for k = 0 .. highest order; owned; null until built
};

// A new alphabet over a copy of letters, the first K of them letters and the
// rest wildcards; no power table. The caller frees it with FreeAlphabet, after
// every model that uses it (a model never frees its alphabet).
Alphabet *NewAlphabet(const char *letters, int K);
// A new copy of letters and numbers, without the power table.
Alphabet *DupAlphabet(const Alphabet *a);
// Frees the letters, the power table and the record; null is allowed.
void FreeAlphabet(Alphabet *a);

// Letter tables hold (K+1)^(order+1) doubles; no table may exceed this many.
constexpr int64_t kMaxLetterTable = int64_t{1} << 24;

// Size of a letter table of the given order, computed in 64 bits; -1 when the
// order is negative or the table would exceed kMaxLetterTable.
int64_t LetterTableSize(int K, int order);

// An uninitialised letter table of `size` doubles, freed with free(); a large
// one asks for huge pages, so that filling it costs few page faults. Running
// out of memory stops the process through OutOfMemory.
double *AllocLetterTable(int64_t size);

// One HMM state. Field order follows the binary model image.
struct State {
  char *name;         // owned, or null
  int end;            // non-zero: a sequence may end here
  char label;         // label letter; 0 = none
  int order;          // emission order n
  int order2;         // second order m, 0 <= m <= n
  int type;           // > 0 emitting (1 plain; 10, 11, 12 from the model file), 0 null, < 0 neither
  char *signal_name;  // owned, or null
  int16_t signal_value[2];

  int *target;           // transition targets; owned
  int ntrans;            // number of transitions
  int nemit;             // leading transitions whose targets emit
  double *trans_log;     // -log of each probability (1e300 impossible)
  double *trans_prob;    // probabilities; < 0 marks a value not given while reading
  double *trans_count;   // expected counts
  double *trans_prior;   // Dirichlet priors
  double *trans_nprior;  // priors scaled to sum 1
  int trans_tie;         // -1 owns its transition arrays; >= 0 number of the state it shares them with
  int trans_slave;       // non-zero: tied but keeps its own counts
  int trans_fix;         // non-zero: estimation leaves transitions alone

  double *letter_log;   // letter tables, (K+1)^(order+1) entries each
  double *letter_prob;  // null for a state that emits nothing
  double *letter_count;
  double *letter_prior;
  double *letter_nprior;  // priors normalised per block
  int letter_tie;         // -1 owns its letter arrays; >= 1 number of the state it shares them with
  int letter_slave;
  int letter_fix;
};

// Size of the state's letter tables, after checking its order and second
// order; a bad one, or a table above kMaxLetterTable, stops with FatalError
// naming the state.
int StateTableSize(const State *s, int K);

// The whole HMM. State 0 is the begin state.
struct Model {
  State **state;  // capacity slots; empty slots are null; owned
  int nstates;    // slots 0 .. nstates-1 are in use
  int capacity;
  Alphabet *alphabet;  // not owned: never freed with the model
  char *labels;        // distinct labels of states 1.., in order of first occurrence; owned
  int max_order;       // highest order of any state
  int log_mark;        // current -log tables: 0 none, 1 -log probabilities, -1 log-odds
  int nnull;           // states other than 0 whose type is 0
  int *order_map;      // capacity entries: order in which states are written back; owned, or null
  char *version;       // version text; owned, or null
};

// Resets every field to its default (end 1, type 1, ties -1, the rest 0/null)
// without freeing anything.
void InitState(State *s);
// A new default state with a copy of name (null: no name); freed with FreeState.
State *NewState(const char *name);
// Copies settings and parameters (not the name, not the normalised priors) of
// src into dst; letter tables are sized by src's order and K. The copy shares
// nothing with src, and dst never writes into an array it does not own.
void CopyState(const State *src, State *dst, int K);
// A new state with src's name and a CopyState of it; freed with FreeState.
State *DupState(const State *src, int K);
// Frees the name, the signal name, the targets, every array the state owns
// (ties -1; slave states also their counts) and the record; null is allowed.
void FreeState(State *s);

// A new model with capacity empty slots, no states, no alphabet; freed with FreeModel.
Model *NewModel(int capacity);
// New capacity for the state array and the order map (new slots empty / 0);
// states in dropped slots are freed and the state count is cut to the capacity.
void ResizeModel(Model *m, int capacity);
// A full copy (shares only the alphabet) that can be freed on its own.
Model *DupModel(const Model *m);
// Copies the parameters of every state of src into the same-numbered state of
// dst; stops with "Can't copy between models of different lengths" on a
// different state count.
void CopyModel(const Model *src, Model *dst);
// Frees every state in the array (a state parked after the last one too), the
// label letters, the order map, the version text and the record; not the alphabet.
void FreeModel(Model *m);

// The root of state i's tie chain: follows tie_of(j) from j = i while it is at
// least lowest (0 for transition ties, 1 for letter ties) and sets *root.
// Returns false, *root unchanged, when the chain runs past count states (a
// cycle): the caller chooses to stop the run or to refuse what it reads.
// tie_of must answer for every state the chain reaches.
template <typename TieOf>
bool TieRoot(int i, int lowest, int count, TieOf tie_of, int *root) {
  int r = i;
  for (int steps = 0; tie_of(r) >= lowest; ++steps) {
    if (steps >= count) return false;
    r = tie_of(r);
  }
  *root = r;
  return true;
}

// Points every tied state to the root of its tie chain and shares the root's
// arrays. Bad tie numbers and tie cycles stop the run through FatalError
// (status 1).
void ResolveTies(Model *m);

// Context indices of the letter at letters[0], which has p letters before it
// (letters[-1] .. letters[-p]): entry k is its index in a letter table of
// order k, or K when any of the k+1 letters is a wildcard or lies before the
// start. Valid until the next call.
int *ContextIndex(const char *letters, int p, int K, int n);
int *ContextIndex(const unsigned char *letters, int p, int K, int n);  // sequence codes
// ContextIndex keeps a process-wide table for the last K and order; this frees
// it (the next call builds it again).
void ReleaseContextCache();
// The same on a table of the caller's, for a thread of its own: rows holds
// order x (K+1) entries, row i-1 entry c being c * (K+1)^i (ContextRows fills
// it; an entry beyond int stops the run through FatalErrorFormat, status 1),
// and the indices go to result (order+1 entries), which is returned.
void ContextRows(int K, int order, int *rows);
int *ContextIndexIn(const unsigned char *letters, int p, int K, int order, const int *rows, int *result);
// The context of a table index as order+1 characters, oldest first, "0" for
// the none index. buf has room for order+2 characters. The alphabet's power
// table must reach the order.
char *ContextString(int index, char *buf, int order, const Alphabet *a);
std::string ContextString(int index, int order, const Alphabet *a);
// Stores value into every entry of the table that has a digit equal to K.
void FillNoneContexts(double *table, int K, int order, double value);

// Ascending order on the leading 32-bit integer of two records.
int CompareInts(const void *a, const void *b);

// State numbers of the "#"-separated names in text (empty pieces ignored), in
// list order; *count gets their number. The begin state, an unknown name or a
// name given twice stops with "names2numbers: Not all states were found".
// The caller's text is left unchanged. Returns an owned array (never null).
int *names2numbers(const Model *m, const char *text, int *count);
