#!/usr/bin/env bash
# Writes the actual results of VELDRA's end-to-end cases back into them, to be
# checked by hand before they are committed.
#
# usage: update_cases.sh BUILD_DIR CASEDIR...
#
# A case under e2e/PROGRAM runs PROGRAM. A case under e2e/every_build runs the
# three builds: stdout holds the default build's output, and stdout.VELDRA55 and
# stdout.VELDRA51 are kept only where a build's output differs from it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runner=$here/../../../testing/run_case.sh
bin=$(cd "$1/netpredict" && pwd)
shift
for dir in "$@"; do
  dir=${dir%/}
  group=$(basename "$(dirname "$dir")")
  if [ "$group" != every_build ]; then
    E2E_UPDATE=1 bash "$runner" "$bin/$group" "$dir"
    continue
  fi
  rm -f "$dir"/stdout.VELDRA55 "$dir"/stdout.VELDRA51
  E2E_UPDATE=1 bash "$runner" "$bin/VELDRA" "$dir"
  for build in VELDRA55 VELDRA51; do
    cp "$dir/stdout" "$dir/stdout.$build"
    E2E_UPDATE=1 bash "$runner" "$bin/$build" "$dir"
    if cmp -s "$dir/stdout" "$dir/stdout.$build"; then rm "$dir/stdout.$build"; fi
  done
  # The default build's stdout is written last so that it is the one kept.
  E2E_UPDATE=1 bash "$runner" "$bin/VELDRA" "$dir"
done
