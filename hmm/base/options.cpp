// Table-driven command-line options: parsing, option files, usage listing.
#include "options.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

bool isValueKind(int kind) { return kind == 's' || kind == 'd' || kind == 'i' || kind == 'f'; }
bool isListKind(int kind) { return kind == 'I' || kind == 'F'; }

// The entry an alias stands for: the first entry of the table with its variable.
const CLoption* firstWithVariable(const CLoption* table, const void* variable) {
  // An alias in the table always finds at least itself, so an alias that is the only entry for its
  // variable becomes its own target and is then refused as not understood.
  for (const CLoption* e = table; e->variable; ++e)
    if (e->variable == variable) return e;
  return nullptr;
}

// The first alias (another entry) naming this entry's variable, for the listing.
const CLoption* firstAliasOf(const CLoption* table, const CLoption* entry) {
  for (const CLoption* e = table; e->variable; ++e)
    if (e != entry && e->kind == CL_ALIAS && e->variable == entry->variable) return e;
  return nullptr;
}

[[noreturn]] void notUnderstood(const char* value) {
  fprintf(stderr, "Didn't understand %s\n", value);
  exit(1);  // a value that does not scan is a failure, never a success
}

// True for "" and for an all-space value, so scanValue leaves the variable unchanged for either.
bool allBlank(const char* p) {
  while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
  return *p == '\0';
}

// Scans one value by the entry's kind, with the semantics of the scanf
// conversions: an empty or all-blank value reads nothing and changes nothing;
// a value that begins with something unreadable is an error.
void scanValue(int kind, void* variable, const char* value) {
  if (allBlank(value)) return;
  const char* p = value;
  while (isspace(static_cast<unsigned char>(*p))) ++p;
  switch (kind) {
  case 's': {
    const char* end = p;
    while (*end && !isspace(static_cast<unsigned char>(*end))) ++end;
    // Only the first word is kept: the value "a b" stores "a".
    static_cast<std::string*>(variable)->assign(p, end);
    return;
  }
  case 'd':
  case 'i': {
    char* end = nullptr;
    errno = 0;
    // Base 0 for 'i' accepts "0x1f" and octal "017". Text after the digits is left unread, as with
    // scanf, so "7x" stores 7. The range test is needed because long can be wider than int.
    long v = strtol(p, &end, kind == 'd' ? 10 : 0);
    if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX) notUnderstood(value);
    *static_cast<int*>(variable) = static_cast<int>(v);
    return;
  }
  case 'f': {
    char* end = nullptr;
    double v = strtod(p, &end);
    if (end == p) notUnderstood(value);
    *static_cast<double*>(variable) = v;
    return;
  }
  default: return;
  }
}

// atoi without its undefined behaviour on overflow: out-of-range values saturate.
int listInt(const char* word) {
  // With no end check, a word that is not a number gives 0, and strtol's own LONG_MIN/LONG_MAX on
  // overflow are then clamped to the int range.
  long v = strtol(word, nullptr, 10);
  if (v < INT_MIN) return INT_MIN;
  if (v > INT_MAX) return INT_MAX;
  return static_cast<int>(v);
}

void setList(int kind, void* variable, const std::vector<const char*>& values) {
  if (kind == 'I') {
    auto& list = *static_cast<std::vector<int>*>(variable);
    list.clear();
    for (const char* v : values) list.push_back(listInt(v));
  } else {
    auto& list = *static_cast<std::vector<double>*>(variable);
    list.clear();
    // atof gives 0 for a word that does not start with a number.
    for (const char* v : values) list.push_back(atof(v));
  }
}

void printValue(FILE* stream, int kind, const void* variable) {
  switch (kind) {
  case 's': fputs(static_cast<const std::string*>(variable)->c_str(), stream); break;
  case 'd':
  case 'i': fprintf(stream, "%d", *static_cast<const int*>(variable)); break;
  case 'f':
    // The value passes through float before printing with six decimals, so 0.1234567 is shown as
    // 0.123457.
    fprintf(stream, "%f", static_cast<double>(static_cast<float>(*static_cast<const double*>(variable))));
    break;
  case 'I': {
    const auto& list = *static_cast<const std::vector<int>*>(variable);
    if (list.empty()) fputs("<NULL>", stream);
    for (int v : list) fprintf(stream, " %d", v);
    break;
  }
  case 'F': {
    const auto& list = *static_cast<const std::vector<double>*>(variable);
    if (list.empty()) fputs("<NULL>", stream);
    for (double v : list) fprintf(stream, " %f", static_cast<double>(static_cast<float>(v)));
    break;
  }
  default: break;
  }
}

}  // namespace

