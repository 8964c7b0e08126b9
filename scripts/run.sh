#!/usr/bin/env bash
# Installs what is missing, builds Stillcut and stillcut-export in Release and starts Stillcut.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
stillcut_install_missing "${STILLCUT_BUILD_PACKAGES[@]}"

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# The window and the command-line exporter, build/release/cli/stillcut-export, side by side.
cmake --build build/release --target Stillcut stillcut-export

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Stillcut needs a display and none is set (DISPLAY is empty); run it on a desktop, or under a virtual one: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi
exec build/release/app/Stillcut
