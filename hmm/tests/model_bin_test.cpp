// Binary model image: byte layout, round trip, and refusal of bad images.
#include "model_bin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "model.h"
#include "utils.h"

namespace {

// Copies the listed values into an AllocArray buffer, so a test model can hold them as one of its
// own arrays.
double *Reals(std::initializer_list<double> v) {
  double *a = AllocArray<double>(v.size());
  std::copy(v.begin(), v.end(), a);
  return a;
}

int *Ints(std::initializer_list<int> v) {
  int *a = AllocArray<int>(v.size());
  std::copy(v.begin(), v.end(), a);
  return a;
}

// Fills n values stepping by 0.125 from start; for example, Table(9, 0.01) gives 0.01, 0.135 and
// so on up to 1.01. Each entry differs from the others, so a misplaced entry would not compare
// equal.
double *Table(int64_t n, double start) {
  double *a = AllocArray<double>(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) a[i] = start + 0.125 * static_cast<double>(i);
  return a;
}

// A model made in code, with its alphabet, freed together.
struct Built {
  // Both pointers start null, so a model built only in part can still be destroyed.
  Model *m = nullptr;
  Alphabet *a = nullptr;
  Built() = default;
  // Copying is deleted because the destructor frees both the model and the alphabet, and a copy
  // would free them a second time.
  Built(const Built &) = delete;
  Built &operator=(const Built &) = delete;
  ~Built() {
    FreeModel(m);
    FreeAlphabet(a);
  }
};

// Grows the state array four slots at a time when it is full, then appends the state.
void AddState(Model *m, State *s) {
  if (m->nstates == m->capacity) ResizeModel(m, m->capacity + 4);
  m->state[m->nstates++] = s;
}

// Sets power[k] to (K+1)^(k+1). For K = 2 and max_order 1 this gives {3, 9}, which is the size of
// an order-0 table and an order-1 table, as the round-trip test checks.
void BuildPowers(Alphabet *a, int max_order) {
  free(a->power);
  a->power = AllocArray<int>(static_cast<size_t>(max_order) + 1);
  a->power[0] = a->K + 1;
  for (int k = 1; k <= max_order; ++k) a->power[k] = a->power[k - 1] * (a->K + 1);
}

// A small model whose image is pinned byte by byte (536 bytes): four letters, a
// begin state with one transition and no letter table, and an order-0 state S
// with two transitions.
void SmallModel(Built &b) {
  // Four letters and no wildcards, so both K and K + W are 4 in the pinned image.
  b.a = NewAlphabet("WXYZ", 4);
  BuildPowers(b.a, 0);
  // Capacity 2 matches the two states, so no ResizeModel happens and the capacity field reads 2.
  b.m = NewModel(2);
  b.m->alphabet = b.a;
  State *begin = NewState("begin");
  begin->type = 0;
  begin->end = 0;
  begin->ntrans = begin->nemit = 1;
  begin->target = Ints({1});
  begin->trans_prob = Reals({1.0});
  AddState(b.m, begin);
  State *s = NewState("S");
  s->ntrans = s->nemit = 2;
  s->target = Ints({1, 0});
  s->trans_prob = Reals({0.75, 0.25});
  // An order-0 table over four letters has K + 1 = 5 entries, and its last value (0.25) ends the
  // image.
  s->letter_prob = Reals({0.1, 0.2, 0.3, 0.4, 0.25});
  AddState(b.m, s);
}

// A model that uses every field the image carries: wildcards, label letters,
// an order map, counts and priors, an order-1 state, a slave-tied state, a
// letter tie, signals, fix flags and a version text.
void RichModel(Built &b) {
  // The order-1 tables here have (2+1)^2 = 9 entries, which is why the helix tables are built with
  // Table(9, ...).
  b.a = NewAlphabet("ACx", 2);  // two letters, one wildcard
  BuildPowers(b.a, 1);
  Model *m = b.m = NewModel(8);
  m->alphabet = b.a;
  m->max_order = 1;
  m->nnull = 1;
  m->labels = StrDup("HE");

  State *begin = NewState("begin");
  begin->type = 0;
  begin->end = 0;
  begin->ntrans = 2;
  begin->nemit = 1;
  begin->target = Ints({1, 4});
  begin->trans_prob = Reals({0.6, 0.4});
  begin->trans_count = Reals({0, 0});
  AddState(m, begin);

  State *h = NewState("helix");
  h->label = 'H';
  h->order = 1;
  h->order2 = 1;
  // A negative value and a large value exercise the sign and the full width of the signal fields.
  h->signal_value[0] = -2;
  h->signal_value[1] = 30000;
  h->ntrans = h->nemit = 3;
  h->target = Ints({1, 2, 3});
  h->trans_prob = Reals({0.5, 0.25, 0.25});
  h->trans_count = Reals({1.5, 2.5, 3.5});
  h->trans_prior = Reals({1, 2, 3});
  h->trans_nprior = Reals({1.0 / 6, 2.0 / 6, 3.0 / 6});
  h->letter_prob = Table(9, 0.01);
  h->letter_count = Table(9, 7);
  h->letter_prior = Table(9, 1);
  h->letter_nprior = Table(9, 0.5);
  h->trans_fix = 1;
  h->letter_fix = 2;
  h->type = 12;
  AddState(m, h);

  // Tied to helix for both; keeps transition counts of its own.
  State *h2 = NewState("helix2");
  h2->label = 'H';
  h2->ntrans = h2->nemit = 3;
  // This state has no probability or prior arrays of its own: ResolveTies gives it helix's arrays,
  // while the counts set here stay its own.
  h2->target = Ints({2, 1, 3});
  h2->trans_tie = 1;
  h2->trans_slave = 1;
  h2->trans_count = Reals({9, 8, 7});
  h2->letter_tie = 1;
  AddState(m, h2);

  State *e = NewState("E");
  e->label = 'E';
  e->end = 7;
  e->ntrans = e->nemit = 1;
  e->target = Ints({3});
  e->trans_prob = Reals({1});
  e->letter_prob = Reals({0.3, 0.7, 0.5});
  e->letter_count = Reals({0, 0, 0});
  AddState(m, e);

  State *n = NewState("n1");
  n->type = 0;
  n->ntrans = n->nemit = 1;
  n->target = Ints({3});
  n->trans_prob = Reals({1});
  AddState(m, n);

  // Sized by the capacity of 8 before the shrink below. Only the first five entries are set and
  // compared.
  m->order_map = CallocArray<int>(static_cast<size_t>(m->capacity));
  const int order[] = {0, 4, 1, 2, 3};
  for (int i = 0; i < 5; ++i) m->order_map[i] = order[i];
  // Shrinking the capacity to the state count lets the round trip compare the read capacity with
  // nstates.
  ResizeModel(m, m->nstates);
  ResolveTies(m);
}

std::vector<unsigned char> Image(const Model *m, const BinLayout &lay = kBinLayout8) { return ModelImage(m, lay); }

// Reads a little-endian 32-bit value byte by byte, so the result does not depend on the byte order
// of the host.
int32_t IntAt(const std::vector<unsigned char> &b, size_t off) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= uint32_t{b[off + i]} << (8 * i);
  return static_cast<int32_t>(u);
}

