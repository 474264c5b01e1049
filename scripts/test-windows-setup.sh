#!/usr/bin/env bash
# Tries the Windows setup program as a person would, under wine, in a wine prefix of its own
# that is thrown away afterwards: installs it silently, checks the files, the Start-menu shortcut
# and the uninstaller's entry, reads a workbook with a Chinese file name through the installed
# command line (and so its reading helper), starts the installed window under a virtual display
# and waits for it, then uninstalls silently and checks that nothing is left.
#
#   scripts/test-windows-setup.sh build-windows/dist/Tabrimo-<version>-win64-setup.exe [SCREENSHOT.png]
set -euo pipefail
setup=$(realpath "${1:?usage: test-windows-setup.sh SETUP.exe [SCREENSHOT.png]}")
shot=${2:-}
[ -n "$shot" ] && shot=$(realpath -m "$shot")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'WINEPREFIX=$work/wine wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
export WINEPREFIX=$work/wine WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY
fail() { echo "setup program: $*" >&2; exit 1; }

wine wineboot -i >/dev/null 2>&1 || true
wineserver -w
wine "$setup" /S || fail "the silent install exited with $?"
wineserver -w
dir=$WINEPREFIX/drive_c/Program\ Files/Tabrimo
for f in tabrimo.exe tabrimo-cli.exe tabrimo-reader.exe uninstall.exe Qt6Core.dll Qt6Widgets.dll \
  platforms/qwindows.dll styles/qwindowsvistastyle.dll translations/qtbase_zh_CN.qm qt.conf; do
  [ -f "$dir/$f" ] || fail "not installed: $f"
done
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tabrimo"
[ -f "$menu/Tabrimo.lnk" ] || fail "no shortcut in the Start menu's Tabrimo folder"
[ -f "$menu/卸载 Tabrimo.lnk" ] || fail "no uninstaller beside the program in the Start menu"
grep -q 'Uninstall\\\\Tabrimo\]' "$WINEPREFIX/system.reg" || fail "no uninstaller registered"

# The installed command line reads a workbook under a Chinese name through the installed helper.
mkdir -p "$work/资料"
cp "$root/tests/data/import/basic.xlsx" "$work/资料/2024年名单.xlsx"
out=$(wine "C:\\Program Files\\Tabrimo\\tabrimo-cli.exe" dump "$work/资料/2024年名单.xlsx" --json) ||
  fail "the installed tabrimo-cli.exe could not read 2024年名单.xlsx"
grep -q '"label":"2024年名单.xlsx"' <<<"$out" || fail "the installed tabrimo-cli.exe printed: ${out:0:300}"

# The installed window opens (its first window is titled Tabrimo).
export shot
xvfb-run -a -s "-screen 0 1366x768x24" bash -c '
  wine "C:\\Program Files\\Tabrimo\\tabrimo.exe" &
  for _ in $(seq 1 120); do
    if xwininfo -root -tree 2>/dev/null | grep -q "\"Tabrimo\""; then
      sleep 2
      [ -n "$shot" ] && command -v import >/dev/null && import -window root "$shot"
      wineserver -k
      exit 0
    fi
    sleep 0.5
  done
  wineserver -k
  exit 1' || fail "the installed tabrimo.exe showed no window within 60 s"
wineserver -w

wine "C:\\Program Files\\Tabrimo\\uninstall.exe" /S || fail "the silent uninstall exited with $?"
wineserver -w
[ ! -e "$dir" ] || fail "left after uninstalling: $(cd "$dir" && find . | head -5 | tr '\n' ' ')"
[ ! -e "$menu" ] || fail "the Start menu's Tabrimo folder is left after uninstalling"
! grep -q 'Uninstall\\\\Tabrimo\]' "$WINEPREFIX/system.reg" || fail "the uninstaller's entry is left"
echo "setup program: installed silently, the window opened, uninstalled without a trace"
