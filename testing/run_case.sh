#!/usr/bin/env bash
# Runs one end-to-end case and compares stdout, stderr, exit status and output files.
#
# usage: run_case.sh [--mask SEDFILE] PROGRAM CASEDIR
#
# CASEDIR holds:
#   args      the arguments, as shell words (required, may be empty)
#   stdin     fed to standard input (else /dev/null)
#   files/    copied into the fresh working folder before the run
#   setup     a bash script run in the working folder before the run (to make large inputs)
#   stdout    expected standard output (missing = empty); stdout.NAME, when
#             present, holds it instead for the program whose file is NAME
#             (a case run against several builds whose output names a limit)
#   stderr    expected standard error  (missing = empty)
#   status    expected exit status     (missing = 0; 134 = SIGABRT etc.)
#   expect/   files the run must leave in the working folder, compared byte for byte
#   mask      sed script applied to actual stdout and stderr before comparing
#   ulimit    limits of the run, as arguments of the shell's ulimit ("-v 200000"
#             for a memory limit in KiB). A sanitizer build reserves far more
#             address space than any such limit, so --sanitized skips the case
#             (exit status 77, which CTest reports as skipped).
#   no-leak-check  present when the run may end with memory still allocated on
#             purpose (a fatal exit in the middle of building something): the
#             sanitizer build then runs it with LeakSanitizer off. Its text says why.
# --mask adds a sed script for every case of a program (the date line of vitrane, say).
# --sanitized tells that PROGRAM is a sanitizer build.
# With E2E_UPDATE=1 the actual results are written back into CASEDIR instead.
set -u
masks=()
sanitized=0
while [ "$#" -gt 2 ]; do
  case "$1" in
    --mask) masks+=("$2"); shift 2 ;;
    --sanitized) sanitized=1; shift ;;
    *) echo "run_case.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
prog=$1
case_dir=$(cd "$2" && pwd)
[ -f "$case_dir/mask" ] && masks+=("$case_dir/mask")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -d "$case_dir/files" ] && cp -R "$case_dir/files/." "$work/"
[ -f "$case_dir/setup" ] && (cd "$work" && bash "$case_dir/setup")

eval "set -- $(cat "$case_dir/args")"
input=/dev/null
[ -f "$case_dir/stdin" ] && input="$case_dir/stdin"
expected_stdout="$case_dir/stdout"
[ -f "$case_dir/stdout.$(basename "$prog")" ] && expected_stdout="$case_dir/stdout.$(basename "$prog")"

limits=()
if [ -f "$case_dir/ulimit" ]; then
  [ "$sanitized" = 1 ] && { echo "skipped: limits do not apply to a sanitizer build"; exit 77; }
  read -r -a limits <"$case_dir/ulimit"
fi
if [ -f "$case_dir/no-leak-check" ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fi

(cd "$work" && ulimit -c 0 ${limits[@]+"${limits[@]}"} && exec "$prog" "$@" <"$input" >"$work/.out" 2>"$work/.err")
status=$?

for m in ${masks[@]+"${masks[@]}"}; do
  sed -i -f "$m" "$work/.out" "$work/.err"
done

if [ "${E2E_UPDATE:-0}" = 1 ]; then
  cp "$work/.out" "$expected_stdout"
  cp "$work/.err" "$case_dir/stderr"
  echo "$status" >"$case_dir/status"
  if [ -d "$case_dir/expect" ]; then
    for f in "$case_dir"/expect/*; do cp "$work/$(basename "$f")" "$f"; done
  fi
  exit 0
fi

fail=0
compare() { # expected-file actual-file label
  local exp=$1 act=$2
  if [ -f "$exp" ]; then
    cmp -s "$exp" "$act" || { echo "--- $3 differs:"; diff -u "$exp" "$act" | head -n 80; fail=1; }
  elif [ -s "$act" ]; then
    echo "--- $3 expected empty, got:"; head -c 4000 "$act"; echo; fail=1
  fi
}
compare "$expected_stdout" "$work/.out" stdout
compare "$case_dir/stderr" "$work/.err" stderr
want=0
[ -f "$case_dir/status" ] && want=$(tr -d ' \n' <"$case_dir/status")
if [ "$status" != "$want" ]; then echo "--- exit status $status, expected $want"; fail=1; fi
if [ -d "$case_dir/expect" ]; then
  for f in "$case_dir"/expect/*; do
    name=$(basename "$f")
    if [ ! -f "$work/$name" ]; then echo "--- file $name was not written"; fail=1; continue; fi
    compare "$f" "$work/$name" "file $name"
  done
fi
exit $fail
