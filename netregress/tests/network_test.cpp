#include "network.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ormisk {
namespace {

RunState make_net(int32_t nin, int32_t nh1, int32_t nh2, int32_t nout, int32_t learnc = 0) {
  RunState s;
  s.p.NIN = nin;
  s.p.NH1 = nh1;
  s.p.NH2 = nh2;
  s.p.NOUT = nout;
  s.p.LEARNC = learnc;
  s.p.CUTOFF = 10.0f;
  allocate_examples(s);
  NETSET(s);
  fill_tables(s);
  return s;
}

TEST(Netset, LayoutOfEachDepth) {
  struct Row {
    int32_t nin, nh1, nh2, nout, nlayer, ntot, nsyn;
  } rows[] = {
      {4, 0, 0, 2, 2, 6, 10},   // no hidden layer: NOUT * (NIN + 1)
      {2, 3, 0, 1, 3, 6, 13},   // 9 weights and 4 thresholds
      {3, 4, 2, 1, 4, 10, 29},  // 4*4 + 2*5 + 1*3
  };
  for (const Row& r : rows) {
    RunState s = make_net(r.nin, r.nh1, r.nh2, r.nout);
    EXPECT_EQ(s.NLAYER, r.nlayer);
    EXPECT_EQ(s.NTOT, r.ntot);
    EXPECT_EQ(s.NSYN, r.nsyn);
    EXPECT_EQ(s.NCELL[s.NLAYER], r.nout);
  }
}

TEST(Netset, OffsetsOfCellsAndWeights) {
  RunState s = make_net(2, 3, 0, 1);
  EXPECT_EQ(s.ICELL[1], 0);
  EXPECT_EQ(s.ICELL[2], 2);
  EXPECT_EQ(s.ICELL[3], 5);
  // Cell 1 of layer 2: weights SYNAPS(1..2), threshold SYNAPS(3).
  EXPECT_EQ(s.ISYN[2][1], 0);
  EXPECT_EQ(s.ISYN[2][2], 3);
  EXPECT_EQ(s.ISYN[2][3], 6);
  // The output cell: weights SYNAPS(10..12), threshold SYNAPS(13).
  EXPECT_EQ(s.ISYN[3][1], 9);
}

TEST(Setnet, RandomWeightsFollowTheSeedAndTheSense) {
  // RAN from 999876429 gives .95 .98 .62 .99 .15 .88 .25 .20 .68 .23 .37 .37 .36.
  const int signs[] = {1, 1, 1, 1, -1, 1, -1, -1, 1, -1, -1, -1, -1};
  RunState s = make_net(2, 3, 0, 1);
  s.p.SYNFAC = 0.1f;
  s.DSYNAP[5] = 3.0f;
  random_weights(s, false);  // IVIRGN > 0: r > 0.5 gives -SYNFAC
  for (int i = 1; i <= 13; ++i) {
    EXPECT_EQ(s.SYNAPS[i], -signs[i - 1] * 0.1f) << i;
    EXPECT_EQ(s.DSYNAP[i], 0.0f);
  }
  random_weights(s, true);  // KIND > 0: r < 0.5 gives -SYNFAC
  for (int i = 1; i <= 13; ++i) EXPECT_EQ(s.SYNAPS[i], signs[i - 1] * 0.1f) << i;
}

TEST(Sigtab, TablesAndIndexEdges) {
  RunState s = make_net(1, 0, 0, 1);
  EXPECT_EQ(s.STEP, 0.001f);
  EXPECT_EQ(s.SIGFCT[1], static_cast<float>(1.0 / (1.0 + std::exp(-0.001f * 1.0))));
  EXPECT_EQ(s.LINFCT[1], 0.50005f);
  EXPECT_EQ(s.LINFCT[NTABLE], 1.0f);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    double net;
    int32_t index;
  } rows[] = {{0.0, 1},       {0.0005, 1},    {0.0015, 2},     {-0.0025, 3},
              {9.9985, 9999}, {20.0, NTABLE}, {-1e30, NTABLE}, {nan, NTABLE}};
  for (const Row& r : rows) EXPECT_EQ(table_index(r.net, s.STEP), r.index) << r.net;
}

TEST(Forwrd, ZeroAndSaturatedNetInputs) {
  RunState s = make_net(1, 0, 0, 1);
  s.SYNAPS[1] = 0.0f;  // weight
  s.SYNAPS[2] = 0.0f;  // threshold
  s.ACTIV[1] = 1.0f;
  FORWRD(s);
  EXPECT_EQ(s.output(1), static_cast<float>(1.0 - s.SIGFCT[1]));  // just below 0.5
  s.SYNAPS[1] = 25.0f;
  FORWRD(s);
  EXPECT_EQ(s.output(1), s.SIGFCT[NTABLE]);
  s.SYNAPS[1] = -25.0f;
  FORWRD(s);
  EXPECT_EQ(s.output(1), static_cast<float>(1.0 - s.SIGFCT[NTABLE]));
}

