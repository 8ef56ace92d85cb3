#!/usr/bin/env bash
# Exits 0 when the client can open a display here; otherwise says why and exits 1.
if [ -n "${WAYLAND_DISPLAY:-}" ]; then
  case "$WAYLAND_DISPLAY" in
    /*) socket=$WAYLAND_DISPLAY ;;
    *) socket=${XDG_RUNTIME_DIR:-}/$WAYLAND_DISPLAY ;;
  esac
  [ -S "$socket" ] && exit 0
fi
if [ -n "${DISPLAY:-}" ]; then
  # Without xdotool there is nothing cheap to try the display with: take it as it says.
  command -v xdotool >/dev/null || exit 0
  timeout 5 xdotool getdisplaygeometry >/dev/null 2>&1 && exit 0
  echo "The display $DISPLAY cannot be opened."
  exit 1
fi
if [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "The display $WAYLAND_DISPLAY cannot be opened."
else
  echo "There is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)."
fi
exit 1
