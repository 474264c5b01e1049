#!/usr/bin/env bash
# Builds everything with ThreadSanitizer into build-tsan/ and runs every test there: the data
# races the other sanitizers cannot see (the export's row thread, the readers' scanning threads,
# the batch's reading ahead).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [ ! -f build-tsan/CMakeCache.txt ]; then
  cmake -S . -B build-tsan "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTABRIMO_TSAN=ON -DTABRIMO_BUILD_BENCH=OFF
fi
cmake --build build-tsan -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"
ctest --test-dir build-tsan --output-on-failure -j"$(nproc)"