// The inverse of IntAt: stores v as four little-endian bytes.
void SetIntAt(std::vector<unsigned char> &b, size_t off, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<unsigned char>(u >> (8 * i));
}

// Marks a reference slot of an image as absent.
void ClearRef(std::vector<unsigned char> &b, size_t off) {
  // Zeroes the eight bytes of a slot in the 8-byte layout, stopping at the end of the image.
  for (size_t k = 0; k < 8 && off + k < b.size(); ++k) b.at(off + k) = 0;
}

std::vector<unsigned char> Bytes(std::initializer_list<int> v) {
  std::vector<unsigned char> out;
  for (int x : v) out.push_back(static_cast<unsigned char>(x));
  return out;
}

std::vector<unsigned char> Slice(const std::vector<unsigned char> &b, size_t off, size_t n) {
  return {b.begin() + static_cast<long>(off), b.begin() + static_cast<long>(off + n)};
}

// Reads an image back, failing the test when it is refused.
struct Loaded {
  Model *m = nullptr;
  // Uses EXPECT rather than ASSERT so that the constructor can return. Callers then assert on m
  // themselves before they use it.
  explicit Loaded(const std::vector<unsigned char> &img, const BinLayout &lay = kBinLayout8) {
    std::string why;
    m = ModelFromImage(img.data(), img.size(), lay, &why);
    EXPECT_NE(m, nullptr) << why;
  }
  ~Loaded() {
    if (m) {
      Alphabet *a = m->alphabet;
      FreeModel(m);
      FreeAlphabet(a);
    }
  }
};

