#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer, libFuzzer)
# and runs each for SECONDS (default 60), seeded from tests/data and ../shared/corpus.
#   fuzz/run.sh [SECONDS] [TARGET ...]
# TARGET is an extension the program reads (`tabrimo-cli formats`: fuzz_reader writes its input
# as that kind), or cfb, writers, protocol, numberformat, run (the run against its reference model). Findings land in
# build-fuzz/findings/<target>/; a crashing input can be replayed with
#   TABRIMO_FUZZ_EXTENSION=<extension> build-fuzz/bin/fuzz_reader FILE   (or build-fuzz/bin/fuzz_<target> FILE)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
scripts/install-deps.sh
command -v clang++ >/dev/null || { sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo; $sudo apt-get install -y -q clang libclang-rt-14-dev; }
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if [ ! -f build-fuzz/CMakeCache.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTABRIMO_FUZZ=ON -DTABRIMO_SANITIZE=ON -DTABRIMO_BUILD_GUI=OFF -DTABRIMO_BUILD_TESTS=OFF -DTABRIMO_BUILD_BENCH=OFF
fi
cmake --build build-fuzz -j"$(nproc)" --target fuzz_reader tabrimo-cli
extensions=$(build-fuzz/bin/tabrimo-cli formats | cut -f1)
targets=("$@")
# shellcheck disable=SC2206
[ ${#targets[@]} -gt 0 ] || targets=($extensions cfb writers protocol numberformat run)
binary() { if echo "$extensions" | grep -qx "$1"; then echo fuzz_reader; else echo "fuzz_$1"; fi; }
for t in "${targets[@]}"; do
  cmake --build build-fuzz -j"$(nproc)" --target "$(binary "$t")"
  [ "$t" != protocol ] || cmake --build build-fuzz -j"$(nproc)" --target tabrimo-reader
done
export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for t in "${targets[@]}"; do
  seeds=build-fuzz/seeds/$t
  mkdir -p "$seeds" "build-fuzz/findings/$t"
  if [ "$t" = writers ]; then
    printf '\003\000名单\037a\037b,c\037\t\n' > "$seeds/one"
  elif [ "$t" = numberformat ]; then
    # Eight bytes of a double (41166.6789), a date-system byte, then a format code.
    for code in '#,##0.00_);[Red](#,##0.00)' '# ??/??' '[DBNum1][$-804]yyyy"年"m"月"d"日"' 'h:mm:ss.000 AM/PM' '00000-0000' 'ggge' '"x"@;@'; do
      { printf '\x28\x7e\x8c\xb9\xd5\x19\xe4\x40\x00'; printf '%s' "$code"; } > "$seeds/$(echo "$code" | md5sum | cut -c1-8)"
    done
  elif [ "$t" = protocol ]; then
    # What the helper sends for a few small documents, with a hint for the first sheet.
    for f in tests/data/import/basic.xlsx tests/data/import/basic.docx tests/data/import/gbk.csv; do
      { printf '\001'; build-fuzz/bin/tabrimo-reader "$f" 1; } > "$seeds/$(basename "$f").stream" || true
    done
  elif [ "$t" = run ]; then
    for n in 1 2 3 4 5 6 7 8; do printf 'seed%d' "$n" > "$seeds/$n"; done
  elif [ "$t" = cfb ]; then
    # Containers of every kind: workbooks, documents, and those found broken before.
    find tests/data ../shared/corpus -type f \( -iname "*.xls" -o -iname "*.doc" \) -size -2M \
      -exec cp {} "$seeds/" \; 2>/dev/null || true
  else
    find tests/data ../shared/corpus -type f -iname "*.$t" -size -2M -exec cp {} "$seeds/" \; 2>/dev/null || true
  fi
  echo "== fuzz_$t for ${seconds}s"
  # Fork mode carries on past a crash, so a fault inside a library (which the reading helper
  # contains) does not end the run; every crashing input is kept for replaying.
  log=build-fuzz/findings/$t.log
  TABRIMO_FUZZ_EXTENSION=$t build-fuzz/bin/"$(binary "$t")" "$seeds" -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
    -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 \
    -artifact_prefix="build-fuzz/findings/$t/" > "$log" 2>&1 || true
  grep -E "^#[0-9]+:" "$log" | tail -1 | sed 's/^#\([0-9]*\):.*oom\/timeout\/crash: \([0-9/]*\).*/executions: \1, oom\/timeout\/crash: \2/'
  grep -E "SUMMARY" "$log" | sort | uniq -c || true
  echo "   inputs kept: $(ls "build-fuzz/findings/$t" | wc -l)"
done
