#!/usr/bin/env bash
# The shared vitrane workload: a model of 100 states and 400 transitions over
# ACGT, and 10,000 records of 500 letters sampled from it.
#   bench/tools/workload.sh OUTDIR   -> OUTDIR/hmm.model, OUTDIR/seqs.fa
# Both are made only when missing; the seeds are fixed, so every run and every
# machine gets the same bytes.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:?usage: workload.sh OUTDIR}"
mkdir -p "$out"
[ -s "$out/hmm.model" ] || python3 "$here/gen_hmm.py" --states 100 --trans-per-state 4 --seed 1 --out "$out/hmm" >/dev/null
[ -s "$out/seqs.fa" ] || python3 "$here/gen_seq.py" --n 10000 --len 500 --seed 2 --model "$out/hmm.model" --out "$out/seqs.fa" >/dev/null
