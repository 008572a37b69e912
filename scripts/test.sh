#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite twice: a Release build, then a
# build under AddressSanitizer and UndefinedBehaviorSanitizer; then runs every
# libFuzzer target for a few seconds and the input fuzzing of VELDRA and ORMISK
# for half a minute each (scripts/fuzz.sh; clang is installed by the set-up).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
jobs=$(nproc)
ctest --test-dir build -j"$jobs" --output-on-failure
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
# Leak detection is on: a run that ends normally must free what it owns (a case
# may opt out, see testing/run_case.sh).
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure
fuzzed=0
if command -v clang++ >/dev/null 2>&1; then
  scripts/fuzz.sh 5 model_text model_image fasta option_file annotation tessel_fasta || fuzzed=1
else
  echo "test: clang++ not found, libFuzzer targets not run"
fi
# The network programs' input fuzzing runs the sanitizer build just made.
NET_FUZZ_BUILD=build-asan scripts/fuzz.sh 30 veldra ormisk || fuzzed=1
exit "$fuzzed"