// Returns the refusal reason, or the text "(accepted)" when the image loads. The model that was
// loaded is freed at once.
std::string Refusal(const std::vector<unsigned char> &img, const BinLayout &lay = kBinLayout8) {
  std::string why;
  Model *m = ModelFromImage(img.data(), img.size(), lay, &why);
  if (m) {
    Alphabet *a = m->alphabet;
    FreeModel(m);
    FreeAlphabet(a);
    return "(accepted)";
  }
  return why;
}

// A null expected array means the read array must be null as well. Entries are compared exactly,
// because a round trip must keep every bit.
void ExpectReals(const double *got, const double *want, int64_t n, const char *what) {
  if (!want) {
    EXPECT_EQ(got, nullptr) << what;
    return;
  }
  ASSERT_NE(got, nullptr) << what;
  for (int64_t i = 0; i < n; ++i) EXPECT_EQ(got[i], want[i]) << what << " entry " << i;
}

TEST(ModelBin, SmallModelLayoutIsPinned) {
  Built b;
  SmallModel(b);
  auto img = Image(b.m);
  // 92 bytes of model record and letters, then 176 + 10 + 4 + 8 for begin and 176 + 6 + 8 + 16 +
  // 40 for S, which makes 536.
  ASSERT_EQ(img.size(), 536u);
  EXPECT_EQ(Slice(img, 8, 4), Bytes({2, 0, 0, 0}));   // state count
  EXPECT_EQ(Slice(img, 12, 4), Bytes({2, 0, 0, 0}));  // capacity
  EXPECT_EQ(Slice(img, 72, 4), Bytes({4, 0, 0, 0}));  // K
  EXPECT_EQ(Slice(img, 76, 4), Bytes({4, 0, 0, 0}));  // K + W
  EXPECT_EQ(Slice(img, 88, 4), Bytes({'W', 'X', 'Y', 'Z'}));
  // Reference slots: 1 for present, 0 for absent, never an address.
  EXPECT_EQ(Slice(img, 0, 8), Bytes({1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Slice(img, 24, 8), Bytes({0, 0, 0, 0, 0, 0, 0, 0}));     // no label letters
  EXPECT_EQ(Slice(img, 48, 16), std::vector<unsigned char>(16, 0));  // no map, no version
  EXPECT_EQ(Slice(img, 44, 4), std::vector<unsigned char>(4, 0));    // padding
  // The begin state's record at 92 and its name block right after it.
  const size_t begin = 92;
  EXPECT_EQ(Slice(img, begin + 0, 8), Bytes({1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(IntAt(img, begin + 8), 0);   // end flag
  EXPECT_EQ(IntAt(img, begin + 24), 0);  // type
  EXPECT_EQ(IntAt(img, begin + 56), 1);  // transitions
  // Offsets 104 and 160 hold the transition tie and the letter tie, where -1 means untied. The
  // corruption cases below edit the same offsets.
  EXPECT_EQ(IntAt(img, begin + 104), -1);
  EXPECT_EQ(IntAt(img, begin + 160), -1);
  for (size_t pad : {13u, 28u, 44u, 116u, 172u}) EXPECT_EQ(img[begin + pad], 0) << pad;
  // A name block is a 4-byte length that counts the trailing zero, followed by the bytes of the
  // name.
  EXPECT_EQ(Slice(img, 268, 10), Bytes({6, 0, 0, 0, 'b', 'e', 'g', 'i', 'n', 0}));
  EXPECT_EQ(Slice(img, 278, 4), Bytes({1, 0, 0, 0}));  // target
  double one;
  memcpy(&one, &img[282], 8);
  EXPECT_EQ(one, 1.0);
  // S: record at 290, name "S", targets, two probabilities, five letter values.
  EXPECT_EQ(Slice(img, 290 + 176, 6), Bytes({2, 0, 0, 0, 'S', 0}));
  EXPECT_EQ(Slice(img, 290 + 176 + 6, 8), Bytes({1, 0, 0, 0, 0, 0, 0, 0}));
  // The last eight bytes are S's fifth letter value. 0.25 is the IEEE double 0x3FD0000000000000,
  // stored low byte first.
  EXPECT_EQ(Slice(img, 528, 8), Bytes({0, 0, 0, 0, 0, 0, 0xd0, 0x3f}));  // 0.25, little-endian
}

TEST(ModelBin, FourByteLayoutHasSmallerRecords) {
  Built b;
  SmallModel(b);
  auto img = Image(b.m, kBinLayout4);
  // 40 + 16 + 4, then 108 + 10 + 4 + 8 and 108 + 6 + 8 + 16 + 40.
  ASSERT_EQ(img.size(), 368u);
  // In this layout a reference slot takes 4 bytes, so the state count sits at offset 4 instead of
  // 8.
  EXPECT_EQ(IntAt(img, 4), 2);
  EXPECT_EQ(IntAt(img, 40 + 4), 4);
  EXPECT_EQ(Slice(img, 56, 4), Bytes({'W', 'X', 'Y', 'Z'}));
  EXPECT_EQ(Slice(img, 60 + 108, 10), Bytes({6, 0, 0, 0, 'b', 'e', 'g', 'i', 'n', 0}));
  // The letter values must come back in place even though every record is smaller.
  Loaded back(img, kBinLayout4);
  ASSERT_NE(back.m, nullptr);
  EXPECT_EQ(back.m->state[1]->letter_prob[3], 0.4);
  // The two kinds cannot be read by each other.
  EXPECT_NE(Refusal(img, kBinLayout8), "(accepted)");
  EXPECT_NE(Refusal(Image(b.m), kBinLayout4), "(accepted)");
}

TEST(ModelBin, LabelLettersCarryLengthAndZero) {
  Built b;
  SmallModel(b);
  b.m->labels = StrDup("abc");
  auto img = Image(b.m);
  // The label slot at 24 now says the labels are present, and their block is placed right after
  // the letters, before the first state.
  EXPECT_EQ(img[24], 1);
  EXPECT_EQ(Slice(img, 92, 8), Bytes({4, 0, 0, 0, 'a', 'b', 'c', 0}));
  // The label block adds exactly 4 + 4 bytes: its length field and "abc" with its zero.
  EXPECT_EQ(img.size(), 536u + 8);
  Loaded back(img);
  ASSERT_NE(back.m, nullptr);
  EXPECT_STREQ(back.m->labels, "abc");
}

TEST(ModelBin, RoundTripGivesBackTheModel) {
  Built b;
  RichModel(b);
  // Runs the same checks for both layouts.
  for (const BinLayout *lay : {&kBinLayout8, &kBinLayout4}) {
    Loaded back(Image(b.m, *lay), *lay);
    const Model *r = back.m;
    ASSERT_NE(r, nullptr);
    const Model *m = b.m;
    EXPECT_EQ(r->nstates, m->nstates);
    // The read capacity equals the number of states, because spare capacity is not carried.
    EXPECT_EQ(r->capacity, m->nstates);
    EXPECT_EQ(r->max_order, 1);
    EXPECT_EQ(r->log_mark, 0);
    EXPECT_EQ(r->nnull, 1);
    EXPECT_STREQ(r->labels, "HE");
    EXPECT_EQ(r->version, nullptr);
    ASSERT_NE(r->order_map, nullptr);
    for (int i = 0; i < m->nstates; ++i) EXPECT_EQ(r->order_map[i], m->order_map[i]);
    // The model read back has an alphabet of its own, so freeing one model leaves the other
    // usable.
    ASSERT_NE(r->alphabet, m->alphabet);
    EXPECT_STREQ(r->alphabet->letters, "ACx");
    EXPECT_EQ(r->alphabet->K, 2);
    EXPECT_EQ(r->alphabet->nletters, 3);
    ASSERT_NE(r->alphabet->power, nullptr);
    EXPECT_EQ(r->alphabet->power[0], 3);
    EXPECT_EQ(r->alphabet->power[1], 9);
    for (int i = 0; i < m->nstates; ++i) {
      SCOPED_TRACE(i);
      const State *s = m->state[i];
      const State *t = r->state[i];
      EXPECT_STREQ(t->name, s->name);
      EXPECT_EQ(t->end, s->end);
      EXPECT_EQ(t->label, s->label);
      EXPECT_EQ(t->order, s->order);
      EXPECT_EQ(t->order2, s->order2);
      EXPECT_EQ(t->type, s->type);
      EXPECT_EQ(t->signal_name, nullptr);
      EXPECT_EQ(t->signal_value[0], s->signal_value[0]);
      EXPECT_EQ(t->signal_value[1], s->signal_value[1]);
      EXPECT_EQ(t->ntrans, s->ntrans);
      EXPECT_EQ(t->nemit, s->nemit);
      for (int j = 0; j < s->ntrans; ++j) EXPECT_EQ(t->target[j], s->target[j]);
      EXPECT_EQ(t->trans_log, nullptr);
      EXPECT_EQ(t->letter_log, nullptr);
      ExpectReals(t->trans_prob, s->trans_prob, s->ntrans, "trans_prob");
      ExpectReals(t->trans_count, s->trans_count, s->ntrans, "trans_count");
      ExpectReals(t->trans_prior, s->trans_prior, s->ntrans, "trans_prior");
      ExpectReals(t->trans_nprior, s->trans_nprior, s->ntrans, "trans_nprior");
      // Each state's table size is taken from its own order, so both the order-0 and order-1
      // states are compared in full.
      const int64_t p = LetterTableSize(2, s->order);
      ExpectReals(t->letter_prob, s->letter_prob, p, "letter_prob");
      ExpectReals(t->letter_count, s->letter_count, p, "letter_count");
      ExpectReals(t->letter_prior, s->letter_prior, p, "letter_prior");
      ExpectReals(t->letter_nprior, s->letter_nprior, p, "letter_nprior");
      EXPECT_EQ(t->trans_tie, s->trans_tie);
      EXPECT_EQ(t->trans_slave, s->trans_slave);
      EXPECT_EQ(t->trans_fix, s->trans_fix);
      EXPECT_EQ(t->letter_tie, s->letter_tie);
      EXPECT_EQ(t->letter_slave, s->letter_slave);
      EXPECT_EQ(t->letter_fix, s->letter_fix);
    }
    // Ties are resolved again: helix2 shares helix's arrays, keeps its own counts.
    const State *h = r->state[1], *h2 = r->state[2];
    EXPECT_EQ(h2->trans_prob, h->trans_prob);
    EXPECT_EQ(h2->trans_prior, h->trans_prior);
    // The transition counts stay separate, because helix2 was given counts of its own before the
    // ties were resolved.
    EXPECT_NE(h2->trans_count, h->trans_count);
    EXPECT_EQ(h2->letter_prob, h->letter_prob);
    EXPECT_EQ(h2->letter_count, h->letter_count);
    // Written again, the image is the same bytes.
    auto again = Image(r, *lay), first = Image(m, *lay);
    ASSERT_EQ(again.size(), first.size());
    for (size_t k = 0; k < first.size(); ++k)
      EXPECT_EQ(again[k], first[k]) << "byte " << k << " of layout " << lay->ref;
  }
}

TEST(ModelBin, VersionLogTablesAndSpareCapacityAreNotCarried) {
  Built b;
  SmallModel(b);
  // Every item set here is left out of the image, so the size stays at 536.
  b.m->version = StrDup("1.1g");
  b.m->log_mark = 1;
  b.m->state[1]->signal_name = StrDup("sig");
  b.m->state[1]->trans_log = Reals({0.3, 1.4});
  b.m->state[1]->letter_log = Reals({1, 2, 3, 4, 5});
  ResizeModel(b.m, 9);
  auto img = Image(b.m);
  EXPECT_EQ(img.size(), 536u);
  // The capacity field records 9 as written, but the model read back has a capacity of 2.
  EXPECT_EQ(IntAt(img, 12), 9);
  EXPECT_EQ(img[56], 1);  // the version slot says there is one; no text follows
  Loaded back(img);
  ASSERT_NE(back.m, nullptr);
  EXPECT_EQ(back.m->version, nullptr);
  EXPECT_EQ(back.m->log_mark, 0);
  EXPECT_EQ(back.m->capacity, 2);
  EXPECT_EQ(back.m->state[1]->signal_name, nullptr);
  EXPECT_EQ(back.m->state[1]->trans_log, nullptr);
  EXPECT_EQ(back.m->state[1]->letter_log, nullptr);
}

TEST(ModelBin, TiedStateWritesItsRootsArraysAgain) {
  Built b;
  SmallModel(b);
  auto before = Image(b.m).size();
  State *t = NewState("T");
  // Tied to S for its transitions; the type is set here because the shared model keeps no null
  // states.
  t->type = -1;  // neither emitting nor null: no letter table, and the model keeps no null states
  t->ntrans = t->nemit = 2;
  t->target = Ints({1, 1});
  t->trans_tie = 1;
  AddState(b.m, t);
  ResolveTies(b.m);
  auto img = Image(b.m);
  // One record, the name block for "T", two targets, and S's two probabilities written again in
  // T's place.
  EXPECT_EQ(img.size(), before + 176 + (4 + 2) + 8 + 16);
  Loaded back(img);
  ASSERT_NE(back.m, nullptr);
  const State *rt = back.m->state[2];
  EXPECT_EQ(rt->trans_tie, 1);
  // After reading, the tie is resolved again, so T shares S's probability array rather than
  // holding a copy.
  EXPECT_EQ(rt->trans_prob, back.m->state[1]->trans_prob);
  EXPECT_EQ(rt->trans_prob[0], 0.75);
}

TEST(ModelBin, FileRoundTripAndFatalMessages) {
  Built b;
  SmallModel(b);
  char path[] = "/tmp/model_bin_testXXXXXX";
  // Reserves a unique path; the descriptor is closed at once, because the path is handed to the
  // writer by name.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  WriteModelBin(b.m, path);
  Model *r = ReadModelBin(path);
  EXPECT_EQ(Image(r), Image(b.m));
  Alphabet *a = r->alphabet;
  FreeModel(r);
  FreeAlphabet(a);

  // Each failure is run in a death-test child process, which must exit with code 1 and print
  // exactly the matching message.
  EXPECT_EXIT(WriteModelBin(b.m, nullptr), testing::ExitedWithCode(1), "^Error: WriteModelBin: Filename needed\n$");
  EXPECT_EXIT(ReadModelBin(nullptr), testing::ExitedWithCode(1), "^Error: ReadModelBin: Filename needed\n$");
  EXPECT_EXIT(ReadModelBin("/nonexistent/image.bin"), testing::ExitedWithCode(1),
              "^Error: Couldn't open file /nonexistent/image.bin\n$");
  EXPECT_EXIT(WriteModelBin(b.m, "/nonexistent/dir/image.bin"), testing::ExitedWithCode(1),
              "^Error: WriteModelBin: Couldn't create file /nonexistent/dir/image.bin\n$");
  // Twelve bytes of text are shorter than the model record, so reading them must stop at the first
  // record.
  FILE *f = fopen(path, "wb");
  fputs("not an image", f);
  fclose(f);
  EXPECT_EXIT(ReadModelBin(path), testing::ExitedWithCode(1),
              "^Error: ReadModelBin: .* is not a usable model image: image ends early in the model record\n$");
  unlink(path);
}

// Each corruption of a good image and the reason it is refused for.
TEST(ModelBin, InconsistentImagesAreRefused) {
  Built b;
  RichModel(b);
  const auto good = Image(b.m);
  // Offsets in the rich image: records 0 and 64, letters at 88, labels at 91,
  // map at 98, begin state at 118.
  const size_t begin = 118;
  // Helix's record follows begin's record, its name "begin" (4 + 6 bytes), two targets (8), two
  // probabilities (16) and two counts (16).
  const size_t helix = begin + 176 + 10 + 8 + 16 + 16;  // begin: name, targets, probs, counts
  struct Case {
    const char *what;
    size_t off;
    int32_t value;
    const char *why;
  } cases[] = {
      {"negative state count", 8, -1, "bad state count -1"},
      {"zero states", 8, 0, "bad state count 0"},
      {"huge state count", 8, 1 << 30, "states do not fit"},
      {"no letters", 72, 0, "bad alphabet size"},
      {"more letters than with wildcards", 72, 4, "bad alphabet size"},
      {"too many letters", 76, 300, "bad alphabet size"},
      {"negative highest order", 32, -1, "bad highest order -1"},
      {"huge highest order", 32, 40, "bad highest order 40"},
      {"null count", 40, 9, "bad null-state count 9"},
      {"label length", 91, 9, "does not end with its only zero byte"},
      {"map entry", 98 + 8, 5, "state order map entry 5 outside 0..4"},
      {"negative transitions", begin + 56, -3, "state 0 has -3 transitions"},
      {"emitting count", begin + 60, 3, "state 0 has 3 emitting targets of 2"},
      {"order", helix + 16, 2, "state 1 has order 2 outside 0..1"},
      {"second order", helix + 20, -1, "state 1 has second order -1 outside 0..1"},
      {"transition tie", helix + 104, 5, "state 1 has transition tie 5"},
      {"transition tie below -1", helix + 104, -2, "state 1 has transition tie -2"},
      {"letter tie to begin", helix + 160, 0, "state 1 has letter tie 0"},
      {"tie cycle", helix + 104, 2, "form a cycle"},
      {"name length", begin + 176, 100000, "image ends early in the name of state 0"},
      {"name terminator", begin + 176, 5, "does not end with its only zero byte"},
      {"target", begin + 176 + 10, 5, "state 0 has transition target 5 outside 0..4"},
      {"negative target", begin + 176 + 10, -1, "state 0 has transition target -1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto img = good;
    SetIntAt(img, c.off, c.value);
    // Only a substring of the reason is matched, so the rest of the wording may change.
    EXPECT_NE(Refusal(img).find(c.why), std::string::npos) << Refusal(img);
  }
  {  // A label that is not among the model's label letters.
    auto img = good;
    // Offset 12 of a record is the label byte, and 'Q' is not among the labels "HE".
    img[helix + 12] = 'Q';
    EXPECT_NE(Refusal(img).find("state 1 has a label that is not among"), std::string::npos) << Refusal(img);
  }
  {  // A zero byte among the alphabet letters.
    auto img = good;
    // Overwrites 'C', the second letter of "ACx".
    img[89] = 0;
    EXPECT_NE(Refusal(img).find("zero byte"), std::string::npos);
  }
  {  // Trailing bytes.
    auto img = good;
    img.push_back(0);
    EXPECT_NE(Refusal(img).find("1 bytes follow the last state"), std::string::npos);
  }
  {  // An emitting state without a letter table.
    auto img = good;
    size_t e = 0;
    // Find state E's record by its name block ("E\0" after a length of 2).
    for (size_t i = 0; i + 6 <= img.size(); ++i)
      if (IntAt(img, i) == 2 && img[i + 4] == 'E' && img[i + 5] == 0) e = i - 176;
    ASSERT_NE(e, 0u);
    // The slot at 128 marks the letter values as absent. The 24 bytes removed next are E's three
    // letter values, which come after its name (6 bytes), target (4) and probability (8).
    ClearRef(img, e + 128);  // letter values absent
    img.erase(img.begin() + static_cast<long>(e + 176 + 6 + 4 + 8),
              img.begin() + static_cast<long>(e + 176 + 6 + 4 + 8 + 24));
    EXPECT_NE(Refusal(img).find("state 3 emits but has no letter table"), std::string::npos) << Refusal(img);
  }
  {  // The form the decoders rely on: null states counted, emitting targets
     // first, null states leading only upwards, tied lists split as their root's.
    auto record = [&good](const char *name) {  // the record before the name block
      const size_t len = strlen(name) + 1;
      for (size_t i = 4; i + len <= good.size(); ++i)
        if (IntAt(good, i - 4) == static_cast<int32_t>(len) && memcmp(&good[i], name, len) == 0) return i - 4 - 176;
      ADD_FAILURE() << name;
      return size_t{0};
    };
    const size_t n1 = record("n1"), e = record("E"), helix2 = record("helix2");
    struct Edit {
      const char *what;
      std::vector<std::pair<size_t, int32_t>> ints;
      const char *why;
    } edits[] = {
        {"null count", {{40, 0}}, "the model record gives 0 null states, the states hold 1"},
        {"null target counted as emitting", {{begin + 60, 2}}, "state 0 does not list its emitting targets first"},
        {"null target first", {{begin + 176 + 10, 4}}, "state 0 does not list its emitting targets first"},
        {"null state leading back",
         {{n1 + 60, 0}, {n1 + 176 + 7, 0}},
         "state 4 is a null state leading to the lower null state 0"},
        {"null state with letters", {{e + 24, 0}, {40, 2}}, "state 3 is a null state with a letter table"},
        {"tied list split otherwise", {{helix2 + 60, 2}}, "state 2 has another number of emitting targets"},
    };
    for (const Edit &c : edits) {
      SCOPED_TRACE(c.what);
      auto img = good;
      for (auto [off, v] : c.ints) SetIntAt(img, off, v);
      EXPECT_NE(Refusal(img).find(c.why), std::string::npos) << Refusal(img);
    }
    // Probabilities that are no finite numbers: helix's first transition, E's
    // first letter (each after the state's record, name and targets).
    struct Real {
      size_t off;
      double value;
      const char *why;
    } reals[] = {
        {helix + 176 + 10 + 12, std::numeric_limits<double>::infinity(),
         "state 1 has a transition probability that is not"},
        {helix + 176 + 10 + 12 + 8, std::nan(""), "state 1 has a transition probability that is not"},
        {e + 176 + 6 + 4 + 8, -std::numeric_limits<double>::infinity(), "state 3 has a letter probability that is not"},
    };
    for (const Real &c : reals) {
      auto img = good;
      uint64_t bits;
      memcpy(&bits, &c.value, sizeof bits);
      for (int k = 0; k < 8; ++k) img[c.off + k] = static_cast<unsigned char>(bits >> (8 * k));
      EXPECT_NE(Refusal(img).find(c.why), std::string::npos) << Refusal(img);
    }
    Built small;
    SmallModel(small);
    auto img = Image(small.m);
    // In the small model S's record starts after begin's record (176), its name (10), its target
    // (4) and its probability (8), and offset 60 holds the emitting count.
    SetIntAt(img, 92 + 176 + 10 + 4 + 8 + 60, 1);  // S (after begin and its blocks): one emitting target of two
    EXPECT_NE(Refusal(img).find("state 1 has 1 emitting targets of 2 in a model without null states"),
              std::string::npos)
        << Refusal(img);
  }
  {  // Transitions without targets.
    auto img = good;
    // Marks begin's targets as absent and removes its two target ints, so the rest of the image
    // still lines up.
    ClearRef(img, begin + 48);
    img.erase(img.begin() + static_cast<long>(begin + 176 + 10), img.begin() + static_cast<long>(begin + 176 + 18));
    EXPECT_NE(Refusal(img).find("state 0 has transitions without targets"), std::string::npos) << Refusal(img);
  }
}

TEST(ModelBin, EveryTruncationIsRefused) {
  Built b;
  RichModel(b);
  for (const BinLayout *lay : {&kBinLayout8, &kBinLayout4}) {
    const auto img = Image(b.m, *lay);
    // Tries every proper prefix, from empty up to one byte short of the full image.
    for (size_t len = 0; len < img.size(); ++len) {
      // A copy of exactly len bytes, so that AddressSanitizer sees any over-read.
      std::vector<unsigned char> cut(img.begin(), img.begin() + static_cast<long>(len));
      std::string why;
      Model *m = ModelFromImage(cut.data(), cut.size(), *lay, &why);
      EXPECT_EQ(m, nullptr) << "accepted at length " << len;
      EXPECT_FALSE(why.empty()) << len;
    }
  }
}

TEST(ModelBin, FlippedBytesNeverCrash) {
  Built b;
  RichModel(b);
  const auto good = Image(b.m);
  // A fixed seed makes the flipped bytes the same on every run, so any failure can be reproduced.
  std::mt19937 rng(12345);
  int accepted = 0;
  for (int trial = 0; trial < 800; ++trial) {
    auto img = good;
    int flips = 1 + static_cast<int>(rng() % 3);
    // Each trial flips one to three single bits at random positions.
    for (int k = 0; k < flips; ++k) img[rng() % img.size()] ^= static_cast<unsigned char>(1u << (rng() % 8));
    std::string why;
    Model *m = ModelFromImage(img.data(), img.size(), kBinLayout8, &why);
    if (!m) {
      EXPECT_FALSE(why.empty());
      continue;
    }
    // What is accepted must be whole: write it again and walk its arrays.
    ++accepted;
    // Writing the accepted model again walks every array that its counts claim.
    EXPECT_FALSE(ModelImage(m, kBinLayout8).empty());
    Alphabet *a = m->alphabet;
    FreeModel(m);
    FreeAlphabet(a);
  }
  // At least one image must be accepted, which shows that the trials also reach bytes the reader
  // does not check.
  EXPECT_GT(accepted, 0);  // flips in values and padding are harmless
}

}  // namespace
