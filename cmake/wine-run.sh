#!/usr/bin/env bash
# Runs a Windows program under wine for CTest (the toolchain file's CMAKE_CROSSCOMPILING_EMULATOR):
# in a wine prefix of our own (never ~/.wine), created once, quiet, in a UTF-8 locale so that
# Chinese arguments and file names reach the program intact. The exit code is the program's.
set -euo pipefail
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tabrimo-windows
export WINEPREFIX=${TABRIMO_WINEPREFIX:-$cache/wine}
export WINEDEBUG=-all
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# No window for wine's first-start dialogs, no desktop integration of the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
# No display (tests must not depend on one), unless cmake/wine-gui-run.sh gave it a virtual one.
[ -n "${TABRIMO_WINE_DISPLAY:-}" ] || unset DISPLAY
wine=$(command -v wine || command -v wine64)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Tests run two at a time: one of them creates the prefix, the other waits for it.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
  fi
  flock -u 9
fi
exec "$wine" "$@"
