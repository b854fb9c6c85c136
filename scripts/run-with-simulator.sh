#!/usr/bin/env bash
# Builds the application and starts it attached to the built-in logger simulator, which plays a
# temperature-and-humidity logger holding a few hundred records. Close the window to stop both.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
link="${XDG_RUNTIME_DIR:-/tmp}/tamsel-sim-$$"
./build/tools/tamsel-sim --link "$link" --model 41 --records 600 &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting under Xvfb (set DISPLAY to see the window)." >&2
  TAMSEL_PORT="$link" xvfb-run -a -s "-screen 0 1440x900x24" ./build/app/tamsel
else
  TAMSEL_PORT="$link" ./build/app/tamsel
fi
