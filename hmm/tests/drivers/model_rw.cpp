// Test driver for the model reader and the text writer.
//
// usage: model_rw [-n] [-raw] [-dump] [-twice] [-alph MAIN] [-o OUT] MODEL
//   -n      no normalisation (values not given stay -1)
//   -raw    only parse: no completion
//   -dump   print every field of every state instead of the model text
//   -twice  write the model to OUT, read OUT back and write it to standard output
//   -alph   read MAIN first and read MODEL with its alphabet (as a null model)
//   -o OUT  write to OUT instead of standard output
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model.h"
#include "model_build.h"
#include "model_read.h"
#include "model_write.h"

namespace {

void Values(const char *what, const double *v, long n) {
  if (!v) return;
  printf("  %s:", what);
  for (long i = 0; i < n; ++i) printf(" %.6g", v[i]);
  printf("\n");
}

void Dump(const Model *m) {
  const int K = m->alphabet->K;
  printf("states %d nnull %d max_order %d labels \"%s\" version \"%s\" alphabet \"%s\" K %d\n", m->nstates, m->nnull,
         m->max_order, m->labels ? m->labels : "", m->version ? m->version : "(none)", m->alphabet->letters, K);
  printf("order map:");
  for (int j = 0; m->order_map && j < m->nstates; ++j) printf(" %d", m->order_map[j]);
  printf("\n");
  for (int i = 0; i <= m->nstates && i < m->capacity; ++i) {
    const State *s = m->state[i];
    if (!s) continue;
    printf("%s %d %s: type %d end %d label %d order %d:%d ties %d,%d slaves %d,%d fix %d,%d signal %s %d %d\n",
           i == m->nstates ? "generic" : "state", i, s->name ? s->name : "(none)", s->type, s->end, s->label, s->order,
           s->order2, s->trans_tie, s->letter_tie, s->trans_slave, s->letter_slave, s->trans_fix, s->letter_fix,
           s->signal_name ? s->signal_name : "-", s->signal_value[0], s->signal_value[1]);
    printf("  trans %d emit %d:", s->ntrans, s->nemit);
    for (int j = 0; j < s->ntrans; ++j) printf(" %d", s->target[j]);
    printf("\n");
    Values("probs", s->trans_prob, s->ntrans);
    Values("priors", s->trans_prior, s->ntrans);
    const long size = static_cast<long>(LetterTableSize(K, s->order));
    Values("letters", s->letter_prob, size);
    Values("letter priors", s->letter_prior, size);
  }
}

// Every model read here has an alphabet of its own.
void FreeModelAndAlphabet(Model *m) {
  Alphabet *a = m->alphabet;
  FreeModel(m);
  FreeAlphabet(a);
}

}  // namespace

int main(int argc, char **argv) {
  int normalize = 1, raw = 0, dump = 0, twice = 0;
  const char *main_model = nullptr, *out = nullptr;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (!strcmp(argv[i], "-n"))
      normalize = 0;
    else if (!strcmp(argv[i], "-raw"))
      raw = 1;
    else if (!strcmp(argv[i], "-dump"))
      dump = 1;
    else if (!strcmp(argv[i], "-twice"))
      twice = 1;
    else if (!strcmp(argv[i], "-alph") && i + 1 < argc)
      main_model = argv[++i];
    else if (!strcmp(argv[i], "-o") && i + 1 < argc)
      out = argv[++i];
    else
      break;
  }
  if (i + 1 != argc) {
    fprintf(stderr, "usage: model_rw [-n] [-raw] [-dump] [-twice] [-alph MAIN] [-o OUT] MODEL\n");
    return 2;
  }
  Model *main = main_model ? ReadModel(main_model, normalize) : nullptr;
  const Alphabet *alphabet = main ? main->alphabet : nullptr;
  Model *m = raw ? ParseModelFile(argv[i], alphabet) : ReadModelAlph(argv[i], normalize, alphabet);
  if (dump) {
    Dump(m);
  } else if (twice && out) {
    PrintModel(m, out);
    Model *again = ReadModel(out, normalize);
    PrintModel(again, nullptr);
    FreeModelAndAlphabet(again);
  } else {
    PrintModel(m, out);
  }
  FreeModelAndAlphabet(m);
  if (main) FreeModelAndAlphabet(main);
  return 0;
}
