#!/usr/bin/env bash
# N-best time per letter against the record length: one record each of 10^4,
# 2x10^4, 4x10^4 and 10^5 letters sampled from the workload model, decoded
# with -N 1 -PrintScore. A step should cost the same however long the record
# is, so the time per letter should stay flat.
#   bench/vitrane/nbest_length.sh NEW_VITRANE [OLD_VITRANE] [WORKDIR]
# With OLD (a build of the commit before a change) the two run in turn, each
# pinned to one core, and the ratio NEW/OLD is printed per length. The user
# seconds of each run come from /usr/bin/time; the median of RUNS runs
# (default 3) is shown. LENGTHS overrides the lengths, CPU the core (default 2);
# OLD_MAX skips the old build above that length (an old build can take minutes
# at 10^5 letters).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
new="$(realpath "${1:?usage: nbest_length.sh NEW_VITRANE [OLD_VITRANE] [WORKDIR]}")"
old="${2:-}"
[ -n "$old" ] && old="$(realpath "$old")"
work="${3:-/tmp/vitrane_nbest_length}"
runs="${RUNS:-3}"
cpu="${CPU:-2}"
lengths="${LENGTHS:-10000 20000 40000 100000}"
old_max="${OLD_MAX:-1000000000}"
mkdir -p "$work"
"$root/bench/tools/workload.sh" "$work/workload"
model="$work/workload/hmm.model"

user_seconds() {  # BIN FASTA: user seconds of one pinned run
  /usr/bin/time -f "%U" -o "$work/time.txt" taskset -c "$cpu" "$1" -N 1 -PrintScore "$model" "$2" >/dev/null 2>&1
  cat "$work/time.txt"
}
median() { sort -g | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}'; }

printf "%10s %14s %14s %8s\n" letters "new us/letter" "old us/letter" new/old
for n in $lengths; do
  fa="$work/long$n.fa"
  [ -s "$fa" ] || python3 "$root/bench/tools/gen_seq.py" --n 1 --len "$n" --seed "$n" --model "$model" --out "$fa" >/dev/null
  : >"$work/new.txt"; : >"$work/old.txt"
  for ((r = 0; r < runs; r++)); do
    user_seconds "$new" "$fa" >>"$work/new.txt"
    if [ -n "$old" ] && [ "$n" -le "$old_max" ]; then user_seconds "$old" "$fa" >>"$work/old.txt"; fi
  done
  tn=$(median <"$work/new.txt")
  if [ -s "$work/old.txt" ]; then
    to=$(median <"$work/old.txt")
    awk -v n="$n" -v a="$tn" -v b="$to" 'BEGIN{printf "%10d %14.2f %14.2f %8.3f\n", n, a*1e6/n, b*1e6/n, (b > 0 ? a/b : 0)}'
  else
    awk -v n="$n" -v a="$tn" 'BEGIN{printf "%10d %14.2f %14s %8s\n", n, a*1e6/n, "-", "-"}'
  fi
done
