// The sparse loops against the plain ones, bit for bit, over whole epochs and
// test windows of random runs.
#include "core/sparse_path.h"

#include "core/coding.h"
#include "core/distance_units.h"
#include "core/network.h"
#include "core/training.h"
#include "fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace veldra {
namespace {

// Settings of one random run. Each int field is copied into the Params field of the same name, and
// poison and negative_zero change one weight after RANSYN.
struct RandomRun {
  const char* what;
  int32_t nwsize = 5, n2hid = 4, nlayer = 3;
  int32_t ieup = -1, irpeat = 1, iceta = 0, idist = 0, iprim = 0, lenpos = 0, lcompo = 0, holel = 0, holer = 0;
  int32_t ifull = -1;
  float eta = 0.2f, synfac = 0.3f, limit = 0.05f;
  float poison = 0.0f;  // a layer-2 weight set to this when not 0 (inf, or a huge value)
  bool negative_zero = false;
};

// Room for the small random runs only, so that each run is quick to make.
constexpr Limits kSmall{21, 21, 71, 100, 0, 0, 5000, 5000, 20, 300, 2000, 101, 10000};

// With fixed seeds for the sequences (11) and for the weights (SYNAPS_SEED 7), two calls with the
// same RandomRun give states that differ only in plain_arithmetic.
std::unique_ptr<RunState> random_run(const RandomRun& r, bool plain) {
  auto s = testing::make_state("ACDEFG", "HLE", r.nwsize, kSmall);
  Params& p = s->p;
  p.MODE = 1;
  p.N2HID = r.n2hid;
  p.NLAYER = r.nlayer;
  p.OFFNUM = 0.0f;
  p.ONNUM = 1.0f;
  p.SATMIN = 0.05f;
  p.SATMAX = 0.95f;
  p.SYNFAC = r.synfac;
  p.SYNAPS_SEED = 7;
  p.ETA = r.eta;
  p.BACKPROP_LIMIT = r.limit;
  p.IEUP = r.ieup;
  p.ICETA = r.iceta;
  p.IDIST = r.idist;
  p.IPRIM = r.iprim;
  p.LENPOS = r.lenpos;
  p.LCOMPO = r.lcompo;
  p.IHOLEL = r.holel;
  p.IHOLER = r.holer;
  p.IFULL = r.ifull;
  // With IPRIM set, the output alphabet is made as large as the input alphabet.
  if (r.iprim > 0) p.NOALPH = p.NIALPH;  // every input letter is a category
  // Output category 3 repeats one more time than the others, so the repeat counts are not all
  // equal.
  for (int32_t k = 1; k <= p.NOALPH; ++k) p.IRPEAT[k] = r.irpeat + (k == 3 ? 1 : 0);

  std::mt19937 gen(11);
  std::vector<std::pair<std::string, std::string>> seqs;
  const std::string in_letters = "ACDEFGX";
  const std::string out_letters = "HLE-X";
  for (int i = 0; i < 6; ++i) {
    std::string in, out;
    // Sequence lengths run from 8 to 37.
    const int len = 8 + static_cast<int>(gen() % 30);
    for (int q = 0; q < len; ++q) {
      in += in_letters[gen() % (gen() % 10 == 0 ? 7 : 6)];
      // About one output in ten is '-' or X; the rest are H, L or E.
      out += out_letters[gen() % 10 == 0 ? 3 + gen() % 2 : gen() % 3];
    }
    seqs.emplace_back(in, out);
  }
  // The first four sequences are learning sequences and the last two are test sequences.
  testing::store(*s, seqs, 4);
  for (int32_t i = 1; i <= 6; ++i)
    for (int32_t q = 1; q <= s->LCODES[i]; ++q)
      for (int32_t m = 1; m <= 2; ++m) s->dmval(i, q, m) = gen() % 2 ? p.SATMAX : p.SATMIN;
  EXPECT_FALSE(NETSET(*s));
  s->NFEED = s->NCELL[s->NL - 1];
  // NSYN is set from the layout NETSET made: the last synapse index of the output layer plus NFEED
  // plus 1.
  s->NSYN = s->ISYN[s->NL][s->NCELL[s->NL]] + s->NFEED + 1;
  RANSYN(*s);
  // Puts the poison among the weights of cell 2 in layer 2, after RANSYN so the random draw cannot
  // overwrite it.
  if (r.poison != 0.0f) s->SYNAPS[s->ISYN[2][2] + 3] = r.poison;
  if (r.negative_zero) s->SYNAPS[s->ISYN[2][1] + 1] = -0.0f;
  fill_sigmoid(*s);
  CLEAN(*s);
  CATCNT(*s, p.LEARNC, p.TESTC);
  CATSUM(*s, p.LEARNC, p.TESTC);
  // true selects the plain loops. With false, arithmetic_for must pick the sparse path, which the
  // test asserts.
  s->plain_arithmetic = plain;
  return s;
}

// Compares bytes, so -0 against 0 or two different NaNs count as different, where == would not.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(SparsePath, EpochsGiveTheBitsOfThePlainLoops) {
  const float inf = std::numeric_limits<float>::infinity();
  const RandomRun runs[] = {
      {"changes at once"},
      {.what = "batch update, repeats", .ieup = 1, .irpeat = 2},
      {.what = "balanced presentation", .iceta = 1},
      {.what = "distance-matrix units", .ieup = 1, .idist = 1},
      {.what = "distance-matrix units at once", .idist = 1},
      {.what = "no hidden layer", .n2hid = 0, .nlayer = 2},
      {.what = "no hidden layer, batch", .n2hid = 0, .nlayer = 2, .ieup = 1, .idist = 1},
      {.what = "position and composition cells", .lenpos = 1, .lcompo = 1},
      {.what = "hidden centre and hole", .iprim = 1, .holel = 1, .holer = 2},
      {.what = "even window, full windows, step 3", .nwsize = 4, .ifull = 3},
      {.what = "large changes", .eta = 40.0f, .limit = 0.0f},
      {.what = "an infinite weight", .poison = inf},
      {.what = "a weight that overflows", .eta = 1e30f, .poison = 3e38f},
      {.what = "batch, a weight that overflows", .ieup = 1, .eta = 1e30f, .poison = 3e38f},
      {.what = "weights of 0", .synfac = 0.0f},
      {.what = "one weight -0", .negative_zero = true},
  };
  for (const RandomRun& r : runs) {
    auto plain = random_run(r, true);
    auto sparse = random_run(r, false);
    // Without this check, both states could run the plain loops and the comparison would prove
    // nothing.
    ASSERT_EQ(arithmetic_for(*sparse), Arithmetic::sparse) << r.what;
    for (int32_t epoch = 0; epoch < 4; ++epoch) {
      for (RunState* s : {plain.get(), sparse.get()}) {
        // Both states run the same epoch number, so any rule that depends on the epoch treats them
        // alike.
        s->ILEARN = epoch;
        int32_t iseq = 0;
        ASSERT_FALSE(train_epoch(*s, iseq, 1)) << r.what;
      }
      // After each epoch the weights, the accumulator, DMSYN and the activities must match bit for
      // bit.
      EXPECT_TRUE(same_bits(plain->SYNAPS, sparse->SYNAPS)) << r.what << " epoch " << epoch;
      EXPECT_TRUE(same_bits(plain->DSYNAP, sparse->DSYNAP)) << r.what << " epoch " << epoch;
      EXPECT_TRUE(same_bits(plain->DMSYN, sparse->DMSYN)) << r.what << " epoch " << epoch;
      EXPECT_TRUE(same_bits(plain->ACTIV, sparse->ACTIV)) << r.what << " epoch " << epoch;
    }

    // The test windows of every sequence on the trained weights.
    SparsePath path(*sparse);
    // ICELL of the output layer is the offset of its first cell.
    const int32_t out = sparse->ICELL[sparse->NL];
    for (int32_t i = 1; i <= 6; ++i)
      for (int32_t q = 1; q <= sparse->LCODES[i]; ++q) {
        // Skips the windows counted_window rejects for their output letter, as an epoch would.
        if (!counted_window(*sparse, sparse->LCODES[i], q, sparse->seqout(i, q))) continue;
        ASSERT_FALSE(code_window(*plain, i, q));
        FORWRD(*plain, plain->SYNAPS.data());
        // When the path refuses the weights, for example the poisoned runs, the sparse state falls
        // back to the plain coding and forward pass.
        if (path.usable()) {
          ASSERT_FALSE(path.code(i, q));
          path.forward();
        } else {
          ASSERT_FALSE(code_window(*sparse, i, q));
          FORWRD(*sparse, sparse->SYNAPS.data());
        }
        EXPECT_EQ(std::memcmp(&plain->ACTIV[1], &sparse->ACTIV[1], out + sparse->NCELL[sparse->NL]), 0)
            << r.what << " sequence " << i << " position " << q;
      }
  }
}

