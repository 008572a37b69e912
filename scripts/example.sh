#!/usr/bin/env bash
# Sets up, builds and runs vitrane on the shipped example.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh >/dev/null
build/hmm/vitrane -h || true
