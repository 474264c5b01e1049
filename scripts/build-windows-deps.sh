#!/usr/bin/env bash
# Builds the libraries the Windows programs link, for 64-bit Windows with Debian's mingw-w64
# (posix threads), from Debian's own source packages (`apt-get source`: nothing else is
# downloaded), into a cache outside the tree:
#
#   ${XDG_CACHE_HOME:-~/.cache}/tabrimo-windows/prefix   headers, static libraries, pkg-config files
#   ${XDG_CACHE_HOME:-~/.cache}/tabrimo-windows/src      the unpacked sources
#
# Each library is built once per version of its source package and of the cross compiler (and
# of this script); a second run finds the stamp and costs a few look-ups. zlib is Debian's own mingw build
# (libz-mingw-w64-dev). Qt's qtbase (shared, as Qt is usually deployed) takes about 35 minutes on
# two cores the first time; its tools (moc, rcc, uic) are the build machine's own Qt of the same
# version.
#
#   scripts/build-windows-deps.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tabrimo-windows
prefix=${TABRIMO_WINDOWS_PREFIX:-$cache/prefix}
toolchain=$root/cmake/mingw-w64-x86_64.cmake
host=x86_64-w64-mingw32
jobs=${JOBS:-2}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

# The cross compiler and binutils, wine to run the tests, nasm for ISA-L's assembly, dpkg-dev
# for `apt-get source`, the build machine's Qt for Qt's tools, Qt's Chinese translations (the
# same files on every system), NSIS for the setup program, Xvfb and xwininfo to see the window
# start under wine.
packages=(
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  libz-mingw-w64-dev wine wine64 nasm dpkg-dev cmake ninja-build make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n nsis xvfb xauth x11-utils ccache
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# `apt-get source` needs source entries beside the binary ones. Debian 12 keeps them in
# /etc/apt/sources.list.d/debian.sources (deb822: "Types: deb deb-src"), older systems in
# /etc/apt/sources.list ("deb-src" lines).
enable_sources() {
  local changed=""
  local f=/etc/apt/sources.list.d/debian.sources
  if [ -f "$f" ] && grep -q '^Types:' "$f" && ! grep -q '^Types:.*deb-src' "$f"; then
    $sudo sed -i 's/^Types: *deb *$/Types: deb deb-src/' "$f"
    changed=1
  fi
  f=/etc/apt/sources.list
  if [ -f "$f" ] && grep -q '^deb ' "$f" && ! grep -q '^deb-src ' "$f"; then
    grep '^deb ' "$f" | sed 's/^deb /deb-src /' | $sudo tee -a "$f" >/dev/null
    changed=1
  fi
  # The source lists are read on update: after a change, or when they were never read.
  if [ -n "$changed" ] || [ -z "$(apt-cache showsrc --only-source expat 2>/dev/null)" ]; then
    $sudo apt-get update -q
  fi
}
enable_sources

# Stamps name the source version, the compiler, and the library's own build steps with the
# toolchain file, so that changing any of them builds that library again (and only that one: Qt
# takes half an hour).
compiler_version=$($host-g++-posix -dumpfullversion 2>/dev/null || echo unknown)
mkdir -p "$prefix" "$cache/src" "$cache/stamps"

# The versions of a source package apt knows, newest first. The newest is not always served
# (a security update's files may answer 404 on a mirror): then the next one is taken, and the
# versions that were not served are remembered so that the next run does not ask again.
source_versions() {
  apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u -r -V
}

# What a library's build depends on besides its sources: its build function, the helper that
# builds with CMake, and the toolchain file.
recipe_id() {
  { declare -f "$1" cmake_build; cat "$toolchain"; } | sha1sum | cut -c1-8
}

# build PACKAGE FUNCTION: fetches the source package and runs FUNCTION in its folder, once per
# version of the package and of the compiler.
build() {
  local pkg=$1 how=$2 version stamp dir start=$SECONDS
  local versions
  versions=$(source_versions "$pkg")
  if [ -z "$versions" ]; then
    echo "apt-get source $pkg: apt knows no source package (are deb-src entries enabled?)" >&2
    exit 1
  fi
  for version in $versions; do
    grep -qxF "$pkg $version" "$cache/unserved" 2>/dev/null && continue
    stamp=$cache/stamps/$pkg-$version-gcc$compiler_version-$(recipe_id "$how")
    if [ -f "$stamp" ]; then
      echo "$pkg $version: built already"
      return
    fi
    rm -rf "$cache/src/$pkg"
    mkdir -p "$cache/src/$pkg"
    if ! (cd "$cache/src/$pkg" && apt-get source -q "$pkg=$version" >"$cache/src/$pkg.log" 2>&1); then
      echo "$pkg $version: not served, trying an older version"
      echo "$pkg $version" >>"$cache/unserved"
      continue
    fi
    echo "== $pkg $version"
    dir=$(find "$cache/src/$pkg" -mindepth 1 -maxdepth 1 -type d | head -1)
    (cd "$dir" && "$how")
    rm -f "$cache/stamps/$pkg"-*
    touch "$stamp"
    echo "$pkg $version: built in $((SECONDS - start)) s"
    return
  done
  echo "apt-get source $pkg: no version is served" >&2
  exit 1
}

# cmake_build [-S SOURCE] OPTIONS...: a static Release build installed into the prefix.
cmake_build() {
  local source=.
  if [ "${1:-}" = -S ]; then
    source=$2
    shift 2
  fi
  cmake -S "$source" -B build-mingw -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build build-mingw -j"$jobs" >/dev/null
  cmake --install build-mingw >/dev/null
}

build_expat() {
  # The library lies one folder down in Debian's source package, whose security patches test
  # `#if XML_DTD == 1` as autotools defines it; CMake's configuration header defines it empty.
  sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' expat/expat_config.h.cmake
  cmake_build -S expat -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
    -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF
}

build_libzip() {
  # Only deflate (zlib) and stored entries, as in the workbooks; no bzip2, xz, zstd or TLS library.
  cmake_build -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF -DBUILD_OSSFUZZ=OFF \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_COMMONCRYPTO=OFF
}

build_googletest() {
  # gtest's own Windows threads rather than winpthreads, so that its headers and its library
  # agree without a define of ours.
  cmake_build -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=ON
}

build_libisal() {
  # Its own makefile knows mingw (arch=mingw). It names yasm for the assembly; Debian's nasm
  # assembles the same files for win64. Only the parts the program uses: igzip and the CRCs.
  make -f Makefile.unx -j"$jobs" arch=mingw AS=nasm CC=$host-gcc-posix AR=$host-gcc-ar-posix units="igzip crc" \
    lib >/dev/null 2> >(grep -v "^<stdin>:" >&2)
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/include/isa-l"
  install -m 644 bin/isa-l.a "$prefix/lib/libisal.a"
  install -m 644 include/*.h "$prefix/include/isa-l/"
  sed -e "s|@prefix@|$prefix|" -e 's|@exec_prefix@|${prefix}|' -e 's|@libdir@|${prefix}/lib|' \
    -e 's|@includedir@|${prefix}/include|' -e "s|@VERSION@|${version%%-*}|" libisal.pc.in \
    >"$prefix/lib/pkgconfig/libisal.pc"
}

build_qt6_base() {
  # Only what the window uses: Widgets (with Gui and Core) and Test for its tests. No OpenGL,
  # SQL, network, D-Bus, printing or ICU; the third-party image and font libraries come with
  # Qt. Tablet events are off because Debian's source drops the wintab.h they need.
  local host_cmake
  host_cmake=$(dirname "$(dirname "$(dpkg -L qt6-base-dev | grep -m1 '/cmake/Qt6/Qt6Config.cmake$')")")
  rm -rf build-mingw
  mkdir build-mingw
  (cd build-mingw && ../configure -xplatform win32-g++ -qt-host-path /usr -extprefix "$prefix" -release \
    -nomake examples -nomake tests -no-opengl -no-dbus -no-feature-sql -no-feature-network \
    -no-feature-printsupport -no-feature-tabletevent \
    -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre -no-icu \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" >configure.log 2>&1) ||
    { tail -30 build-mingw/configure.log >&2; return 1; }
  cmake --build build-mingw --parallel "$jobs" >build-mingw/build.log 2>&1 || { tail -30 build-mingw/build.log >&2; return 1; }
  cmake --install build-mingw >/dev/null
  # Only the installed files are needed; the object files would keep some 2 GB in the cache.
  rm -rf build-mingw
}

build expat build_expat
build libzip build_libzip
build googletest build_googletest
build libisal build_libisal
build qt6-base build_qt6_base
