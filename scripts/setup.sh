#!/usr/bin/env bash
# Installs what the build needs, with apt-get, when it is missing.
set -euo pipefail
# clang and its runtime libraries (libclang-rt-dev) build the libFuzzer targets.
packages=(cmake make g++ flex bison libgtest-dev libbenchmark-dev libf2c2-dev python3 diffutils
  clang libclang-rt-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ "${#missing[@]}" -eq 0 ] && exit 0
echo "setup: installing ${missing[*]}"
sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}" </dev/null
