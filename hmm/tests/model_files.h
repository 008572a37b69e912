// Helpers for tests that read model text: temporary model files, lookups by
// state name and the text the writer produces.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "model.h"
#include "model_build.h"
#include "model_read.h"
#include "model_write.h"

// A text that can stand in a test name: letters, digits and "_" only.
inline std::string Slug(const std::string &text) {
  std::string r;
  for (char c : text) r += isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return r;
}

// A fresh temporary file holding the text; returns its path.
inline std::string ModelFile(const std::string &text) {
  static int serial = 0;
  std::string path =
      testing::TempDir() + "hmm_model_" + std::to_string(getpid()) + "_" + std::to_string(++serial) + ".hmm";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The whole text of a file ("" when it cannot be read).
inline std::string ReadFileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Parses the text without completing the model; the success line on standard
// error is swallowed.
inline Model *ParseText(const std::string &text) {
  const std::string path = ModelFile(text);
  testing::internal::CaptureStderr();
  Model *m = ParseModelFile(path.c_str(), nullptr);
  testing::internal::GetCapturedStderr();
  return m;
}

// The same without swallowing standard error, for death tests.
inline Model *ParseTextLoud(const std::string &text) { return ParseModelFile(ModelFile(text).c_str(), nullptr); }

// Reads and completes the text as ReadModel does.
inline Model *ReadText(const std::string &text, int normalize = 1) {
  const std::string path = ModelFile(text);
  testing::internal::CaptureStderr();
  Model *m = ReadModel(path.c_str(), normalize);
  testing::internal::GetCapturedStderr();
  return m;
}

// ReadText without swallowing standard error, for death tests.
inline Model *ReadTextLoud(const std::string &text, int normalize = 1) {
  return ReadModel(ModelFile(text).c_str(), normalize);
}

// The number of the named state, or -1.
inline int StateIndex(const Model *m, const char *name) {
  for (int i = 0; i < m->nstates; ++i)
    if (m->state[i] && m->state[i]->name && !strcmp(m->state[i]->name, name)) return i;
  return -1;
}

// The named state, or null.
inline State *StateNamed(const Model *m, const char *name) {
  const int i = StateIndex(m, name);
  return i < 0 ? nullptr : m->state[i];
}

// What PrintModelText writes for the model.
inline std::string ModelText(const Model *m, const char *comment = nullptr, int with_counts = 0) {
  const std::string path = ModelFile("");
  PrintModelText(m, path.c_str(), comment, with_counts);
  return ReadFileText(path);
}

// Frees a model and its alphabet (a parsed model owns the alphabet it made).
inline void FreeParsed(Model *m) {
  Alphabet *a = m->alphabet;
  FreeModel(m);
  FreeAlphabet(a);
}