// A 2-2-1 network worked by hand: inputs (0.6, 0.4), target 0.9, ETA 0.5, CUTOFF 10.
RunState tiny_net() {
  RunState s = make_net(2, 2, 0, 1);
  const float w[] = {0.5f, -0.25f, 0.1f, 0.3f, 0.8f, -0.2f, 1.0f, -1.5f, 0.25f};
  for (int i = 0; i < 9; ++i) s.SYNAPS[i + 1] = w[i];
  s.p.ETA = 0.5f;
  s.ACTIV[1] = 0.6f;
  s.ACTIV[2] = 0.4f;
  s.TARGET[1] = 0.9f;
  return s;
}

TEST(Forwrd, TinyNetworkByHand) {
  RunState s = tiny_net();
  FORWRD(s);
  // Hidden nets 0.3 and 0.3 + 0.0002 (table entries 300 and 301), output net -0.0376.
  EXPECT_EQ(s.ACTIV[3], s.SIGFCT[300]);
  EXPECT_EQ(s.ACTIV[4], s.SIGFCT[301]);
  EXPECT_FLOAT_EQ(s.ACTIV[3], 0.5744425058364868f);
  EXPECT_FLOAT_EQ(s.ACTIV[4], 0.5746869444847107f);
  EXPECT_EQ(s.output(1), static_cast<float>(1.0 - s.SIGFCT[38]));
  EXPECT_FLOAT_EQ(s.output(1), 0.49050116539001465f);
}

TEST(Delta, ErrorTermsAndLimit) {
  struct Row {
    int32_t logerr;
    float target, output, limit;
    float term;
    int32_t flag;
  } rows[] = {
      {0, 0.75f, 0.25f, 0.0f, 0.5f, 1}, {1, 0.75f, 0.25f, 0.0f, static_cast<float>(0.5 / 0.75), 1},
      {1, 1.0f, 0.0f, 0.0f, 1.0f, 1},                                      // divisor 0 replaced by 1
      {1, 0.0f, 1.0f, 0.0f, -1.0f, 1},  {0, 0.75f, 0.25f, 0.5f, 0.5f, 0},  // the limit itself is not exceeded
      {0, 0.5f, 0.5f, 0.0f, 0.0f, 0},
  };
  for (const Row& r : rows) {
    RunState s = make_net(1, 0, 0, 1);
    s.p.LOGERR = r.logerr;
    s.p.BACKPROP_LIMIT = r.limit;
    s.TARGET[1] = r.target;
    s.ACTIV[2] = r.output;
    EXPECT_EQ(DELTA(s), r.flag);
    EXPECT_FLOAT_EQ(s.DELVEC[2], r.term);
  }
}

TEST(Bpas, ChangesInPlaceSeeTheUpdatedOutputWeights) {
  RunState s = tiny_net();
  FORWRD(s);
  DELTA(s);
  BPAS(s, s.SYNAPS);
  const float expect[] = {0.5077257752418518f,  -0.24484947323799133f, 0.11287633329629898f,
                          0.28896456956863403f, 0.7926430702209473f,   -0.21839241683483124f,
                          1.0293935537338257f,  -1.4705939292907715f,  0.30116888880729675f};
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(s.SYNAPS[i + 1], expect[i]) << i + 1;
  EXPECT_FLOAT_EQ(s.DELVEC[5], 0.10233775526285172f);
  EXPECT_FLOAT_EQ(s.DELVEC[3], 0.025752661749720573f);
  EXPECT_FLOAT_EQ(s.DELVEC[4], -0.036784827709198f);
}

TEST(Bpas, AccumulatedChangesSeeTheOldWeights) {
  RunState s = tiny_net();
  FORWRD(s);
  DELTA(s);
  BPAS(s, s.DSYNAP);
  const float expect[] = {0.007505194749683142f,  0.005003463011234999f,  0.01250865776091814f,
                          -0.011256113648414612f, -0.007504075765609741f, -0.018760189414024353f,
                          0.029393577948212624f,  0.02940608561038971f,   0.05116887763142586f};
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(s.DSYNAP[i + 1], expect[i]) << i + 1;
  EXPECT_EQ(s.SYNAPS[7], 1.0f);  // untouched until UPDATE
  UPDATE(s);
  EXPECT_FLOAT_EQ(s.SYNAPS[7], 1.0f + 0.029393577948212624f);
  EXPECT_EQ(s.DSYNAP[7], 0.0f);
}

TEST(Bpas, NoHiddenLayerChangesOnlyTheOutputLayer) {
  RunState s = make_net(2, 0, 0, 1);
  s.p.ETA = 1.0f;
  s.ACTIV[1] = 1.0f;
  s.ACTIV[2] = 0.0f;
  s.TARGET[1] = 1.0f;
  FORWRD(s);
  DELTA(s);
  BPAS(s, s.SYNAPS);
  const double a = s.output(1);
  const float d = static_cast<float>(static_cast<float>(1.0 - a) * a * (1.0 - a));
  EXPECT_FLOAT_EQ(s.SYNAPS[1], d);
  EXPECT_EQ(s.SYNAPS[2], 0.0f);  // its input was 0
  EXPECT_FLOAT_EQ(s.SYNAPS[3], d);
}

