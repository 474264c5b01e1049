#!/usr/bin/env bash
# Builds the Windows programs (tabrimo-cli.exe, tabrimo-reader.exe) and the core tests with
# Debian's mingw-w64 into build-windows/, after the libraries they link
# (scripts/build-windows-deps.sh, cached outside the tree), and runs the tests under wine.
# The window is not built for Windows yet.
#
#   scripts/build-windows.sh [--no-tests]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
phase() { echo "== $1: $((SECONDS - start)) s"; start=$SECONDS; }

start=$SECONDS
JOBS=$jobs scripts/build-windows-deps.sh
phase "libraries"
if [ ! -f build-windows/CMakeCache.txt ]; then
  cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DTABRIMO_BUILD_GUI=OFF -DTABRIMO_BUILD_BENCH=OFF >/dev/null
fi
cmake --build build-windows -j"$jobs"
phase "programs and tests"
if [ "${1:-}" != "--no-tests" ]; then
  # A test that fails is run once more: wine now and then fails to start a program while its
  # server shuts down (once in some six hundred starts here), which says nothing of the test.
  ctest --test-dir build-windows --output-on-failure -j"$jobs" --repeat until-pass:2
  phase "tests under wine"
fi