void CLerror(const char* format, const char* argument, const CLoption* table) {
  std::string message(format);
  // Only the first "%s" is replaced, by plain text, so a '%' in the argument is printed literally.
  // A null argument becomes empty.
  if (size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, argument ? argument : "");
  fprintf(stderr, "\nERROR: %s\n\n", message.c_str());
  CLusage(stderr, table);
  exit(1);
}

int CLparse(int count, char** words, const CLoption* table) {
  return CLparse(count, const_cast<const char* const*>(words), table);
}

int CLparse(int count, const char* const* words, const CLoption* table) {
  const CLoption* cursor = table;  // next positional entry; restarts on every call
  int w = 1;
  while (w < count) {
    const char* word = words[w];
    // Every word that starts with '-' is taken as an option, including a negative number given as
    // a positional argument.
    if (word[0] != '-') {
      while (cursor->variable && cursor->name) ++cursor;
      if (!cursor->variable) CLerror("Too many arguments", nullptr, table);
      if (isListKind(cursor->kind))
        setList(cursor->kind, cursor->variable, {word});
      else
        scanValue(cursor->kind, cursor->variable, word);
      ++cursor;
      ++w;
      continue;
    }

    // Longest name that the word begins with; "no" forms count two more letters
    // but compete with the name's own length. Ties keep the earlier entry.
    const char* text = word + 1;
    const CLoption* best = nullptr;
    size_t bestLength = 0;
    bool negated = false;
    // Names are matched as prefixes of the word, so "-nstates5" against names "n" and "nstates"
    // picks "nstates" (7 letters) and leaves "5" as the attached value.
    for (const CLoption* e = table; e->variable; ++e) {
      if (!e->name) continue;
      size_t L = strlen(e->name);
      bool replaced = false;
      if (strncmp(text, e->name, L) == 0 && L > bestLength) {
        best = e;
        bestLength = L;
        negated = false;
        replaced = true;
      }
      // Take "-noverbose" with the switch "verbose": bestLength becomes 7+2=9, which places the
      // attached text just after the name. A plain name must be longer than 9 letters to win over
      // that match.
      if (!replaced && (e->kind == CL_SWITCH || e->kind == CL_ALIAS) && strncmp(word, "-no", 3) == 0 &&
          strncmp(word + 3, e->name, L) == 0 && L > bestLength) {
        best = e;
        bestLength = L + 2;
        negated = true;
      }
    }
    if (!best) CLerror("Didn't understand %s", word, table);

    // The entry the alias stands for decides how the word is handled, by its kind and its
    // variable.
    const CLoption* target = best->kind == CL_ALIAS ? firstWithVariable(table, best->variable) : best;
    // "-f 3" is separate, with its value in the next word. "-f3" has "3" attached.
    bool separate = strlen(word) == 1 + bestLength;
    const char* attached = word + 1 + bestLength;

    if (target->kind == CL_SWITCH) {
      *static_cast<int*>(target->variable) = negated ? 0 : 1;
      ++w;
    } else if (isValueKind(target->kind)) {
      if (separate) {
        if (w + 1 >= count) CLerror("You have to give argument after %s\n", word, table);
        scanValue(target->kind, target->variable, words[w + 1]);
        w += 2;
      } else {
        scanValue(target->kind, target->variable, attached);
        ++w;
      }
    } else if (isListKind(target->kind)) {
      // The first value is always taken (it may be negative); further values
      // run up to the next word that begins with "-".
      std::vector<const char*> values;
      // For "-w 1 2 -x", the values are {1, 2} and parsing resumes at "-x". For "-w 1 -2", the
      // list is {1} and "-2" is parsed as an option.
      int next = w + 1;
      if (separate) {
        if (next >= count) CLerror("You have to give argument after %s\n", word, table);
        values.push_back(words[next++]);
      } else {
        values.push_back(attached);
      }
      while (next < count && words[next][0] != '-') values.push_back(words[next++]);
      setList(target->kind, target->variable, values);
      w = next;
    } else {
      CLerror("Didn't understand %s", word, table);
    }
  }
  // Each step either advances w to at most count or exits, so the value returned is always count.
  return w;
}

