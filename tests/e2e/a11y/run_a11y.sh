#!/usr/bin/env bash
# run_a11y.sh BIN_DIR [TEST...]: the accessibility tests on a private session bus, whose
# accessibility bus at-spi2-core starts on demand. Debian's python carries pyatspi.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for program in dbus-run-session Xvfb dbus-send; do
  command -v "$program" >/dev/null || { echo "missing: $program" >&2; exit 1; }
done
# The accessibility bus's launcher keeps its settings in memory, not in a home folder, and
# its socket in a runtime folder of this run's own: runs side by side must not meet there.
export GSETTINGS_BACKEND=memory
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS NO_AT_BRIDGE TESSALY_A11Y
bin=$1
shift
cd "$here"
dbus-run-session -- /usr/bin/python3 a11y_test.py --bin "$bin" "$@" 2> >(grep -v -e '^dbus-daemon\[' -e '^SpiRegistry daemon' >&2)
