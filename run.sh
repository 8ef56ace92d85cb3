#!/usr/bin/env bash
# Builds and runs the client on the embedded default: a simulated machine with a new drive.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what running needs: the client with its libraries and tools, and the scenario runner
# for the headless demonstration; ./test.sh builds the rest.
cmake --build build -j "$(nproc)" --target tessaly_runtime tessaly-scenario
# No display to show the client on: a headless demonstration instead.
if ! tools/demo/has-display.sh; then
  exec tools/demo/demo.sh build/bin
fi
# The embedded default: a machine with one new drive, made once for a host without drives.
if ! build/bin/fpdrive status | grep -q '^drive '; then
  build/bin/fpdrive drive type=4 capacity=16GiB >/dev/null
fi
# The drive panel beside the client's window, for as long as the client runs.
build/bin/tessaly &
client=$!
trap 'kill "$client" ${panel:+"$panel"} 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM
at=""
if [ -n "${DISPLAY:-}" ] && command -v xdotool >/dev/null; then
  if window=$(timeout 5 xdotool search --sync --onlyvisible --pid "$client" 2>/dev/null | head -n 1); then
    sleep 0.3  # the client centres its window once the layout has sized it
    eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)" && at="at=$((X + WIDTH + 12)),$Y"
  fi
fi
build/bin/fpdrive panel $at &
panel=$!
wait "$client"