TEST(SparsePath, BadLettersFailAtTheSameWindow) {
  // Sequence 2 holds a letter outside the input alphabet: both ways stop at the
  // first window (in list order, RANDOMIZE 0) that covers it.
  Fault faults[2];
  // faults[0] holds the sparse run and faults[1] the plain one.
  for (bool plain : {true, false}) {
    auto s = random_run(RandomRun{"bad letter"}, plain);
    // Puts a Z at position 5 of sequence 2.
    s->seqin(2, 5) = 'Z';
    int32_t iseq = 0;
    s->ILEARN = 0;
    faults[plain] = train_epoch(*s, iseq, 0);
  }
  EXPECT_EQ(faults[0].kind, Fault::Kind::input_letter);
  EXPECT_EQ(faults[1].kind, Fault::Kind::input_letter);
  EXPECT_EQ(faults[0].seq, 2);
  EXPECT_EQ(faults[1].seq, 2);
  EXPECT_EQ(faults[0].pos, faults[1].pos);
  // Both runs must stop at the same position, and the fault reports the bad letter itself.
  EXPECT_EQ(faults[0].letter, 'Z');
}

TEST(SparsePath, RefusesWeightsItCannotSkip) {
  const float inf = std::numeric_limits<float>::infinity();
  // Finite random weights are usable; an infinite weight, a NaN or a single -0 makes the path
  // refuse.
  EXPECT_TRUE(SparsePath(*random_run(RandomRun{"finite"}, false)).usable());
  EXPECT_FALSE(SparsePath(*random_run(RandomRun{.what = "inf", .poison = inf}, false)).usable());
  EXPECT_FALSE(SparsePath(*random_run(RandomRun{.what = "nan", .poison = std::nanf("")}, false)).usable());
  EXPECT_FALSE(SparsePath(*random_run(RandomRun{.what = "-0", .negative_zero = true}, false)).usable());
  // The plain loops stay for the pattern coding, receptive fields and OFFNUM other than 0.
  auto s = random_run(RandomRun{"offnum"}, false);
  s->p.OFFNUM = 0.1f;
  // A nonzero OFFNUM sends arithmetic_for back to the plain loops.
  EXPECT_EQ(arithmetic_for(*s), Arithmetic::plain);
}

}  // namespace
}  // namespace veldra
