#!/usr/bin/env bash
# The plug-in's window in jalv's GTK host, on a virtual display and a dummy
# JACK server: jalv embeds the plug-in's own window (not its generic
# controls) at 1180 x 780, runs audio with it open, and exits cleanly when
# the user closes its window. Usage: test_lv2_ui_jalv.sh UI_HOST_TOOL LV2_DIR
set -euo pipefail
readonly uri="https://veltrane.example/plugins/veltranefx"
readonly ui_size=1180x780

if [ -z "${VELTRANE_ON_DISPLAY:-}" ]; then
  for tool in xvfb-run xwininfo xdpyinfo jalv.gtk3 jackd; do
    command -v "$tool" >/dev/null || { echo "lv2 ui in jalv: $tool missing, skipped"; exit 77; }
  done
  exec env VELTRANE_ON_DISPLAY=1 xvfb-run -a -s "-screen 0 1600x1200x24" bash "$0" "$@"
fi

tool=$(realpath "$1") lv2_dir=$(realpath "$2")
source "$(dirname "$0")/jack_session.sh"

start_jack lv2-ui-jalv
LV2_PATH="$lv2_dir" start jalv.gtk3 "$uri" >"$work/jalv.log" 2>&1
jalv_pid=${started_pids[-1]}

# X resource IDs carry the number of the connection that made them: the
# plug-in's window is made by the framework's own connection, jalv's by GTK's.
mask=$(xdpyinfo | awk '/resource mask:/ { print $3 }')
client_of() { printf '0x%x' $(($1 & ~mask)); }

top="" ui=""
for _ in $(seq 300); do
  kill -0 "$jalv_pid" 2>/dev/null || { echo "jalv exited before showing the window" >&2; exit 1; }
  top=$(xwininfo -root -tree | awk '/"Veltranefx": \("jalv.gtk3"/ { print $1; exit }')
  if [ -n "$top" ]; then
    for id in $(xwininfo -tree -id "$top" | awk -v size="$ui_size" '$0 ~ " " size "\\+" { print $1 }'); do
      if [ "$(client_of "$id")" != "$(client_of "$top")" ] && xwininfo -id "$id" | grep -q 'Map State: IsViewable'; then
        ui=$id
      fi
    done
  fi
  [ -n "$ui" ] && break
  sleep 0.1
done
[ -n "$ui" ] || { echo "no $ui_size window of the plug-in's own inside jalv's window" >&2; xwininfo -root -tree >&2; exit 1; }
echo "jalv window $top holds the plug-in's $ui_size window $ui"

# Audio runs through the plug-in while its window reads the spectrum.
sleep 3
kill -0 "$jalv_pid" 2>/dev/null || { echo "jalv died with the window open" >&2; exit 1; }

"$tool" --close "$top"
status=""
for _ in $(seq 100); do
  if ! kill -0 "$jalv_pid" 2>/dev/null; then
    wait "$jalv_pid" && status=0 || status=$?
    break
  fi
  sleep 0.1
done
[ -n "$status" ] || { echo "jalv did not quit within 10 s of its window being closed" >&2; exit 1; }
[ "$status" -eq 0 ] || { echo "jalv exited with status $status after its window was closed" >&2; exit 1; }
echo "jalv closed the window and exited cleanly"
