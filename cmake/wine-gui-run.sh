#!/usr/bin/env bash
# Runs a Windows program that opens windows under wine, for CTest: wine creates windows (Qt's
# hidden ones too, whatever Qt platform is asked for) only on an X display, so the program gets
# a virtual one of its own (Xvfb) and Qt's Windows platform, as on a desktop. It has a wine
# prefix of its own as well: a wine server started without a display (the other tests') could
# not serve it.
set -euo pipefail
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tabrimo-windows
export TABRIMO_WINEPREFIX=${TABRIMO_WINEPREFIX_GUI:-$cache/wine-gui}
export TABRIMO_WINE_DISPLAY=1
unset QT_QPA_PLATFORM
exec xvfb-run -a -s "-screen 0 1366x768x24" "$(dirname "$0")/wine-run.sh" "$@"
