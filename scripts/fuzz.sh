#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs each for SECONDS.
#
# usage: scripts/fuzz.sh [SECONDS [TARGET...]]
#   SECONDS  per target (default 5); a long run: scripts/fuzz.sh 600
#   TARGET   model_text model_image fasta option_file annotation tessel_fasta (default: all)
#   FUZZ_CORES="2 3 4" runs up to that many targets at once, each pinned to one
#   of those cores (default: one after another, unpinned).
#
# Each target starts from fuzz/corpus/TARGET (seeds written by hand and every
# input that once found a fault), from seeds taken from the test fixtures
# (build-fuzz/seeds/TARGET) and from what earlier runs kept (build-fuzz/work/
# TARGET), with the dictionary fuzz/dict/TARGET.dict. A failing input is saved
# in build-fuzz/artifacts/; once fixed, add it to fuzz/corpus/TARGET. Logs are
# in build-fuzz/logs/. The exit status is 1 when any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
secs=${1:-5}
[ "$#" -gt 0 ] && shift
targets=("$@")
[ "${#targets[@]}" -eq 0 ] && targets=(model_text model_image fasta option_file annotation tessel_fasta)

out=$root/build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON -DFUZZ=ON \
  -DBUILD_BENCH=OFF >/dev/null
cmake --build "$out" -j"$(nproc)" --target fuzzers model_images >/dev/null

# Seeds from the fixtures of the tests, one file per distinct content.
seed() { # target files...
  local dir=$out/seeds/$1 f
  shift
  mkdir -p "$dir"
  for f in "$@"; do
    [ -f "$f" ] && cp "$f" "$dir/$(md5sum <"$f" | cut -c1-16)"
  done
  return 0
}
rm -rf "$out/seeds"
models=$(find hmm/tests examples -type f -name '*.hmm' | sort)
# shellcheck disable=SC2086
seed model_text $models
seed fasta $(find hmm/tests examples -type f -name '*.fa' | sort)
seed option_file $(find hmm/tests/e2e/vitrane -path '*option*/files/*' -type f ! -name '*.hmm' ! -name '*.fa' | sort)
seed annotation hmm/tests/e2e/vitrane/states-annotation-file/files/ann
seed tessel_fasta tessel/tests/data/*.fa
mkdir -p "$out/seeds/model_image"
for f in $models; do
  "$out/fuzz/model_images" "$out/seeds/model_image/$(basename "$(dirname "$(dirname "$f")")")-$(basename "$f")" "$f" \
    >/dev/null 2>&1 || true
done

mkdir -p "$out/logs" "$out/artifacts" "$out/run"
run() { # target [core]
  local t=$1 pin=()
  [ -n "${2:-}" ] && pin=(taskset -c "$2")
  mkdir -p "$out/work/$t" "$root/fuzz/corpus/$t"
  (cd "$out/run" && ${pin[@]+"${pin[@]}"} "$out/fuzz/${t}_fuzzer" -max_total_time="$secs" -timeout=60 \
    -rss_limit_mb=4096 -close_fd_mask=3 -print_final_stats=1 -dict="$root/fuzz/dict/$t.dict" \
    -artifact_prefix="$out/artifacts/$t-" "$out/work/$t" "$root/fuzz/corpus/$t" "$out/seeds/$t" \
    </dev/null >"$out/logs/$t.log" 2>&1)
}
report() { # target status
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/logs/$1.log")
  if [ "$2" = 0 ]; then
    echo "fuzz $1: ${runs:-?} inputs in ${secs} s, nothing found"
  else
    echo "fuzz $1: FAILED (status $2) after ${runs:-?} inputs; log build-fuzz/logs/$1.log:"
    grep -E -A12 '^==[0-9]+==|^fuzz: |ERROR: libFuzzer' "$out/logs/$1.log" | head -n 40 || tail -n 30 "$out/logs/$1.log"
  fi
}

failed=0
read -r -a cores <<<"${FUZZ_CORES:-}"
[ "${#cores[@]}" -eq 0 ] && cores=("")  # one at a time, unpinned
# Batches of one target per core.
for ((i = 0; i < ${#targets[@]}; i += ${#cores[@]})); do
  pids=() names=()
  for ((k = 0; k < ${#cores[@]} && i + k < ${#targets[@]}; k++)); do
    run "${targets[i + k]}" "${cores[k]}" &
    pids+=($!) names+=("${targets[i + k]}")
  done
  for ((k = 0; k < ${#pids[@]}; k++)); do
    status=0
    wait "${pids[k]}" || status=$?
    report "${names[k]}" "$status"
    [ "$status" = 0 ] || failed=1
  done
done
exit "$failed"
