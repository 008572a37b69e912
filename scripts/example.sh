#!/usr/bin/env bash
# Sets up, builds and runs the shipped examples: vitrane on the CpG-island
# example (scores, statistics, segment lines, and posterior, Viterbi and 2-best
# labellings), then VELDRA and ORMISK, each in a fresh folder under
# build/examples/ holding its data files and an empty synapse file; their
# reports are written there as report.txt, beside the files they write.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/build.sh >/dev/null
set -x
build/hmm/vitrane -nullmodel examples/cpg-null.hmm -pscore -PrintStat -PrintNumbers \
  -posterior -viterbi -N 2 -PrintSeq -PrintLab examples/cpg.hmm examples/cpg.fa
{ set +x; } 2>/dev/null

# run_network PROGRAM EXAMPLE SYNAPSE-FILE DATA-FILE...
run_network() {
  local program=$1 example=$2 synapse=$3
  shift 3
  local work=$root/build/examples/$example
  rm -rf "$work"
  mkdir -p "$work"
  for f in "$@"; do cp "$root/examples/$example/$f" "$work/"; done
  : >"$work/$synapse"
  echo "+ (cd build/examples/$example && $program < examples/$example/run.params > report.txt)"
  (cd "$work" && "$root/build/$program" <"$root/examples/$example/run.params" >report.txt)
  echo "  last lines of build/examples/$example/report.txt:"
  tail -n 14 "$work/report.txt" | sed 's/^/  | /'
  echo "  files in build/examples/$example:"
  (cd "$work" && ls -l | sed 1d | sed 's/^/  | /')
}
run_network netpredict/VELDRA veldra veldra.syn learn.seq test.seq
run_network netregress/ORMISK ormisk ormisk.syn learn.dat test.dat
