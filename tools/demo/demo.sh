#!/usr/bin/env bash
# Plays a short demonstration of the client headless, on a drive of its own, and keeps a
# picture of every page it passes.
# Usage: tools/demo/demo.sh BIN_FOLDER [PICTURE_FOLDER]  (default: a new temporary folder)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:?usage: demo.sh BIN_FOLDER [PICTURE_FOLDER]}
frames=${2:-$(mktemp -d "${TMPDIR:-/tmp}/tessaly-demo-XXXXXX")}
mkdir -p "$frames"
echo "Playing a demonstration without a window instead: registration, enrollment, a fingerprint login and a repartition."
if ! "$bin/tessaly-scenario" --shots "$frames" "$here/demo.scn"; then
  echo "The demonstration stopped early; the pictures it took are in $frames" >&2
  exit 1
fi
echo "Pictures of every page it passed ($(ls "$frames" | wc -l) files) are in $frames"
