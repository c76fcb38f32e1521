#!/usr/bin/env bash
# The plug-in's window in Ardour 7, on a virtual display and a dummy JACK
# server: a session saved with the plug-in's window open opens it again,
# embedded at 1180 x 780 in Ardour's plug-in window; Ardour runs audio with
# it open and carries on when the user closes that window.
# Usage: test_lv2_ui_ardour.sh UI_HOST_TOOL LV2_DIR
set -euo pipefail
readonly uri="https://veltrane.example/plugins/veltranefx"

source "$(dirname "$0")/virtual_display.sh"
on_virtual_display "lv2 ui in Ardour" 1920x1200 "xwininfo xdpyinfo ardour ardour7-lua jackd" "$@"

tool=$(realpath "$1") lv2_dir=$(realpath "$2")
source "$(dirname "$0")/jack_session.sh"
source "$(dirname "$0")/ui_windows.sh"

# A fresh configuration that starts the engine on JACK without asking.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache LV2_PATH=$lv2_dir
# Ardour 7.3's AVX-512 routines misbehave; 95 selects its AVX and FMA ones.
if grep -qw avx512f /proc/cpuinfo; then export ARDOUR_FPU_FLAGS=95; fi
mkdir -p "$HOME" "$XDG_CONFIG_HOME/ardour7"
touch "$XDG_CONFIG_HOME/ardour7/.a7" # been here before: no first-run wizard
cat >"$XDG_CONFIG_HOME/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup><EngineStates>
      <State backend="JACK" driver="" device="" input-device="" output-device="" sample-rate="0" buffer-size="1024"
             n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1"
             use-buffered-io="0" midi-option="" lru="1"><MIDIDevices/></State>
    </EngineStates></AudioMIDISetup>
  </Extra>
</Ardour>
XML

timeout 120 ardour7-lua "$(dirname "$0")/ardour_ui_session.lua" "$work/session" "$uri" >"$work/session.log" 2>&1 \
  || { cat "$work/session.log"; exit 1; }
window=$(sed -n 's/^window //p' "$work/session.log")
[ -n "$window" ] || { cat "$work/session.log"; exit 1; }
# The GUI state of a session saved with the plug-in's window open.
sed -i "s|</Session>|<Extra><UI><Window name=\"$window\" visible=\"1\" x-off=\"0\" y-off=\"0\" x-size=\"1180\" y-size=\"814\" custom-ui=\"1\"/></UI></Extra></Session>|" \
  "$work/session/ui.ardour"

start_jack lv2-ui-ardour
start ardour --no-splash --no-announcements "$work/session/ui.ardour" >"$work/ardour.log" 2>&1
pid=${started_pids[-1]}
top=$(find_embedded_window "T: Veltranefx" "$pid" 120)
echo "Ardour's window $top holds the plug-in's $ui_size window"

# Audio runs through the plug-in while its window reads the spectrum.
sleep 3
kill -0 "$pid" 2>/dev/null || { echo "Ardour died with the window open" >&2; exit 1; }

"$tool" --close "$top"
sleep 3
kill -0 "$pid" 2>/dev/null || { echo "Ardour died when the plug-in's window was closed" >&2; exit 1; }
xwininfo -id "$top" | grep -q 'Map State: IsUnMapped' || { echo "Ardour kept the plug-in's window open" >&2; exit 1; }
echo "Ardour closed the plug-in's window and carries on"
