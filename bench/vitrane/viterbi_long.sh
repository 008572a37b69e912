#!/usr/bin/env bash
# Viterbi of one long record: peak memory and time of `vitrane -viterbi`
# against the forward pass alone (`-PrintScore -nobits`) on the same record,
# the workload model (100 states), one pinned core:
#   bench/vitrane/viterbi_long.sh VITRANE [LENGTH] [WORKDIR] [OLD_VITRANE]
# LENGTH defaults to 10^7 letters. With OLD_VITRANE the older build runs the
# same Viterbi case too and both outputs are compared byte for byte (an old
# build keeps every trace row: about 200 bytes a letter). Each case runs
# RUNS times (default 3), the median is printed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
bin="$(realpath "${1:?usage: viterbi_long.sh VITRANE [LENGTH] [WORKDIR] [OLD_VITRANE]}")"
len="${2:-10000000}"
work="${3:-/tmp/vitrane_viterbi_long}"
old="${4:-}"
runs="${RUNS:-3}"
core="${CORE:-2}"
mkdir -p "$work"
"$root/bench/tools/workload.sh" "$work/workload"
model="$work/workload/hmm.model"
rec="$work/long$len.fa"
[ -s "$rec" ] || python3 "$root/bench/tools/gen_seq.py" --n 1 --len "$len" --seed 7 --model "$model" --out "$rec" >/dev/null

measure() {  # NAME OUTFILE BIN ARGS...: prints "NAME median seconds, median peak MB"
  local name="$1" out="$2"; shift 2
  local secs=() mbs=()
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %U %M" -o "$work/time" taskset -c "$core" "$@" >"$out" 2>/dev/null || {
      echo "$name: exit status $?"; return 1; }
    read -r wall user kb <"$work/time"
    secs+=("$user"); mbs+=("$((kb / 1024))")
  done
  local s m
  s=$(printf '%s\n' "${secs[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p")
  m=$(printf '%s\n' "${mbs[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p")
  echo "$name $s $m"
  printf '%-28s %8.2f s user  %6d MB peak\n' "$name" "$s" "$m" >&2
}

fwd=$(measure forward "$work/forward.out" "$bin" -PrintScore -nobits "$model" "$rec")
vit=$(measure viterbi "$work/viterbi.out" "$bin" -viterbi "$model" "$rec")
awk -v f="$fwd" -v v="$vit" -v len="$len" 'BEGIN {
  split(f, a, " "); split(v, b, " ");
  printf "%d letters: Viterbi %.2f s, %d MB peak; forward %.2f s; Viterbi / forward = %.2f\n",
         len, b[2], b[3], a[2], b[2] / a[2] }'
if [ -n "$old" ]; then
  measure viterbi-old "$work/viterbi-old.out" "$(realpath "$old")" -viterbi "$model" "$rec" >/dev/null
  if cmp -s "$work/viterbi.out" "$work/viterbi-old.out"; then echo "output same as the old build"; else
    echo "output DIFFERS from the old build"; exit 1; fi
fi
