#!/usr/bin/env bash
# Sets up, builds and runs vitrane on the shipped CpG-island example: scores,
# statistics, segment lines, and posterior, Viterbi and 2-best labellings.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >/dev/null
set -x
build/hmm/vitrane -nullmodel examples/cpg-null.hmm -pscore -PrintStat -PrintNumbers \
  -posterior -viterbi -N 2 -PrintSeq -PrintLab examples/cpg.hmm examples/cpg.fa
