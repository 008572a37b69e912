#include "model_build.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "letter_lists.h"
#include "model_scan.h"
#include "parse_context.h"
#include "utils.h"

ParseContext *parse_ctx = nullptr;

namespace {

constexpr int kNameTableStep = 100;

ParseContext &Ctx() { return *parse_ctx; }

}  // namespace

void ParseError(const char *msg) {
  fflush(stdout);
  printf("\n%s on line %d at column %d\n", msg, ScanLine, ScanTokenColumn);
}

void GrowNameTable() {
  ParseContext &c = Ctx();
  c.capacity += kNameTableStep;
  ResizeModel(c.model, c.capacity);
}

int StateNumber(const char *name) {
  ParseContext &c = Ctx();
  auto it = c.numbers.find(name);
  if (it != c.numbers.end()) return it->second;
  // A full table holds capacity - 1 names: the slot after the last name stays
  // free (for the kept generic state in the model).
  if (static_cast<int>(c.names.size()) >= c.capacity - 1) GrowNameTable();
  const int n = static_cast<int>(c.names.size());
  c.names.emplace_back(name);
  c.numbers.emplace(c.names.back(), n);
  return n;
}

void SetVersion(const char *line) {
  // The text starts at the tenth character: the one after "VERSION:" is
  // skipped whatever it is. Only the final line break is dropped.
  const size_t len = strlen(line);
  std::string text = len > 9 ? std::string(line + 9) : std::string();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  Model *m = Ctx().model;
  free(m->version);
  m->version = StrDup(text.c_str());
}

static void UseAlphabet(ParseContext &c) {
  const Alphabet *a = c.model->alphabet;
  c.K = a->K;
  c.letters.assign(a->letters, static_cast<size_t>(a->K));
}

static bool AllIn(const char *text, const char *set) {
  for (const char *p = text; *p; ++p)
    if (!strchr(set, *p)) return false;
  return true;
}

void SetAlphabet(const char *text) {
  ParseContext &c = Ctx();
  Model *m = c.model;
  if (!m->alphabet) {
    m->alphabet = NewAlphabet(text, static_cast<int>(strlen(text)));
  } else if (!AllIn(text, m->alphabet->letters)) {
    // A given alphabet stays in force; the file may list its letters in any
    // order, or only some of them.
    FatalError("New alphabet incompatible with old one");
  }
  UseAlphabet(c);
}

void SetWildcards(const char *text) {
  Alphabet *a = Ctx().model->alphabet;
  if (a->nletters == a->K) {
    std::string all = std::string(a->letters) + text;
    free(a->letters);
    a->letters = StrDup(all.c_str());
    a->nletters = a->K + static_cast<int>(strlen(text));
  } else if (!AllIn(text, a->letters)) {
    fprintf(stderr, "Alphabet %s New wild: %s\n", a->letters, text);
    FatalError("New wildcards incompatible with old");
  }
}

void StartState(const char *name) {
  ParseContext &c = Ctx();
  State *w = c.work;
  // The working state owns only its signal name; its arrays are the buffers.
  free(w->signal_name);
  InitState(w);
  if (strcmp(name, "generic") != 0) {
    StateNumber(name);
    if (const State *g = c.generic) {
      w->end = g->end;
      w->label = g->label;
      w->order = g->order;
      w->order2 = g->order2;
      w->type = g->type;
      w->letter_tie = g->letter_tie;
      w->trans_tie = g->trans_tie;
      w->letter_slave = g->letter_slave;
      w->trans_slave = g->trans_slave;
      w->letter_fix = g->letter_fix;
      w->trans_fix = g->trans_fix;
    }
  }
  c.work_name = name;
  w->name = c.work_name.data();
  c.table_size = 0;
  c.table_order = 0;
  c.only = false;
  c.rtrans = 0;
  c.rletter = 0;
}

void StartGeneric() {
  ParseContext &c = Ctx();
  FreeState(c.generic);
  c.generic = nullptr;
  StartState("generic");
}

void SetOrder(int order, int order2) {
  ParseContext &c = Ctx();
  State *w = c.work;
  // The letter table of this block was sized for the order in force when its
  // list started; another order now would index it out of its bounds.
  if (c.table_size != 0 && order != c.table_order)
    FatalErrorFormat("State %s: order %d given after a letter list of order %d", c.work_name.c_str(), order,
                     c.table_order);
  w->order = order;
  w->order2 = order2;
  StateTableSize(w, c.K);  // refuses a negative order, a bad second order or a table too large
}

