#!/usr/bin/env bash
# The plug-in's window in jalv's GTK and Qt hosts, on a virtual display and a
# dummy JACK server: each host embeds the plug-in's own window (not its
# generic controls) at 1180 x 780, runs audio with it open, and exits cleanly
# when the user closes its window. A host that cannot embed X11 UIs here (Qt's
# without its X11 extras library) is skipped with a line.
# Usage: test_lv2_ui_jalv.sh UI_HOST_TOOL LV2_DIR
set -euo pipefail
readonly uri="https://veltrane.example/plugins/veltranefx"
readonly ui_size=1180x780

if [ -z "${VELTRANE_ON_DISPLAY:-}" ]; then
  for tool in xvfb-run xwininfo xdpyinfo jalv.gtk3 jackd; do
    command -v "$tool" >/dev/null || { echo "lv2 ui in jalv: $tool missing, skipped"; exit 77; }
  done
  # Qt gives a new window at most two thirds of the screen: room for 1180 x 780 and a menu bar.
  exec env VELTRANE_ON_DISPLAY=1 xvfb-run -a -s "-screen 0 2560x1600x24" bash "$0" "$@"
fi

tool=$(realpath "$1") lv2_dir=$(realpath "$2")
source "$(dirname "$0")/jack_session.sh"

# X resource IDs carry the number of the connection that made them: the
# plug-in's window is made by the framework's own connection, the host's by
# its toolkit's.
mask=$(xdpyinfo | awk '/resource mask:/ { print $3 }')
client_of() { printf '0x%x' $(($1 & ~mask)); }

# Prints the host's top-level window once it holds a viewable window of the
# UI's size made by another connection, i.e. the plug-in's own.
find_embedded_window() { # HOST PID
  local host=$1 pid=$2 top id
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || { echo "$host exited before showing the window" >&2; return 1; }
    top=$(xwininfo -root -tree | awk -v host="$host" 'index($0, "\"Veltranefx\": (\"" host "\"") { print $1; exit }')
    if [ -n "$top" ]; then
      for id in $(xwininfo -tree -id "$top" | awk -v size="$ui_size" '$0 ~ " " size "\\+" { print $1 }'); do
        if [ "$(client_of "$id")" != "$(client_of "$top")" ] && xwininfo -id "$id" | grep -q 'Map State: IsViewable'; then
          echo "$top"
          return 0
        fi
      done
    fi
    sleep 0.1
  done
  echo "$host shows no $ui_size window of the plug-in's own" >&2
  xwininfo -root -tree >&2
  return 1
}

check_host() { # HOST
  local host=$1
  LV2_PATH="$lv2_dir" start "$host" "$uri" >"$work/$host.log" 2>&1
  local pid=${started_pids[-1]} top status=""
  top=$(find_embedded_window "$host" "$pid")
  echo "$host: window $top holds the plug-in's $ui_size window"

  # Audio runs through the plug-in while its window reads the spectrum.
  sleep 3
  kill -0 "$pid" 2>/dev/null || { echo "$host died with the window open" >&2; return 1; }

  "$tool" --close "$top"
  for _ in $(seq 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" && status=0 || status=$?
      break
    fi
    sleep 0.1
  done
  [ -n "$status" ] || { echo "$host did not quit within 10 s of its window being closed" >&2; return 1; }
  [ "$status" -eq 0 ] || { echo "$host exited with status $status after its window was closed" >&2; return 1; }
  echo "$host: closed the window and exited cleanly"
}

start_jack lv2-ui-jalv
check_host jalv.gtk3
if command -v jalv.qt5 >/dev/null && /sbin/ldconfig -p | grep -q libQt5X11Extras.so.5; then
  check_host jalv.qt5
else
  echo "jalv.qt5: no X11 embedding for Qt here, skipped"
fi
