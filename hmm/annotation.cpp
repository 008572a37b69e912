// State annotation for the decoder program's PrintStates output.
#include "annotation.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model.h"
#include "utils.h"

namespace {
// Position k of the model's state order (k from 1) gets letter k-1; the static_assert keeps the
// count at 126, the bound DefaultAnnotation checks.
const char kDefaultLetters[] =
    "1234567890"
    "abcdefghijklmnopqrstuvwxyz"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "[]{}<>(),.;:`'-_=+~!?@#$%^&/|\"\\"
    "*********************************";
static_assert(sizeof(kDefaultLetters) - 1 == 126, "126 default annotation letters");
}  // namespace

// A later line that names the same state overwrites the earlier letter.
char* ReadAnnotation(const Model* model, const char* filename) {
  FILE* in = OpenRead(filename);
  char* annotation = CallocArray<char>(static_cast<size_t>(model->nstates) + 1);
  char* line = nullptr;
  size_t capacity = 0;
  while (getline(&line, &capacity, in) != -1) {
    // A word, then the first non-blank character after it.
    const char* p = line;
    while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
    const char* wordEnd = p;
    while (*wordEnd && !isspace(static_cast<unsigned char>(*wordEnd))) ++wordEnd;
    if (wordEnd == p) continue;
    const char* letter = wordEnd;
    while (*letter && isspace(static_cast<unsigned char>(*letter))) ++letter;
    // A line with a word but nothing after it, such as "start", sets no letter.
    if (!*letter) continue;
    std::string word(p, wordEnd);
    // State 0 never gets a letter.
    for (int i = 1; i < model->nstates; ++i) {
      const State* s = model->state[i];
      if (s && s->name && word == s->name) {
        annotation[i] = *letter;
        break;
      }
    }
  }
  free(line);
  fclose(in);
  return annotation;
}

char* DefaultAnnotation(const Model* model) {
  int n = model->nstates;
  if (n >= 126) return nullptr;
  char* annotation = CallocArray<char>(static_cast<size_t>(n) + 1);
  for (int k = 1; k < n; ++k) {
    // With order_map, position k names the state: for n=4 and order_map {_,3,1,2}, state 3 gets
    // '1', state 1 gets '2' and state 2 gets '3'; a state number outside 0..n-1 is skipped.
    int state = model->order_map ? model->order_map[k] : k;
    if (state >= 0 && state < n) annotation[state] = kDefaultLetters[k - 1];
  }
  return annotation;
}
