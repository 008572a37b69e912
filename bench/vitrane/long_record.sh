#!/usr/bin/env bash
# One long record on the workload model: time and peak memory of the
# forward-only run against the posterior run with its table file, and the
# table, posterior and one-state decoding together.
#   bench/vitrane/long_record.sh VITRANE [LENGTH] [WORKDIR] [CPU]
# LENGTH defaults to 10^7 letters; the record is made once per length (the
# generator takes about a second per 10^6 letters). CPU pins the runs
# (default 2). Prints seconds, peak resident MB and the ratio of each run to
# the forward-only one.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
bin="$(realpath "${1:?usage: long_record.sh VITRANE [LENGTH] [WORKDIR] [CPU]}")"
len="${2:-10000000}"
work="${3:-/tmp/vitrane_long}"
cpu="${4:-2}"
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

echo "# $len letters, $(basename "$bin"): run seconds peak_MB ratio_to_forward"
fw=""
while read -r name secs mb; do
  if [ "$name" = forward ]; then fw="$secs"; fi
  if [ -n "$fw" ] && [[ "$secs" =~ ^[0-9.]+$ ]]; then
    echo "$name $secs $mb $(awk -v a="$secs" -v b="$fw" 'BEGIN { printf "%.2f", a / b }')"
  else
    echo "$name $secs $mb"
  fi
done < <(
  measure forward -PrintScore -nobits
  measure posterior-table -posterior -PostLabProb -plpfile X
  measure table-posterior-onestate -posterior -onestate -PostLabProb -plpfile X -PrintScore
)
