// Binary model image: a model saved as its records and arrays, field by field,
// little-endian, and loaded back without the text format.
#ifndef HMM_MODEL_BIN_H
#define HMM_MODEL_BIN_H

#include <cstddef>
#include <string>
#include <vector>

#include "model.h"

// Where each field sits in the three records. Two builds exist: one with
// 8-byte reference slots (records of 64, 24 and 176 bytes, the default) and one
// with 4-byte slots (40, 16 and 108 bytes). Their images cannot be mixed.
struct BinLayout {
  int ref;  // size of a reference slot
  // model record
  int model_size, m_states, m_count, m_capacity, m_alphabet, m_labels, m_maxorder, m_logmark, m_nnull, m_map, m_version;
  // alphabet record
  int alph_size, a_letters, a_k, a_kw, a_powers;
  // state record
  int state_size, s_name, s_end, s_label, s_order, s_order2, s_type, s_signal, s_sig0, s_sig1, s_targets, s_n, s_nemit,
      s_tlog, s_tprob, s_tcount, s_tprior, s_tnprior, s_ttie, s_tslave, s_tfix, s_llog, s_lprob, s_lcount, s_lprior,
      s_lnprior, s_ltie, s_lslave, s_lfix;
};

extern const BinLayout kBinLayout8;  // the image of this build
extern const BinLayout kBinLayout4;

// Writes the image of the model to the file (created or emptied); a file that
// cannot be written ends the run through FatalError (status 1).
void WriteModelBin(Model *model, const char *filename);
// Reads an image; a new model with a new alphabet (which the caller frees
// after the model, FreeModel then FreeAlphabet), its ties resolved. A file
// that cannot be read, or an image that is truncated or inconsistent, ends
// the run through FatalError (status 1) with the reason.
Model *ReadModelBin(const char *filename);

// The same for the given layout.
void WriteModelBinLayout(Model *model, const char *filename, const BinLayout &layout);
Model *ReadModelBinLayout(const char *filename, const BinLayout &layout);

// The image in memory, and the checked reader behind ReadModelBin: it returns
// none and sets *error (when given) to the reason for an image it refuses,
// leaving nothing allocated, and never ends the run.
std::vector<unsigned char> ModelImage(const Model *model, const BinLayout &layout);
Model *ModelFromImage(const unsigned char *data, std::size_t size, const BinLayout &layout, std::string *error);

#endif
