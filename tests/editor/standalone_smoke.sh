#!/usr/bin/env bash
# Starts the standalone app on a virtual display, checks that its window holds
# the 1180 x 780 editor, and quits it as Ctrl+C would. No audio device is
# needed: the app runs without one. Usage: standalone_smoke.sh PATH/TO/Veltranefx
set -euo pipefail

app=${1:?usage: standalone_smoke.sh PATH/TO/Veltranefx}
skip=77

# The wrapper's frame around the editor: a 1 px border and a 26 px title bar.
editor_width=1180
editor_height=780
frame_border=1
title_bar=26
expected_width=$((editor_width + 2 * frame_border))
expected_height=$((editor_height + title_bar + 2 * frame_border))

fail() { echo "standalone smoke: $*" >&2; [ -f "${log:-}" ] && cat "$log" >&2; exit 1; }

if [ -z "${VELTRANE_SMOKE_ON_DISPLAY:-}" ]; then
    for tool in xvfb-run xauth xwininfo; do
        command -v "$tool" > /dev/null || { echo "standalone smoke: $tool missing, skipped"; exit $skip; }
    done
    exec env VELTRANE_SMOKE_ON_DISPLAY=1 xvfb-run -a -s "-screen 0 1600x1200x24" bash "$0" "$@"
fi

home=$(mktemp -d)
log=$home/app.log
pid=""
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2> /dev/null; then kill -KILL "$pid" 2> /dev/null || true; fi
    rm -rf "$home"
}
trap cleanup EXIT

# A settings file of its own, with the input not muted, so that the wrapper
# shows no notice strip above the editor and the real user's file is untouched.
mkdir -p "$home/.config"
cat > "$home/.config/Veltranefx.settings" << 'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML

HOME=$home "$app" > "$log" 2>&1 &
pid=$!

window=""
for _ in $(seq 1 150); do
    window=$(xwininfo -root -tree 2> /dev/null | awk '/"Veltranefx": \("Veltranefx"/ { print $1; exit }')
    if [ -n "$window" ] && xwininfo -id "$window" | grep -q 'Map State: IsViewable'; then break; fi
    window=""
    kill -0 "$pid" 2> /dev/null || fail "the app exited before showing its window"
    sleep 0.2
done
[ -n "$window" ] || fail "no Veltranefx window within 30 s"

info=$(xwininfo -id "$window")
width=$(awk '/Width:/ { print $2 }' <<< "$info")
height=$(awk '/Height:/ { print $2 }' <<< "$info")
echo "window $window: ${width} x ${height}"
[ "$width" -eq "$expected_width" ] && [ "$height" -eq "$expected_height" ] \
    || fail "window is ${width} x ${height}, expected ${expected_width} x ${expected_height} (a ${editor_width} x ${editor_height} editor in its frame)"

# Ctrl+C asks the app to quit through its message loop.
kill -INT "$pid"
status=""
for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2> /dev/null; then
        wait "$pid" && status=0 || status=$?
        break
    fi
    sleep 0.1
done
[ -n "$status" ] || fail "the app did not quit within 10 s of SIGINT"
pid=""
[ "$status" -eq 0 ] || fail "the app exited with status $status"
echo "standalone smoke: window shown at the editor size and quit cleanly"
