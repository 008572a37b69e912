// RUNHDR and SIGTAB: the report header and the tables' report.
#include "netshared/f2c_io.h"
#include "network.h"
#include "routines.h"

namespace ormisk {

// Writes the parameters and the derived network sizes in a fixed layout; NLAYER, NCELL, NSYN and
// NTOT hold the real sizes only after NETSET has filled them.
void RUNHDR(RunState& s) {
  const Params& p = s.p;
  constexpr int out = f2c::kStdout;
  for (int i = 0; i < 3; ++i) f2c::empty_record();
  const char* stars = "(' *******************************************************')";
  f2c::FmtWrite(out, stars);
  f2c::FmtWrite(out, stars);
  f2c::FmtWrite(out, "(' NEURAL NETWORK PREDICTER *ORMISK*')");
  f2c::FmtWrite(out, stars);
  f2c::FmtWrite(out, stars);
  {
    f2c::FmtWrite w(out,
                    "(/,/,/,/,/,' NETWORK ARCHITECTURE: ',(T25,'LAYER',I2,':',2X,I4,' CELLS'),/,:,"
                    "T25,'LAYER',I2,':',2X,I4,' CELLS')");
    // Each layer adds a pair, its number and its cell count. The colon ends output when the pairs
    // run out, and pairs beyond the format's two slots are written by format reversion on new
    // records.
    for (int32_t l = 1; l <= s.NLAYER; ++l) w.integer(l).integer(s.NCELL[l]);
  }
  // Each non-input cell has one threshold, so thresholds are NTOT - NIN and weights are the rest
  // of NSYN. For example, NIN 3, NH1 2 and NOUT 1 give NSYN 11, 3 thresholds and 8 weights.
  f2c::FmtWrite(out, "(T25,'WEIGHTS = ',I8,/,T25,'THRESHOLDS = ',I5,/)")
      .integer(s.NSYN - (s.NTOT - p.NIN))
      .integer(s.NTOT - p.NIN);
  f2c::FmtWrite(out, "(' MODE SELECTION: ',T25,'IVIRGN = ',I4,/)").integer(p.IVIRGN);
  f2c::FmtWrite(out, "(' NETWORK INITIATION: ',T25,'SYNFAC = ',F10.5,/)").real(p.SYNFAC);
  f2c::FmtWrite(out,
                "(' LEARNING PARAMETERS: ',T25,'ETA = ',F10.5,/,T25,'LOGERR = ',I4,/,T25,'ICETA = ',I8,/,"
                "T25,'NBIN = ',I8,/,T25,'LEARNING CYCLES = ',I8,/,T25,'IRPEAT  = ',I4,/,"
                "T25,'BACKPROP LIMIT = ',F8.4,/,T25,'TEST FREQUENCE = ',I8,/,T25,'RANDOMIZE = ',I3,/,"
                "T25,'EPOCH UPDATE = ',I3,/,T25,'NCODES = ',I6,/,T25,'MAXLET = ',I6,/)")
      .real(p.ETA)
      .integer(p.LOGERR)
      .integer(p.ICETA)
      .integer(p.NBIN)
      .integer(p.LEARNING_CYCLES)
      .integer(p.IRPEAT)
      .real(p.BACKPROP_LIMIT)
      .integer(p.TEST_FREQUENCE)
      .integer(p.RANDOMIZE)
      .integer(p.EPOCH_UPDATE)
      .integer(NCODES)
      .integer(MAXLET);
  f2c::FmtWrite(out,
                "(' SAMPLES: ',T25,'LEARNING SAMPLE = ',I6,/,T25,'SKIPPED TRAINING EXAMPLES = ',I6,/,"
                "T25,'TEST SAMPLE = ',I6,/,T25,'SKIPPED TEST EXAMPLES = ',I6,/,"
                "T25,'USE SEQUENCE INPUT = ',I6,/)")
      .integer(p.LEARNC)
      .integer(p.SKIPPED_TRAINING_EXAMPLES)
      .integer(p.TESTC)
      .integer(p.SKIPPED_TEST_EXAMPLES)
      .integer(p.USE_SEQUENCE_INPUT);
  f2c::FmtWrite(out,
                "(' OUTPUT HANDLING: ',T25,'DUMP FREQUENCE = ',I8,/,T25,'SINGLE EXAMPLE OUTPUT = ',I4,/,"
                "T25,'COMPUTE CC VALUES AND DUMP SYNAPSES WHEN BEST = ',I4,/)")
      .integer(p.DUMP_FREQUENCE)
      .integer(p.SINGLE_EXAMPLE_OUTPUT)
      .integer(p.COMPUTE_CC);
  // These two lines are fixed texts, because parameters are read from standard input and the
  // report goes to standard output.
  f2c::FmtWrite(out, "(' IN DATA FILENAME: ',T25,'STANDARD INPUT')");
  f2c::FmtWrite(out, "(' OUT DATA FILENAME: ',T25,'STANDARD OUTPUT')");
  // Each name is printed as its whole NAMELEN buffer, trailing padding included.
  f2c::FmtWrite(out, "(' SYNAPS FILENAME: ',T25,A1024)").chars(p.SYNAPS_FILENAME.data(), NAMELEN);
  f2c::FmtWrite(out, "(' TEST DATA FILENAME: ',T25,A1024)").chars(p.TEST_DATA_FILENAME.data(), NAMELEN);
  f2c::FmtWrite(out, "(' LEARN DATA FILENAME: ',T25,A1024)").chars(p.LEARN_DATA_FILENAME.data(), NAMELEN);
  f2c::FmtWrite(out, "(' PLOT DATA FILENAME: ',T25,A1024)").chars(p.PLOT_DATA_FILENAME.data(), NAMELEN);
  f2c::empty_record();
  f2c::FmtWrite(out, "(' RUN IDENTIFICATION: ',T25,A1024)").chars(p.RUN_IDENTIFICATION.data(), NAMELEN);
}

void SIGTAB(RunState& s) {
  // The tables must be filled before the report reads them. For example, CUTOFF 10 gives STEP
  // 0.001, so SIGFCT(1) is about 0.50025 and SIGFCT(NTABLE) about 0.99995, which F6.3 shows as
  // 1.000.
  fill_tables(s);
  const float cutoff = s.p.CUTOFF;
  f2c::FmtWrite(f2c::kStdout,
                "(/,' SIGMOID FUNCTION: ',T25,'SIGFCT(1) = ',F10.5,/,T25,'SIGFCT(NTABLE) = ',F6.3,/,"
                "T25,'CUTOFF = ',F10.5,/,T25,'NTABLE = ',I8,/)")
      .real(s.SIGFCT[1])
      .real(s.SIGFCT[NTABLE])
      .real(cutoff)
      .integer(NTABLE);
  // For NTABLE 10000, LINFCT runs from 0.50005 to 1.0 whatever CUTOFF is; the CUTOFF line here
  // repeats the sigmoid one.
  f2c::FmtWrite(f2c::kStdout,
                "(/,' LINEAR FUNCTION: ',T25,'LINFCT(1) = ',F10.5,/,T25,'LINFCT(NTABLE) = ',F6.3,/,"
                "T25,'CUTOFF = ',F10.5,/,T25,'NTABLE = ',I8,/)")
      .real(s.LINFCT[1])
      .real(s.LINFCT[NTABLE])
      .real(cutoff)
      .integer(NTABLE);
}

}  // namespace ormisk
