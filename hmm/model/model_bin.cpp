// Binary model image. Every record is laid out byte by byte from the fields,
// never copied from memory, so no pointer value or stray padding reaches the
// file; the reader checks every size, number and reference before using it.
#include "model_bin.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "utils.h"

const BinLayout kBinLayout8 = {
    8,  64, 0,  8,  12, 16, 24, 32, 36, 40, 48, 56, 24,  0,   8,   12,  16,  176, 0,   8,   12,  16,  20,
    24, 32, 40, 42, 48, 56, 60, 64, 72, 80, 88, 96, 104, 108, 112, 120, 128, 136, 144, 152, 160, 164, 168,
};

const BinLayout kBinLayout4 = {
    4,  40, 0,  4,  8,  12, 16, 20, 24, 28, 32, 36, 16, 0,  4,  8,  12, 108, 0,  4,  8,  12,  16,
    20, 24, 28, 30, 32, 36, 40, 44, 48, 52, 56, 60, 64, 68, 72, 76, 80, 84,  88, 92, 96, 100, 104,
};

namespace {

// ---------------------------------------------------------------- writing

class Record {
 public:
  explicit Record(int size) : bytes_(size, 0) {}
  void Int(int off, std::int32_t v) { Put(off, static_cast<std::uint32_t>(v), 4); }
  void Short(int off, std::int16_t v) { Put(off, static_cast<std::uint16_t>(v), 2); }
  void Byte(int off, unsigned char v) { bytes_[off] = v; }
  // A reference slot says only whether the item is there.
  void Ref(int off, bool present) { bytes_[off] = present ? 1 : 0; }
  void AppendTo(std::vector<unsigned char> &out) const { out.insert(out.end(), bytes_.begin(), bytes_.end()); }

 private:
  void Put(int off, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_[off + i] = static_cast<unsigned char>(v >> (8 * i));
  }
  std::vector<unsigned char> bytes_;
};

void AppendInt(std::vector<unsigned char> &out, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(u >> (8 * i)));
}

void AppendInts(std::vector<unsigned char> &out, const int *v, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) AppendInt(out, v[i]);
}

void AppendReals(std::vector<unsigned char> &out, const double *v, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) {
    std::uint64_t u;
    std::memcpy(&u, &v[i], 8);
    for (int b = 0; b < 8; ++b) out.push_back(static_cast<unsigned char>(u >> (8 * b)));
  }
}

// A text block: its length plus 1, then the text and its terminating zero.
void AppendText(std::vector<unsigned char> &out, const char *s) {
  auto len = std::strlen(s);
  AppendInt(out, static_cast<std::int32_t>(len + 1));
  out.insert(out.end(), s, s + len + 1);
}

// ---------------------------------------------------------------- reading

// Every reading step returns false for an image it refuses and leaves the
// reason in *why; nothing it allocated is left behind.
bool Refuse(std::string *why, std::string reason) {
  *why = std::move(reason);
  return false;
}

std::string StateWhere(int i) { return "state " + std::to_string(i); }

std::int32_t GetInt(const unsigned char *rec, int off) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= std::uint32_t{rec[off + i]} << (8 * i);
  return static_cast<std::int32_t>(u);
}

class Reader {
 public:
  Reader(const unsigned char *p, std::size_t n, std::string *why) : p_(p), n_(n), why_(why) {}
  std::size_t Left() const { return n_ - pos_; }
  std::size_t Pos() const { return pos_; }
  std::string *Why() const { return why_; }
  // The next k bytes, or null (refused) when fewer are left.
  const unsigned char *Take(std::size_t k, const std::string &what) {
    if (k > Left()) {
      Refuse(why_, "image ends early in " + what);
      return nullptr;
    }
    const unsigned char *q = p_ + pos_;
    pos_ += k;
    return q;
  }
  bool Int(const std::string &what, std::int32_t *v) {
    const unsigned char *q = Take(4, what);
    if (q) *v = GetInt(q, 0);
    return q != nullptr;
  }

 private:
  const unsigned char *p_;
  std::size_t n_;
  std::string *why_;
  std::size_t pos_ = 0;
};

std::int16_t GetShort(const unsigned char *rec, int off) {
  return static_cast<std::int16_t>(rec[off] | (rec[off + 1] << 8));
}

bool GetRef(const unsigned char *rec, int off, int size) {
  for (int i = 0; i < size; ++i)
    if (rec[off + i]) return true;
  return false;
}

