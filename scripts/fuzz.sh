#!/usr/bin/env bash
# Runs the fuzz targets for SECONDS each: the libFuzzer targets of fuzz/, built
# with clang (AddressSanitizer and UndefinedBehaviorSanitizer) into build-fuzz/,
# and veldra and ormisk, which run the whole of VELDRA (its three builds) or
# ORMISK on mutated input files (fuzz/net/netfuzz.py), one process per input,
# against a gcc build under the same sanitizers in build-fuzz/net-gcc (clang 14
# does not compile VELDRA's vector kernels).
#
# usage: scripts/fuzz.sh [SECONDS [TARGET...]]
#   SECONDS  per target (default 5); a long run: scripts/fuzz.sh 600
#   TARGET   model_text model_image fasta option_file annotation tessel_fasta
#            veldra ormisk (default: all)
#   FUZZ_CORES="2 3 4" runs up to that many targets at once, each pinned to one
#   of those cores (default: one after another, unpinned; veldra and ormisk then
#   run an input on every processor at once, pinned only on their core).
#   FUZZ_SEED=N makes veldra and ormisk make the same inputs again (default: a
#   seed from the clock, printed in their logs).
#   NET_FUZZ_BUILD=DIR runs veldra and ormisk against the sanitizer build in DIR
#   instead of building build-fuzz/net-gcc (the test command passes build-asan).
#
# Each libFuzzer target starts from fuzz/corpus/TARGET (seeds written by hand
# and every input that once found a fault), from seeds taken from the test
# fixtures (build-fuzz/seeds/TARGET) and from what earlier runs kept
# (build-fuzz/work/TARGET), with the dictionary fuzz/dict/TARGET.dict; a failing
# input is saved in build-fuzz/artifacts/. veldra and ormisk first replay the
# case folders in fuzz/corpus/TARGET (inputs that once found a fault), then
# mutate their program's end-to-end cases and shipped example; a failing input
# is saved as a case folder build-fuzz/artifacts/TARGET-KIND-HASH/ (args, stdin,
# files/, program, the observed output and the reason). Once fixed, add the
# input to fuzz/corpus/TARGET. Logs are in build-fuzz/logs/. The exit status is
# 1 when any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
secs=${1:-5}
[ "$#" -gt 0 ] && shift
targets=("$@")
[ "${#targets[@]}" -eq 0 ] && targets=(model_text model_image fasta option_file annotation tessel_fasta veldra ormisk)

out=$root/build-fuzz
is_net() { [ "$1" = veldra ] || [ "$1" = ormisk ]; }
libfuzzer=0 net=0
for t in "${targets[@]}"; do
  if is_net "$t"; then net=1; else libfuzzer=1; fi
done

net_build=$out/net-gcc
if [ -n "${NET_FUZZ_BUILD:-}" ]; then
  net_build=$(cd "$NET_FUZZ_BUILD" && pwd)
elif [ "$net" = 1 ]; then
  CC=gcc CXX=g++ cmake -S . -B "$net_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON -DBUILD_BENCH=OFF >/dev/null
  cmake --build "$net_build" -j"$(nproc)" --target VELDRA VELDRA55 VELDRA51 ORMISK >/dev/null
fi

if [ "$libfuzzer" = 1 ]; then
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
fi

mkdir -p "$out/logs" "$out/artifacts" "$out/run"
run() { # target [core]
  local t=$1 pin=()
  [ -n "${2:-}" ] && pin=(taskset -c "$2")
  mkdir -p "$root/fuzz/corpus/$t"
  if is_net "$t"; then
    local jobs
    jobs=$(nproc)
    [ -n "${2:-}" ] && jobs=1
    ${pin[@]+"${pin[@]}"} python3 "$root/fuzz/net/netfuzz.py" "$t" --seconds "$secs" --jobs "$jobs" \
      --build "$net_build" --corpus "$root/fuzz/corpus/$t" --artifacts "$out/artifacts" \
      ${FUZZ_SEED:+--seed "$FUZZ_SEED"} </dev/null >"$out/logs/$t.log" 2>&1
    return
  fi
  mkdir -p "$out/work/$t"
  (cd "$out/run" && ${pin[@]+"${pin[@]}"} "$out/fuzz/${t}_fuzzer" -max_total_time="$secs" -timeout=60 \
    -rss_limit_mb=4096 -close_fd_mask=3 -print_final_stats=1 -dict="$root/fuzz/dict/$t.dict" \
    -artifact_prefix="$out/artifacts/$t-" "$out/work/$t" "$root/fuzz/corpus/$t" "$out/seeds/$t" \
    </dev/null >"$out/logs/$t.log" 2>&1)
}
report() { # target status
  local runs log=$out/logs/$1.log
  if is_net "$1"; then
    # netfuzz.py ends with its own summary: one line, or FAILED and the saved inputs.
    if grep -qE "^fuzz $1: ([0-9]+ inputs in |FAILED)" "$log"; then
      [ "$2" = 0 ] || echo "(log build-fuzz/logs/$1.log)"
      sed -n "/^fuzz $1: [0-9]* inputs in /,\$p; /^fuzz $1: FAILED/,\$p" "$log"
    else
      echo "fuzz $1: FAILED (status $2); log build-fuzz/logs/$1.log:"
      tail -n 30 "$log"
    fi
    return
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  if [ "$2" = 0 ]; then
    echo "fuzz $1: ${runs:-?} inputs in ${secs} s, nothing found"
  else
    echo "fuzz $1: FAILED (status $2) after ${runs:-?} inputs; log build-fuzz/logs/$1.log:"
    grep -E -A12 '^==[0-9]+==|^fuzz: |ERROR: libFuzzer' "$log" | head -n 40 || tail -n 30 "$log"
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
