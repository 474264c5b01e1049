#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (core, window and command line).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$(nproc)"
# The code keeps the layout of .clang-format (`cmake --build build --target format` mends it).
cmake --build build --target format-check
# The same for Windows: cross-built, its tests under wine, both packages written and the setup
# program tried (the Windows libraries, Qt among them, are built once per machine and cached).
scripts/build-windows.sh