TEST(Ranseq, ShufflesContinueFromTheLastOrder) {
  RunState s = make_net(1, 0, 0, 1, 5);
  s.ILEARN = 0;
  RANSEQ(s, -1);
  EXPECT_EQ(s.EXORD, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  s.ILEARN = 1;  // seed reset
  RANSEQ(s, 1);
  EXPECT_EQ(s.EXORD, (std::vector<int32_t>{0, 2, 4, 1, 3, 5}));
  s.ILEARN = 2;  // seed runs on, order shuffled again
  RANSEQ(s, 1);
  EXPECT_EQ(s.EXORD, (std::vector<int32_t>{0, 2, 5, 3, 1, 4}));
}

TEST(Sampling, TargetBins) {
  struct Row {
    int32_t nbin;
    float t;
    int32_t bin;
  } rows[] = {{2, 0.1f, 1},   {2, 0.3f, 1},   {2, 0.5f, 2},  {2, 0.7f, 2},
              {2, 1.0f, 2},   {2, -0.3f, 1},  {10, 0.7f, 7},  // 10 * 0.699999988 + 1 in double: bin 7
              {20, 0.35f, 7}, {10, 5.0f, 10}, {10, -5.0f, 1}};
  for (const Row& r : rows) EXPECT_EQ(target_bin(r.nbin, r.t), r.bin) << r.nbin << " " << r.t;
}

RunState sampling_net(int32_t nbin, std::initializer_list<float> targets) {
  RunState s = make_net(1, 0, 0, 1, static_cast<int32_t>(targets.size()));
  s.p.NBIN = nbin;
  int32_t ex = 1;
  for (float t : targets) s.extgt(ex++)[0] = t;
  set_acceptance(s);
  return s;
}

TEST(Sampling, AcceptanceOfEachBin) {
  RunState s = sampling_net(2, {0.1f, 0.2f, 0.3f, 0.7f});
  EXPECT_FLOAT_EQ(s.ACCEPT[1], 0.25f / 0.75f);
  EXPECT_EQ(s.ACCEPT[2], 1.0f);
  // Bin 2 of 3 is empty: it stays 0 and does not pull the others to 0.
  s = sampling_net(3, {0.1f, 0.9f, 0.95f});
  EXPECT_FLOAT_EQ(s.ACCEPT[1], 1.0f);
  EXPECT_EQ(s.ACCEPT[2], 0.0f);
  EXPECT_FLOAT_EQ(s.ACCEPT[3], 0.5f);
}

TEST(Train, RepeatedPresentationsAccumulateBeforeTheUpdate) {
  // EPOCH UPDATE > 0 with IRPEAT 3: three equal changes applied together.
  RunState once = make_net(1, 0, 0, 1, 1);
  once.p.ETA = 0.5f;
  once.p.EPOCH_UPDATE = 1;
  once.p.IRPEAT = 1;
  once.exin(1)[0] = 1.0f;
  once.extgt(1)[0] = 1.0f;
  RunState thrice = once;
  thrice.p.IRPEAT = 3;
  once.ILEARN = thrice.ILEARN = 1;
  TRAIN(once, -1);
  TRAIN(thrice, -1);
  EXPECT_FLOAT_EQ(thrice.SYNAPS[1], 3 * once.SYNAPS[1]);
  EXPECT_FLOAT_EQ(thrice.SYNAPS[2], 3 * once.SYNAPS[2]);
  EXPECT_EQ(thrice.DSYNAP[1], 0.0f);
}

TEST(Train, NoChangesWithoutEpochUpdateOrAboveTheLimit) {
  for (auto [update, limit] : {std::pair{0, 0.0f}, std::pair{-1, 0.6f}}) {
    RunState s = make_net(1, 0, 0, 1, 1);
    s.p.ETA = 0.5f;
    s.p.IRPEAT = 1;
    s.p.EPOCH_UPDATE = update;
    s.p.BACKPROP_LIMIT = limit;  // the error is about 0.5
    s.exin(1)[0] = 1.0f;
    s.extgt(1)[0] = 1.0f;
    RANSEQ(s, -1);  // as MAIN does before the first epoch
    s.ILEARN = 1;
    TRAIN(s, 1);
    EXPECT_EQ(s.SYNAPS[1], 0.0f);
    EXPECT_EQ(s.SYNAPS[2], 0.0f);
  }
}

// The sanitizer build checks the example and output indexes.
TEST(IndexChecks, OnePastTheStoreAborts) {
#ifndef NET_CHECK_INDEXES
  GTEST_SKIP() << "index checks are on in the sanitizer build only";
#else
  RunState s = make_net(2, 3, 0, 1, 4);
  EXPECT_DEATH(s.exin(5), "index check: example index 5 outside 1..4");
  EXPECT_DEATH(s.extgt(0), "index check: example index 0 outside 1..4");
  EXPECT_DEATH(s.seqin(5), "index check: example index 5 outside 1..4");
  EXPECT_DEATH(s.output(2), "index check: output cell index 2 outside 1..1");
  s.exin(4)[1] = 1.0f;
#endif
}

}  // namespace
}  // namespace ormisk
