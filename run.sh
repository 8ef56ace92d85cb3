#!/usr/bin/env bash
# Builds and runs the client on the embedded default: a simulated machine with a new drive.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
exec build/bin/tessaly