std::vector<std::string> CLfileWords(FILE* file, const char* filename) {
  std::string text;
  bool continuing = false;
  char* line = nullptr;
  size_t capacity = 0;
  ssize_t n;
  while ((n = getline(&line, &capacity, file)) != -1) {
    std::string_view s(line, static_cast<size_t>(n));
    if (!continuing) {
      // Only a line that starts with a letter opens a new option; blank, indented and '#' lines
      // are skipped. A line that continues the one before is taken whatever its first character
      // is.
      if (!isalpha(static_cast<unsigned char>(s[0]))) continue;
      text += '-';
    }
    continuing = false;
    for (size_t i = 0; i < s.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      // A '\' in the first column does not count as a continuation and is kept as text.
      if (c == '\\' && i > 0) {  // continue on the next line; the rest is ignored
        // The space keeps the last word of this line apart from the first word of the next.
        if (!text.empty() && text.back() != ' ') text += ' ';
        continuing = true;
        break;
      }
      if (isspace(c)) {
        // Runs of white space, line breaks included, collapse to one space. For example, "w  1
        // 2\n" becomes "-w 1 2 ".
        if (!text.empty() && text.back() != ' ') text += ' ';
      } else {
        text += static_cast<char>(c);
      }
    }
  }
  free(line);
  if (continuing) {
    fprintf(stderr, "File %s ended after a \\\n", filename);
    exit(100);
  }
  // The text holds no double spaces, so splitting on single spaces gives exactly the words.
  std::vector<std::string> words;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) words.emplace_back(text, start, end - start);
    start = end + 1;
  }
  return words;
}

void CLfile(const CLoption* table, const char* filename) {
  FILE* file = fopen(filename, "r");
  if (!file) {
    fprintf(stderr, "Error: Couldn't open file %s\n", filename);
    exit(1);
  }
  std::vector<std::string> words = CLfileWords(file, filename);
  fclose(file);
  std::vector<const char*> argv;
  // The file name fills argv[0], because CLparse starts at index 1. The pointers stay valid
  // because words outlives the CLparse call. Positional entries restart at the first one, as in
  // every CLparse call.
  argv.push_back(filename);
  for (const auto& w : words) argv.push_back(w.c_str());
  CLparse(static_cast<int>(argv.size()), argv.data(), table);
}

// The table is listed in three passes, in table order: unnamed positionals, then named value and
// list options, then switches. An alias matches none of these passes, so it is printed only on the
// line above the first entry that shares its variable.
void CLusage(FILE* stream, const CLoption* table) {
  bool first = true;
  int number = 0;
  for (const CLoption* e = table; e->variable; ++e) {
    if (e->name) continue;
    if (first) fputs("Arguments:\n", stream);
    first = false;
    fprintf(stream, "\tArg. %d: %s\n", ++number, e->help);
    fputs("\t\tCurrent value: ", stream);
    printValue(stream, e->kind, e->variable);
    fputs("\n", stream);
  }
  first = true;
  for (const CLoption* e = table; e->variable; ++e) {
    if (!e->name || !(isValueKind(e->kind) || isListKind(e->kind))) continue;
    if (first) fputs("Options:\n", stream);
    first = false;
    if (const CLoption* alias = firstAliasOf(table, e)) fprintf(stream, "\t-%s <val>\n", alias->name);
    fprintf(stream, "\t-%s <val>: %s\n", e->name, e->help);
    fputs("\t\tCurrent value: ", stream);
    printValue(stream, e->kind, e->variable);
    fputs("\n", stream);
  }
  first = true;
  for (const CLoption* e = table; e->variable; ++e) {
    if (!e->name || e->kind != CL_SWITCH) continue;
    if (first) fputs("Switches:\n", stream);
    first = false;
    if (const CLoption* alias = firstAliasOf(table, e)) fprintf(stream, "\t-%s\n", alias->name);
    fprintf(stream, "\t-%s: %s\n", e->name, e->help);
    fprintf(stream, "\t\tCurrent value: %s\n", *static_cast<const int*>(e->variable) ? "on" : "off");
  }
}

void CLprintValues(FILE* stream, const CLoption* table) {
  for (const CLoption* e = table; e->variable; ++e) {
    if (!e->name || e->kind == CL_ALIAS) continue;
    // An empty text is left out for the same reason as an empty list below.
    if (e->kind == 's' && static_cast<const std::string*>(e->variable)->empty()) continue;
    // An absent list has no option-file form: "name" alone would take the
    // next line's option as its first value when read back.
    if (e->kind == 'I' && static_cast<const std::vector<int>*>(e->variable)->empty()) continue;
    if (e->kind == 'F' && static_cast<const std::vector<double>*>(e->variable)->empty()) continue;
    // An off switch is written as "noNAME". CLfileWords adds the leading '-', so "noverbose" reads
    // back as "-noverbose".
    if (e->kind == CL_SWITCH && !*static_cast<const int*>(e->variable)) fputs("no", stream);
    fprintf(stream, "%s ", e->name);
    // Values go through printValue, so what CLfile reads back is the six-decimal, float-rounded
    // value.
    if (e->kind != CL_SWITCH) printValue(stream, e->kind, e->variable);
    fputs("\n", stream);
  }
}
