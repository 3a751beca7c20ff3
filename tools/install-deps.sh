#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need and this machine lacks (nothing when
# all are there, so it costs a few dpkg queries). Used by `make run`, `make test` and .ci/run.
#   install-deps.sh          what building and running the program needs
#   install-deps.sh --tests  also what the tests, sanitizers, benchmarks and fuzz targets need
set -euo pipefail

# The default build builds the tests too, so GoogleTest belongs to the program's own list.
pkgs=(build-essential cmake g++ nlohmann-json3-dev txt2man libgtest-dev libgmock-dev)
if [ "${1:-}" = "--tests" ]; then
  pkgs+=(clang libclang-rt-14-dev libbenchmark-dev libsqlite3-dev tmux ghostscript strace)
fi

need=()
for pkg in "${pkgs[@]}"; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
[ ${#need[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
  echo "missing packages: ${need[*]} (install them with the system's package manager)" >&2
  exit 1
fi
SUDO=
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "missing packages: ${need[*]} (run as root or install sudo)" >&2; exit 1; }
  SUDO=sudo
fi
echo "installing: ${need[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