// n little-endian reals into a new array *out; none for n = 0.
bool ReadReals(Reader &in, std::int64_t n, const std::string &what, double **out) {
  if (n > static_cast<std::int64_t>(in.Left() / 8)) return Refuse(in.Why(), "image ends early in " + what);
  if (n == 0) return true;
  const unsigned char *q = in.Take(static_cast<std::size_t>(n) * 8, what);
  auto *v = AllocArray<double>(static_cast<std::size_t>(n));
  *out = v;
  for (std::int64_t i = 0; i < n; ++i) {
    std::uint64_t u = 0;
    for (int b = 0; b < 8; ++b) u |= std::uint64_t{q[8 * i + b]} << (8 * b);
    std::memcpy(&v[i], &u, 8);
  }
  return true;
}

// A text block into a new string *out; its length must count exactly the
// text and one zero.
bool ReadText(Reader &in, const std::string &what, char **out) {
  std::int32_t len = 0;
  if (!in.Int(what, &len)) return false;
  if (len < 1) return Refuse(in.Why(), "bad text length " + std::to_string(len) + " in " + what);
  const unsigned char *q = in.Take(static_cast<std::size_t>(len), what);
  if (!q) return false;
  if (q[len - 1] != 0 || std::memchr(q, 0, static_cast<std::size_t>(len - 1)) != nullptr)
    return Refuse(in.Why(), "text of " + what + " does not end with its only zero byte");
  auto *s = AllocArray<char>(static_cast<std::size_t>(len));
  std::memcpy(s, q, static_cast<std::size_t>(len));
  *out = s;
  return true;
}

}  // namespace

std::vector<unsigned char> ModelImage(const Model *m, const BinLayout &lay) {
  const Alphabet *a = m->alphabet;
  std::vector<unsigned char> out;

  Record mr(lay.model_size);
  mr.Ref(lay.m_states, m->state != nullptr);
  mr.Int(lay.m_count, m->nstates);
  mr.Int(lay.m_capacity, m->capacity);
  mr.Ref(lay.m_alphabet, a != nullptr);
  mr.Ref(lay.m_labels, m->labels != nullptr);
  mr.Int(lay.m_maxorder, m->max_order);
  mr.Int(lay.m_logmark, m->log_mark);
  mr.Int(lay.m_nnull, m->nnull);
  mr.Ref(lay.m_map, m->order_map != nullptr);
  mr.Ref(lay.m_version, m->version != nullptr);
  mr.AppendTo(out);

  Record ar(lay.alph_size);
  ar.Ref(lay.a_letters, a->letters != nullptr);
  ar.Int(lay.a_k, a->K);
  ar.Int(lay.a_kw, a->nletters);
  ar.Ref(lay.a_powers, a->power != nullptr);
  ar.AppendTo(out);
  out.insert(out.end(), a->letters, a->letters + a->nletters);

  if (m->labels) AppendText(out, m->labels);
  if (m->order_map) AppendInts(out, m->order_map, m->nstates);

  for (int i = 0; i < m->nstates; ++i) {
    const State *s = m->state[i];
    Record sr(lay.state_size);
    sr.Ref(lay.s_name, s->name != nullptr);
    sr.Int(lay.s_end, s->end);
    sr.Byte(lay.s_label, static_cast<unsigned char>(s->label));
    sr.Int(lay.s_order, s->order);
    sr.Int(lay.s_order2, s->order2);
    sr.Int(lay.s_type, s->type);
    sr.Ref(lay.s_signal, s->signal_name != nullptr);
    sr.Short(lay.s_sig0, s->signal_value[0]);
    sr.Short(lay.s_sig1, s->signal_value[1]);
    sr.Ref(lay.s_targets, s->target != nullptr);
    sr.Int(lay.s_n, s->ntrans);
    sr.Int(lay.s_nemit, s->nemit);
    sr.Ref(lay.s_tlog, s->trans_log != nullptr);
    sr.Ref(lay.s_tprob, s->trans_prob != nullptr);
    sr.Ref(lay.s_tcount, s->trans_count != nullptr);
    sr.Ref(lay.s_tprior, s->trans_prior != nullptr);
    sr.Ref(lay.s_tnprior, s->trans_nprior != nullptr);
    sr.Int(lay.s_ttie, s->trans_tie);
    sr.Int(lay.s_tslave, s->trans_slave);
    sr.Int(lay.s_tfix, s->trans_fix);
    sr.Ref(lay.s_llog, s->letter_log != nullptr);
    sr.Ref(lay.s_lprob, s->letter_prob != nullptr);
    sr.Ref(lay.s_lcount, s->letter_count != nullptr);
    sr.Ref(lay.s_lprior, s->letter_prior != nullptr);
    sr.Ref(lay.s_lnprior, s->letter_nprior != nullptr);
    sr.Int(lay.s_ltie, s->letter_tie);
    sr.Int(lay.s_lslave, s->letter_slave);
    sr.Int(lay.s_lfix, s->letter_fix);
    sr.AppendTo(out);

    if (s->name) AppendText(out, s->name);
    if (s->target) AppendInts(out, s->target, s->ntrans);
    for (const double *v : {s->trans_prob, s->trans_count, s->trans_prior, s->trans_nprior})
      if (v) AppendReals(out, v, s->ntrans);
    const std::int64_t p = LetterTableSize(a->K, s->order);
    for (const double *v : {s->letter_prob, s->letter_count, s->letter_prior, s->letter_nprior})
      if (v) AppendReals(out, v, p);
  }
  return out;
}

