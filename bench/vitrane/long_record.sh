#!/usr/bin/env bash
# One long record on the workload model: time and peak memory of the
# forward-only run against the posterior run with its table file, and the
# table, posterior and one-state decoding together.
#   bench/vitrane/long_record.sh VITRANE [LENGTH] [WORKDIR] [CPU] [ROUNDS]
# LENGTH defaults to 10^7 letters; the record is made once per length (the
# generator takes about a second per 10^6 letters). CPU pins the runs
# (default 2); a list of two ("2,3") lets the posterior runs use their second
# thread, which recomputes a long record's segments and formats its table in
# turns with the first (the forward-only run uses one thread either way).
# ROUNDS (default 1) repeats the three runs in turn, for a noisy machine.
# Prints seconds, peak resident MB and the ratio of each run to the
# forward-only one of its round, then with several rounds the median ratios.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
bin="$(realpath "${1:?usage: long_record.sh VITRANE [LENGTH] [WORKDIR] [CPU] [ROUNDS]}")"
len="${2:-10000000}"
work="${3:-/tmp/vitrane_long}"
cpu="${4:-2}"
rounds="${5:-1}"
mkdir -p "$work"
"$root/bench/tools/workload.sh" "$work/workload"
model="$work/workload/hmm.model"
rec="$work/long$len.fa"
[ -s "$rec" ] || python3 "$root/bench/tools/gen_seq.py" --n 1 --len "$len" --seed 7 --model "$model" --out "$rec" >/dev/null

measure() {  # NAME ARGS...: prints NAME seconds peakMB, run in a fresh folder
  local name="$1"; shift
  local d="$work/run-$name"
  rm -rf "$d"; mkdir -p "$d"
  (cd "$d" && taskset -c "$cpu" /usr/bin/time -f "%e %M" -o "$d/time" "$bin" "$@" "$model" "$rec" >"$d/stdout" 2>"$d/stderr") ||
    { echo "$name: status $? ($(tail -1 "$d/stderr"))"; return; }
  read -r secs kb <"$d/time"
  echo "$name $secs $((kb / 1024))"
  rm -rf "$d"
}

echo "# $len letters, $(basename "$bin"), cpu $cpu: run seconds peak_MB ratio_to_forward"
ratios="$work/ratios.$$"
: >"$ratios"
for ((r = 1; r <= rounds; r++)); do
  fw=""
  while read -r name secs mb; do
    if [ "$name" = forward ]; then fw="$secs"; fi
    if [ -n "$fw" ] && [[ "$secs" =~ ^[0-9.]+$ ]]; then
      ratio=$(awk -v a="$secs" -v b="$fw" 'BEGIN { printf "%.2f", a / b }')
      echo "$name $secs $mb $ratio"
      echo "$name $ratio" >>"$ratios"
    else
      echo "$name $secs $mb"
    fi
  done < <(
    measure forward -PrintScore -nobits
    measure posterior-table -posterior -PostLabProb -plpfile X
    measure table-posterior-onestate -posterior -onestate -PostLabProb -plpfile X -PrintScore
  )
done
if [ "$rounds" -gt 1 ]; then
  for name in posterior-table table-posterior-onestate; do
    awk -v n="$name" '$1 == n { print $2 }' "$ratios" | sort -n |
      awk -v n="$name" '{ a[NR] = $1 } END { if (NR) printf "median %s %.2f of %d\n", n, (a[int((NR + 1) / 2)] + a[int(NR / 2) + 1]) / 2, NR }'
  done
fi
rm -f "$ratios"
