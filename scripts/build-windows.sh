#!/usr/bin/env bash
# Builds Tabrimo for 64-bit Windows with Debian's mingw-w64 into build-windows/, after the
# libraries it links (scripts/build-windows-deps.sh: Qt, expat, libzip, GoogleTest and ISA-L,
# cached outside the tree), runs the tests under wine, and writes the two packages:
#
#   build-windows/dist/Tabrimo-<version>-win64.zip         portable: unpack anywhere, run tabrimo.exe
#   build-windows/dist/Tabrimo-<version>-win64-setup.exe   the setup program (silent with /S)
#
# then installs the setup program in a wine prefix of its own, starts the installed window and
# uninstalls it again (scripts/test-windows-setup.sh).
#
#   scripts/build-windows.sh [--no-tests]
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache finds what another clone of the project compiled (CI builds a fresh clone each time):
# paths below the project count as relative, and the folder is left out of the hash.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
jobs=${JOBS:-$(nproc)}
tests=1
[ "${1:-}" = "--no-tests" ] && tests=""
phase() { echo "== $1: $((SECONDS - start)) s"; start=$SECONDS; }

start=$SECONDS
JOBS=$jobs scripts/build-windows-deps.sh
phase "libraries"
# Compiled files are kept by ccache outside the tree: a fresh clone on the same machine (CI)
# compiles little.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake "${launcher[@]}" \
  -DCMAKE_BUILD_TYPE=Release -DTABRIMO_BUILD_GUI=ON -DTABRIMO_BUILD_BENCH=OFF >/dev/null
cmake --build build-windows -j"$jobs"
phase "programs and tests"
if [ -n "$tests" ]; then
  # A test that fails is run once more: wine now and then fails to start a program while its
  # server shuts down (once in some six hundred starts here), which says nothing of the test.
  ctest --test-dir build-windows --output-on-failure -j"$jobs" --repeat until-pass:2
  phase "tests under wine"
fi

# The packages, both made from one installed tree.
version=$(cat build-windows/version.txt)
name=Tabrimo-$version-win64
stage=build-windows/stage/$name
dist=build-windows/dist
rm -rf build-windows/stage "$dist"
mkdir -p "$dist"
cmake --install build-windows --prefix "$stage" >/dev/null
# The programs without their symbols: a third of the size, and no one debugs from the package.
find "$stage" -name '*.exe' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
(cd build-windows/stage && cmake -E tar cf "../dist/$name.zip" --format=zip "$name")

# The setup program installs the same files and its uninstaller removes exactly those: one line
# per file and per folder (deepest first), read by src/windows/setup.nsi.
files=build-windows/stage/files.nsh
(
  cd "$stage"
  find . -type f | sort | while read -r f; do
    dir=$(dirname "${f#./}")
    [ "$dir" = . ] && dir="" || dir="\\${dir//\//\\}"
    printf '!insertmacro TabrimoFile "%s" "%s"\n' "$dir" "$(basename "$f")"
  done
  find . -mindepth 1 -type d | sort -r | while read -r d; do
    d=${d#./}
    printf '!insertmacro TabrimoFolder "\\%s"\n' "${d//\//\\}"
  done
) >"$files"
makensis -V2 -WX -DVERSION="$version" -DSTAGE="$PWD/$stage" -DFILES="$PWD/$files" \
  -DICON="$PWD/src/windows/tabrimo.ico" -DOUTFILE="$PWD/$dist/$name-setup.exe" src/windows/setup.nsi
phase "packages"
ls -l "$dist"

if [ -n "$tests" ]; then
  scripts/test-windows-setup.sh "$dist/$name-setup.exe"
  phase "setup program under wine"
fi
