#!/usr/bin/env bash
# The plug-in's window in jalv's GTK and Qt hosts, on a virtual display and a
# dummy JACK server: each host embeds the plug-in's own window (not its
# generic controls) at 1180 x 780, runs audio with it open, and exits cleanly
# when the user closes its window. A host that cannot embed X11 UIs here (Qt's
# without its X11 extras library) is skipped with a line.
# Usage: test_lv2_ui_jalv.sh UI_HOST_TOOL LV2_DIR
set -euo pipefail
readonly uri="https://veltrane.example/plugins/veltranefx"

source "$(dirname "$0")/virtual_display.sh"
# Qt gives a new window at most two thirds of the screen: room for 1180 x 780 and a menu bar.
on_virtual_display "lv2 ui in jalv" 2560x1600 "xwininfo xdpyinfo jalv.gtk3 jackd" "$@"

tool=$(realpath "$1") lv2_dir=$(realpath "$2")
source "$(dirname "$0")/jack_session.sh"
source "$(dirname "$0")/ui_windows.sh"

check_host() { # HOST
  local host=$1
  # Line-buffered, so that its log shows how far it got even if it crashes.
  LV2_PATH="$lv2_dir" start stdbuf -oL "$host" "$uri" >"$work/host.log" 2>&1
  local pid=${started_pids[-1]} top status=""
  top=$(find_embedded_window "Veltranefx\": (\"$host\"" "$pid" 30)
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

# Each host on a server of its own. A run proves nothing, and is repeated, when
# the server dropped cycles on a loaded machine (it throws the late client out,
# and jalv may then crash on its way out), or when jalv failed before it had
# its audio connection, long before any window (jalv 1.6.6 then crashes
# freeing what it never made).
run_inconclusive() { ! grep -qs "Block length:" "$work/host.log"; }

attempt() { # HOST
  start_jack lv2-ui-jalv
  check_host "$1"
}

run_realtime attempt jalv.gtk3
if command -v jalv.qt5 >/dev/null && /sbin/ldconfig -p | grep -q libQt5X11Extras.so.5; then
  run_realtime attempt jalv.qt5
else
  echo "jalv.qt5: no X11 embedding for Qt here, skipped"
fi