void WriteModelBinLayout(Model *model, const char *filename, const BinLayout &layout) {
  if (!filename) FatalError("WriteModelBin: Filename needed");
  std::vector<unsigned char> image = ModelImage(model, layout);
  FILE *f = std::fopen(filename, "wb");
  if (!f) FatalError(("WriteModelBin: Couldn't create file " + std::string(filename)).c_str());
  bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) FatalError(("WriteModelBin: Error writing file " + std::string(filename)).c_str());
}

void WriteModelBin(Model *model, const char *filename) { WriteModelBinLayout(model, filename, kBinLayout8); }

namespace {

// The blocks that follow state record r into s (its numbers already set).
bool ReadStateBlocks(Reader &in, const BinLayout &lay, const unsigned char *r, const Model *m, int count, int i,
                     State *s) {
  std::string *why = in.Why();
  const std::string where = StateWhere(i);
  const int k = m->alphabet->K;
  const int n = s->ntrans;
  const bool has_targets = GetRef(r, lay.s_targets, lay.ref);
  if (s->label != 0 && i > 0 && m->labels && !std::strchr(m->labels, s->label))
    return Refuse(why, where + " has a label that is not among the model's label letters");
  if (GetRef(r, lay.s_name, lay.ref) && !ReadText(in, "the name of " + where, &s->name)) return false;
  if (has_targets) {
    if (n > static_cast<std::int64_t>(in.Left() / 4)) return Refuse(why, "image ends early in the targets of " + where);
    if (n > 0) {
      s->target = AllocArray<int>(static_cast<std::size_t>(n));
      for (int j = 0; j < n; ++j) {
        std::int32_t t = 0;
        if (!in.Int("the targets of " + where, &t)) return false;
        if (t < 0 || t >= count)
          return Refuse(
              why, where + " has transition target " + std::to_string(t) + " outside 0.." + std::to_string(count - 1));
        s->target[j] = t;
      }
    }
  }
  double **tarrays[] = {&s->trans_prob, &s->trans_count, &s->trans_prior, &s->trans_nprior};
  const int toffs[] = {lay.s_tprob, lay.s_tcount, lay.s_tprior, lay.s_tnprior};
  for (int j = 0; j < 4; ++j)
    if (GetRef(r, toffs[j], lay.ref) && !ReadReals(in, n, "the transitions of " + where, tarrays[j])) return false;
  const std::int64_t p = LetterTableSize(k, s->order);  // within the limit: order <= highest order
  double **larrays[] = {&s->letter_prob, &s->letter_count, &s->letter_prior, &s->letter_nprior};
  const int loffs[] = {lay.s_lprob, lay.s_lcount, lay.s_lprior, lay.s_lnprior};
  for (int j = 0; j < 4; ++j)
    if (GetRef(r, loffs[j], lay.ref) && !ReadReals(in, p, "the letter table of " + where, larrays[j])) return false;
  // Probabilities that are no finite numbers would make every score NaN.
  // (Negative ones are values a model read without normalisation left unset.)
  for (std::int64_t j = 0; s->trans_prob && j < n; ++j)
    if (!std::isfinite(s->trans_prob[j]))
      return Refuse(why, where + " has a transition probability that is not a finite number");
  for (std::int64_t j = 0; s->letter_prob && j < p; ++j)
    if (!std::isfinite(s->letter_prob[j]))
      return Refuse(why, where + " has a letter probability that is not a finite number");
  return true;
}

// Reads one state record and its blocks into a new state *out. Ties are
// returned apart and left at -1 in the state until the whole image has been
// checked, so that a refused image frees every array it read.
bool ReadState(Reader &in, const BinLayout &lay, const Model *m, int count, int i, int *ttie, int *ltie, State **out) {
  std::string *why = in.Why();
  const std::string where = StateWhere(i);
  const unsigned char *r = in.Take(static_cast<std::size_t>(lay.state_size), where);
  if (!r) return false;
  const int k = m->alphabet->K;

  const std::int32_t n = GetInt(r, lay.s_n);
  const std::int32_t nemit = GetInt(r, lay.s_nemit);
  const std::int32_t order = GetInt(r, lay.s_order);
  const std::int32_t order2 = GetInt(r, lay.s_order2);
  *ttie = GetInt(r, lay.s_ttie);
  *ltie = GetInt(r, lay.s_ltie);
  const bool has_targets = GetRef(r, lay.s_targets, lay.ref);
  const bool has_tprob = GetRef(r, lay.s_tprob, lay.ref);

  if (n < 0) return Refuse(why, where + " has " + std::to_string(n) + " transitions");
  if (nemit < 0 || nemit > n)
    return Refuse(why, where + " has " + std::to_string(nemit) + " emitting targets of " + std::to_string(n));
  if (n > 0 && (!has_targets || !has_tprob))
    return Refuse(why, where + " has transitions without targets or probabilities");
  if (order < 0 || order > m->max_order)
    return Refuse(why, where + " has order " + std::to_string(order) + " outside 0.." + std::to_string(m->max_order));
  // Completion gives a state that emits nothing order 0 and leaves it the
  // second order of its file, which nothing uses from then on.
  const bool kept_order2 = GetInt(r, lay.s_type) < 1 && order == 0 && LetterTableSize(k, order2) >= 0;
  if (order2 < 0 || (order2 > order && !kept_order2))
    return Refuse(why, where + " has second order " + std::to_string(order2) + " outside 0.." + std::to_string(order));
  if (*ttie < -1 || *ttie >= count) return Refuse(why, where + " has transition tie " + std::to_string(*ttie));
  if (*ltie < -1 || *ltie == 0 || *ltie >= count)
    return Refuse(why, where + " has letter tie " + std::to_string(*ltie));

  State *s = NewState(nullptr);
  s->end = GetInt(r, lay.s_end);
  s->label = static_cast<char>(r[lay.s_label]);
  s->order = order;
  s->order2 = order2;
  s->type = GetInt(r, lay.s_type);
  s->signal_value[0] = GetShort(r, lay.s_sig0);
  s->signal_value[1] = GetShort(r, lay.s_sig1);
  s->ntrans = n;
  s->nemit = nemit;
  s->trans_slave = GetInt(r, lay.s_tslave);
  s->trans_fix = GetInt(r, lay.s_tfix);
  s->letter_slave = GetInt(r, lay.s_lslave);
  s->letter_fix = GetInt(r, lay.s_lfix);
  s->trans_tie = -1;
  s->letter_tie = -1;

  if (!ReadStateBlocks(in, lay, r, m, count, i, s)) {
    FreeState(s);
    return false;
  }
  *out = s;
  return true;
}

// The decoders rely on the form in which a model is read (completion and the
// null-state check): the null-state count is the number of states of type 0
// after the begin state; with null states, every transition list holds its
// emitting targets first and its null targets after them, a tied list as many
// of each as its root's, and a null state leads only to null states of higher
// number; without, every target counts as emitting. An image that breaks this
// would decode to numbers that mean nothing.
bool CheckDecodingOrder(const Model *m, std::string *why) {
  const int count = m->nstates;
  auto is_null = [m](int j) { return j == 0 || m->state[j]->type == 0; };
  int nulls = 0;
  for (int i = 1; i < count; ++i) nulls += m->state[i]->type == 0;
  if (nulls != m->nnull)
    return Refuse(why, "the model record gives " + std::to_string(m->nnull) + " null states, the states hold " +
                           std::to_string(nulls));
  for (int i = 0; i < count; ++i) {
    const State *s = m->state[i];
    if (m->nnull == 0) {
      if (s->nemit != s->ntrans)
        return Refuse(why, StateWhere(i) + " has " + std::to_string(s->nemit) + " emitting targets of " +
                               std::to_string(s->ntrans) + " in a model without null states");
      continue;
    }
    if (s->trans_tie >= 0 && s->nemit != m->state[s->trans_tie]->nemit)
      return Refuse(why, StateWhere(i) + " has another number of emitting targets than the state it is tied to");
    for (int k = 0; k < s->ntrans; ++k) {
      const int t = s->target[k];
      if (is_null(t) != (k >= s->nemit))
        return Refuse(why, StateWhere(i) + " does not list its emitting targets first and its null targets after them");
      if (is_null(t) && is_null(i) && t <= i)
        return Refuse(why, StateWhere(i) + " is a null state leading to the lower null state " + std::to_string(t));
    }
  }
  return true;
}

// The states after the model and alphabet records (and the label letters)
// into m, their ties apart in ttie and ltie, checked to end.
bool ReadStates(Reader &in, const BinLayout &lay, Model *m, bool has_map, std::vector<int> &ttie,
                std::vector<int> &ltie) {
  std::string *why = in.Why();
  const int count = static_cast<int>(ttie.size());
  if (has_map) {
    m->order_map = CallocArray<int>(static_cast<std::size_t>(count));
    for (int j = 0; j < count; ++j) {
      std::int32_t e = 0;
      if (!in.Int("the state order map", &e)) return false;
      if (e < 0 || e >= count)
        return Refuse(why, "state order map entry " + std::to_string(e) + " outside 0.." + std::to_string(count - 1));
      m->order_map[j] = e;
    }
  }
  for (int i = 0; i < count; ++i) {
    if (!ReadState(in, lay, m, count, i, &ttie[i], &ltie[i], &m->state[i])) return false;
    m->nstates = i + 1;
  }
  if (in.Left() != 0) return Refuse(why, std::to_string(in.Left()) + " bytes follow the last state");

  // Tie chains must end; a cycle would never be left.
  int root = 0;
  for (int i = 0; i < count; ++i) {
    if (!TieRoot(
            i, 0, count, [&ttie](int j) { return ttie[j]; }, &root))
      return Refuse(why, "the transition ties of " + StateWhere(i) + " form a cycle");
    if (!TieRoot(
            i, 1, count, [&ltie](int j) { return ltie[j]; }, &root))
      return Refuse(why, "the letter ties of " + StateWhere(i) + " form a cycle");
  }
  return true;
}

// What the decoders need of every state once the ties are resolved.
bool CheckResolved(const Model *m, const std::vector<int> &n_before, const std::vector<int> &ltie, std::string *why) {
  for (int i = 0; i < m->nstates; ++i) {
    State *s = m->state[i];
    if (s->ntrans != n_before[i]) s->nemit = s->ntrans;  // took its root's targets, as in completion
    if (s->ntrans > 0 && !s->trans_prob) return Refuse(why, StateWhere(i) + " has transitions without probabilities");
    if (s->type > 0 && i > 0 && !s->letter_prob) return Refuse(why, StateWhere(i) + " emits but has no letter table");
    if (s->type == 0 && ltie[i] < 0 && s->letter_prob)
      return Refuse(why, StateWhere(i) + " is a null state with a letter table");
  }
  return CheckDecodingOrder(m, why);
}

// The model of the image into *out, or false with the reason in *why. The
// alphabet, once made, is left in *alphabet_out (never freed with the model).
bool ParseImage(const unsigned char *data, std::size_t size, const BinLayout &lay, Alphabet **alphabet_out, Model **out,
                std::string *why) {
  Reader in(data, size, why);
  const unsigned char *mr = in.Take(static_cast<std::size_t>(lay.model_size), "the model record");
  if (!mr) return false;
  const std::int32_t count = GetInt(mr, lay.m_count);
  const std::int32_t max_order = GetInt(mr, lay.m_maxorder);
  const std::int32_t n_null = GetInt(mr, lay.m_nnull);
  const bool has_labels = GetRef(mr, lay.m_labels, lay.ref);
  const bool has_map = GetRef(mr, lay.m_map, lay.ref);

  const unsigned char *ar = in.Take(static_cast<std::size_t>(lay.alph_size), "the alphabet record");
  if (!ar) return false;
  const std::int32_t k = GetInt(ar, lay.a_k);
  const std::int32_t kw = GetInt(ar, lay.a_kw);
  if (k < 1 || kw < k || kw > 255)
    return Refuse(why,
                  "bad alphabet size: " + std::to_string(k) + " letters, " + std::to_string(kw) + " with wildcards");
  const unsigned char *letters = in.Take(static_cast<std::size_t>(kw), "the alphabet letters");
  if (!letters) return false;
  if (std::memchr(letters, 0, static_cast<std::size_t>(kw)))
    return Refuse(why, "the alphabet letters hold a zero byte");
  if (max_order < 0 || LetterTableSize(k, max_order) < 0)
    return Refuse(why, "bad highest order " + std::to_string(max_order));
  if (count < 1) return Refuse(why, "bad state count " + std::to_string(count));
  if (n_null < 0 || n_null >= count) return Refuse(why, "bad null-state count " + std::to_string(n_null));

  // The alphabet is never owned by the model; until the model is returned it is ours.
  std::string text(reinterpret_cast<const char *>(letters), static_cast<std::size_t>(kw));
  Alphabet *a = NewAlphabet(text.c_str(), k);
  *alphabet_out = a;
  a->power = AllocArray<int>(static_cast<std::size_t>(max_order) + 1);
  a->power[0] = k + 1;
  for (int j = 1; j <= max_order; ++j) a->power[j] = a->power[j - 1] * (k + 1);

  char *labels = nullptr;
  if (has_labels && !ReadText(in, "the label letters", &labels)) return false;
  // Every state takes at least its record, so the count is bounded by the image.
  const std::int64_t need = std::int64_t{count} * (lay.state_size + (has_map ? 4 : 0));
  if (need > static_cast<std::int64_t>(in.Left())) {
    std::free(labels);
    return Refuse(why, "image ends early: " + std::to_string(count) + " states do not fit");
  }

  Model *m = NewModel(count);
  m->alphabet = a;
  m->labels = labels;
  m->max_order = max_order;
  m->nnull = n_null;
  m->log_mark = 0;
  std::vector<int> ttie(static_cast<std::size_t>(count), -1), ltie(static_cast<std::size_t>(count), -1);
  if (!ReadStates(in, lay, m, has_map, ttie, ltie)) {
    FreeModel(m);
    return false;
  }

  // The image holds a tied state's shared arrays once more; drop those copies so
  // that the state shares its root's arrays again, as after reading a text model.
  std::vector<int> n_before(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    State *s = m->state[i];
    n_before[i] = s->ntrans;
    if (ttie[i] >= 0) {
      for (double **v : {&s->trans_prob, &s->trans_prior, &s->trans_nprior}) {
        std::free(*v);
        *v = nullptr;
      }
      if (!s->trans_slave) {
        std::free(s->trans_count);
        s->trans_count = nullptr;
      }
      s->trans_tie = ttie[i];
    }
    if (ltie[i] > 0) {
      for (double **v : {&s->letter_prob, &s->letter_prior, &s->letter_nprior}) {
        std::free(*v);
        *v = nullptr;
      }
      if (!s->letter_slave) {
        std::free(s->letter_count);
        s->letter_count = nullptr;
      }
      s->letter_tie = ltie[i];
    }
  }
  ResolveTies(m);  // cannot stop the run: every tie is in range and every chain ends
  if (!CheckResolved(m, n_before, ltie, why)) {
    FreeModel(m);
    return false;
  }
  *out = m;
  return true;
}

}  // namespace

Model *ModelFromImage(const unsigned char *data, std::size_t size, const BinLayout &layout, std::string *error) {
  Alphabet *a = nullptr;
  Model *m = nullptr;
  std::string why;
  if (!ParseImage(data, size, layout, &a, &m, &why)) {
    FreeAlphabet(a);
    if (error) *error = why;
    return nullptr;
  }
  return m;
}

Model *ReadModelBinLayout(const char *filename, const BinLayout &layout) {
  if (!filename) FatalError("ReadModelBin: Filename needed");
  FILE *f = OpenRead(filename);
  std::vector<unsigned char> image;
  unsigned char buf[65536];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) image.insert(image.end(), buf, buf + got);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) FatalError(("ReadModelBin: Error reading file " + std::string(filename)).c_str());
  std::string why;
  Model *m = ModelFromImage(image.data(), image.size(), layout, &why);
  if (!m) FatalError(("ReadModelBin: " + std::string(filename) + " is not a usable model image: " + why).c_str());
  return m;
}

Model *ReadModelBin(const char *filename) { return ReadModelBinLayout(filename, kBinLayout8); }
