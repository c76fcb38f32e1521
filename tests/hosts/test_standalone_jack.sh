#!/usr/bin/env bash
# The standalone app on a dummy JACK server under a virtual display: it starts,
# registers its JACK ports, passes a played file to its outputs processed
# exactly as the renderer processes what it heard, and quits cleanly on SIGINT.
# Runs with a scratch HOME, so the user's own settings are never touched.
# Usage (under xvfb-run): test_standalone_jack.sh RENDERER AUDIO_TOOL APP
set -euo pipefail
render=$(realpath "$1") tool=$(realpath "$2") app=$(realpath "$3")
source "$(dirname "$0")/jack_session.sh"

readonly app_client=Veltranefx # the app's JACK client takes the plug-in's name
export HOME="$work/home"

write_settings() {
  mkdir -p "$HOME/.config"
  # Input unmuted, and JACK chosen over ALSA (there is no sound card here).
  cat >"$HOME/.config/Veltranefx.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="$sample_rate" audioDeviceBufferSize="$period"/>
  </VALUE>
</PROPERTIES>
XML
}

attempt() {
  start_jack standalone
  write_settings
  start "$app" >"$work/app.log" 2>&1
  local app_pid=${started_pids[-1]}
  wait_for_port "$app_client:out_2" "$app_pid"
  jack_lsp "$app_client" | sort | tr '\n' ' '
  echo
  sleep "$settle_seconds"

  play_and_capture "$work/play.wav" "$app_client" in_ out_ "$work/capture.wav"

  kill -INT "$app_pid"
  local status=0
  timeout 20 tail --pid="$app_pid" -f /dev/null || status=$?
  wait "$app_pid" || status=$?
  [ "$status" -eq 0 ] || { echo "the app did not quit cleanly (status $status)"; return 1; }
  echo "the app quit cleanly"

  compare_with_renderer "$render" "$tool" "$work/capture.wav" "$settle_samples"
}

"$tool" generate "$work/play.wav" --seconds 3 --lead 24000
run_realtime attempt
