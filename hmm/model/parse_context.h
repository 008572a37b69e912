// The process-wide state of one model-file parse: the model being built, the
// state-name table, the working state of the open block with its buffers, and
// the kept generic state. It exists only while ParseModelFile runs; the
// grammar actions, the state builder and the letter lists share it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "model.h"

struct ParseContext {
  Model *model = nullptr;

  // State names by number; entry 0 is "begin". The capacity grows by 100
  // and the model's state array and order map follow it, keeping one slot
  // free after the last name for the kept generic state.
  std::vector<std::string> names;
  std::unordered_map<std::string, int> numbers;
  int capacity = 0;

  // The block being read. Its arrays point into the buffers below until
  // FinishState copies it into the model.
  State *work = nullptr;
  std::string work_name;
  std::vector<int> targets;
  std::vector<double> probs;
  std::vector<double> priors;
  // The letter table of the open block: a block of letter_capacity entries
  // (malloc), handed to the state FinishState makes when that state owns its
  // letters, so a large table is filled once and never copied.
  double *letter_table = nullptr;
  int64_t letter_capacity = 0;
  std::vector<double> prior_buf;  // zeroed for a list when its first prior arrives
  bool priors_zeroed = false;

  ParseContext() = default;
  ParseContext(const ParseContext &) = delete;
  ParseContext &operator=(const ParseContext &) = delete;
  ~ParseContext() { free(letter_table); }

  State *generic = nullptr;  // copy of the last generic block, or none

  int K = 0;            // number of letters
  std::string letters;  // the K letters, without wildcards

  // Per block.
  int64_t table_size = 0;  // letter-table size, 0 until a letter list or the block end sets it
  int table_order = 0;     // the order the table was sized for
  bool only = false;       // an "only" list was met: nothing more from the generic
  double rtrans = 0;       // prior factors; 0 means none
  double rletter = 0;
};

// The context of the running parse: ParseModelFile points it at its own and
// resets it to null before returning.
extern ParseContext *parse_ctx;