static double *NewFilledTable(int64_t size, double value) {
  double *t = AllocArray<double>(static_cast<size_t>(size));
  for (int64_t i = 0; i < size; ++i) t[i] = value;
  return t;
}

void FinishState() {
  ParseContext &c = Ctx();
  Model *m = c.model;
  State *w = c.work;
  const int num = StateNumber(c.work_name.c_str());
  if (m->state[num]) {
    // A redefinition replaces the state and keeps its place in the order map.
    FreeState(m->state[num]);
    m->state[num] = nullptr;
  } else {
    if (m->nstates >= c.capacity - 1) GrowNameTable();
    m->order_map[m->nstates++] = num;
  }
  if (num == 0) {
    w->type = 0;
    w->end = 0;
  }
  if (w->type <= 0) {
    w->letter_prob = nullptr;
    w->letter_prior = nullptr;
  }
  // A state that owns its letters takes the block's table as it stands.
  double *table = nullptr;
  if (w->letter_tie < 0 && w->letter_prob && w->letter_prob == c.letter_table) {
    table = c.letter_table;
    c.letter_table = nullptr;
    c.letter_capacity = 0;
    w->letter_prob = nullptr;
  }
  State *s = DupState(w, c.K);
  if (table) s->letter_prob = table;
  m->state[num] = s;
  if (c.table_size == 0) c.table_size = StateTableSize(w, c.K);
  if (s->type > 0 && c.generic && s->letter_tie < 0) {
    if (c.generic->letter_prob && !s->letter_prob) {
      s->letter_prob = NewFilledTable(c.table_size, -1.0);
      InheritLetterProbs(s, c.generic, c.table_size);
    }
    if (!s->letter_prior && c.generic->letter_prior && !c.only) {
      s->letter_prior = NewFilledTable(c.table_size, 0.0);
      InheritLetterPriors(s, c.generic, c.table_size);
    }
  }
}

void KeepGeneric() {
  ParseContext &c = Ctx();
  FreeState(c.generic);
  c.generic = DupState(c.work, c.K);
}

void AddTrans(const char *name, double p, double q) {
  ParseContext &c = Ctx();
  State *w = c.work;
  if (q <= 0 && c.rtrans > 0) q = c.rtrans * p;
  const int n = w->ntrans;
  const int t = StateNumber(name);
  // The buffers grow with the items: a block may name a target many times.
  const size_t need = static_cast<size_t>(n) + 1;
  if (c.targets.size() < need) {
    c.targets.resize(need);
    c.probs.resize(need);
    c.priors.resize(need);
  }
  w->target = c.targets.data();
  w->trans_prob = c.probs.data();
  if (w->trans_prior) w->trans_prior = c.priors.data();
  w->target[n] = t;
  w->trans_prob[n] = p;
  if (q > 0) {
    if (!w->trans_prior) {
      w->trans_prior = c.priors.data();
      for (int i = 0; i < n; ++i) w->trans_prior[i] = 0;
    }
    w->trans_prior[n] = q;
  } else if (w->trans_prior) {
    w->trans_prior[n] = 0;
  }
  w->ntrans = n + 1;
}

Model *ParseModelFile(const char *filename, const Alphabet *alphabet) {
  FILE *f = OpenRead(filename);
  ParseContext ctx;
  parse_ctx = &ctx;
  ctx.capacity = kNameTableStep;
  ctx.model = NewModel(ctx.capacity);
  ctx.model->order_map = CallocArray<int>(static_cast<size_t>(ctx.capacity));
  ctx.names.emplace_back("begin");
  ctx.numbers.emplace("begin", 0);
  Model *m = ctx.model;
  if (alphabet) {
    m->alphabet = DupAlphabet(alphabet);
    UseAlphabet(ctx);
  }
  ctx.work = NewState(nullptr);

  ScanStart(f, filename);
  const int result = ParseModel();
  ScanFinish();
  fclose(f);
  if (result == 0) fprintf(stderr, "Model in file \"%s\" parsed successfully.\n", filename);

  // After a syntax error the open block is missing; so is any name it (or an
  // earlier block) mentioned without a block of its own.
  m->nstates = static_cast<int>(ctx.names.size());
  for (int i = 0; i < m->nstates; ++i)
    if (!m->state[i]) FatalMessage("State %s not specified", ctx.names[static_cast<size_t>(i)].c_str());
  m->state[m->nstates] = ctx.generic;

  free(ctx.work->signal_name);
  free(ctx.work);
  parse_ctx = nullptr;
  return m;
}
