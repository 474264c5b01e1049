#!/usr/bin/env bash
# Installs what is missing, builds and starts Tabrimo. Without a display it runs under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec build/bin/tabrimo "$@"
fi
echo "No display: starting under Xvfb (screen :99 of xvfb-run)."
exec xvfb-run -a build/bin/tabrimo "$@"
