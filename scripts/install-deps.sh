#!/usr/bin/env bash
# Installs the Debian packages Tabrimo needs to build, test and run; asks apt only for what is
# missing, so a second run costs nothing.
set -euo pipefail

# Build: the compiler, CMake, Qt 6 Widgets (libgl-dev for Qt's OpenGL headers) and the readers'
# libraries (ISA-L inflates the big parts of a workbook three times as fast as zlib). Program:
# Qt's own Chinese texts for the standard dialogs, a CJK font, and Xvfb for starting without a
# display. Tests and benchmarks: GoogleTest, Google Benchmark, openpyxl and
# xlwt (they write fixtures and read exported .xlsx back), FreeXL and xlrd (read exported .xls
# back, independently of our writer and of each other). ccache keeps compiled files outside
# the tree, so that a fresh clone on the same machine (CI) builds in a fraction of the time.
# clang-format checks that the code keeps one layout (.clang-format).
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev qt6-translations-l10n
  libzip-dev libisal-dev libexpat1-dev
  libgtest-dev libbenchmark-dev python3-xlwt python3-openpyxl python3-xlrd libfreexl-dev
  fonts-noto-cjk xvfb xauth ccache clang-format
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
