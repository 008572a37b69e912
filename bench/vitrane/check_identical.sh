#!/usr/bin/env bash
# Every byte vitrane prints must survive a speed-up. Runs two builds of vitrane
# on the same inputs and compares stdout, stderr, exit status and every file
# they write:
#   bench/vitrane/check_identical.sh OLD_VITRANE NEW_VITRANE [WORKDIR]
# OLD is a build of the commit before the change. Inputs: the shared workload
# (bench/tools/workload.sh), the examples, and single records of 10^4 to
# 4x10^5 letters sampled from the workload model. LONG=1 adds N-best on 10^5
# letters (minutes for an old build). Prints one line per case and ends with status 1
# on the first difference.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
old="$(realpath "${1:?usage: check_identical.sh OLD_VITRANE NEW_VITRANE [WORKDIR]}")"
new="$(realpath "${2:?usage: check_identical.sh OLD_VITRANE NEW_VITRANE [WORKDIR]}")"
work="${3:-/tmp/vitrane_identical}"
mkdir -p "$work"
"$root/bench/tools/workload.sh" "$work/workload"
model="$work/workload/hmm.model"
seqs="$work/workload/seqs.fa"
ex="$root/examples"

# Records of one long sequence each, sampled from the workload model.
for n in 10000 30000 100000 400000; do
  [ -s "$work/long$n.fa" ] ||
    python3 "$root/bench/tools/gen_seq.py" --n 1 --len $n --seed $n --model "$model" --out "$work/long$n.fa" >/dev/null
done
# The first 200 workload records, for the slower N-best runs.
[ -s "$work/seqs200.fa" ] || awk '/^>/{n++} n<=200' "$seqs" > "$work/seqs200.fa"
[ -s "$work/seqs30.fa" ] || awk '/^>/{n++} n<=30' "$seqs" > "$work/seqs30.fa"

fail=0
run_case() {  # NAME ARGS...: runs both builds in fresh folders, compares all
  local name="$1"; shift
  local d
  for side in old new; do
    d="$work/run/$name/$side"
    rm -rf "$d"; mkdir -p "$d/files"
    local bin="$old"; [ $side = new ] && bin="$new"
    set +e
    (cd "$d/files" && "$bin" "$@" >"$d/stdout" 2>"$d/stderr" </dev/null)
    echo $? >"$d/status"
    set -e
    sed -i -f "$root/testing/date.sed" "$d/stderr"  # the run's date and time
  done
  if diff -r -q "$work/run/$name/old" "$work/run/$name/new" >/dev/null; then
    echo "same  $name"
  else
    echo "DIFF  $name"; diff -r -q "$work/run/$name/old" "$work/run/$name/new" | head -5 || true
    fail=1
  fi
  rm -rf "$work/run/$name"
}

all="-posterior -viterbi -onestate -PostLabProb -PrintScore"
run_case workload-all $all -plpfile plp -workdir . "$model" "$seqs"
run_case workload-nopp -nopp "$model" "$seqs"
run_case workload-forward -PrintScore -nobits "$model" "$seqs"
run_case workload-stat -posterior -PrintStat -PrintSeq -PrintTag -bits "$model" "$seqs"
run_case workload-nbest3 -N 3 -PrintScore "$model" "$work/seqs200.fa"
run_case workload-nbest-viterbi -viterbi -N 3 -PrintScore "$model" "$work/seqs200.fa"
# Other kept numbers: small ones rank in two passes, larger ones in one.
run_case workload-nbest2 -N 2 -NBEST 2 -PrintScore "$model" "$work/seqs30.fa"
run_case workload-nbest6 -N 6 -NBEST 6 -PrintScore "$model" "$work/seqs30.fa"
for n in 10000 30000 100000; do
  run_case long$n-all $all -plpfile plp -parsefile parse -workdir . "$model" "$work/long$n.fa"
done
# Long enough for Viterbi to keep columns instead of every trace row.
run_case long400000-viterbi -viterbi -PrintScore -PrintStat "$model" "$work/long400000.fa"
run_case long10000-nbest1 -N 1 -PrintScore "$model" "$work/long10000.fa"
run_case long30000-nbest1 -N 1 -PrintScore "$model" "$work/long30000.fa"
if [ "${LONG:-0}" = 1 ]; then
  run_case long100000-nbest1 -N 1 -PrintScore "$model" "$work/long100000.fa"
fi
run_case cpg-all $all -PrintSeq -PrintLab -PrintTag "$ex/cpg.hmm" "$ex/cpg.fa"
run_case cpg-null -posterior -PrintScore -nullmodel "$ex/cpg-null.hmm" "$ex/cpg.hmm" "$ex/cpg.fa"
run_case cpg-nbest -N 5 -NBEST 10 -PrintScore -PrintStat "$ex/cpg.hmm" "$ex/cpg.fa"
run_case cpg-files $all -labels -plpfile plp -parsefile parse -workdir . "$ex/cpg.hmm" "$ex/cpg.fa"
exit $fail
