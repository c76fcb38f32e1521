#!/usr/bin/env bash
# The LV2 bundle in jalv on a dummy JACK server, with parameters set by symbol
# in jalv's console: a file played into its inputs and recorded from its
# outputs equals the renderer's output of what jalv heard, with the same
# settings. Usage: test_lv2_jalv.sh RENDERER AUDIO_TOOL LV2_DIR
set -euo pipefail
render=$(realpath "$1") tool=$(realpath "$2") lv2_dir=$(realpath "$3")
source "$(dirname "$0")/jack_session.sh"

readonly uri="https://veltrane.example/plugins/veltranefx"
# Typed into the console as SYMBOL = VALUE (the FFT size stays the default,
# whose hop is the JACK period the comparison relies on).
readonly settings=(thr=-24 amt=80 harsh=70 mode=1 mix=80 gain=-3)

attempt() {
  start_jack lv2-jalv
  mkfifo "$work/jalv.in"
  LV2_PATH="$lv2_dir" start_reading "$work/jalv.in" jalv -n vfx -x "$uri" >"$work/jalv.log" 2>&1
  exec 3>"$work/jalv.in" # jalv runs until its console input closes
  local jalv_pid=${started_pids[-1]}
  wait_for_port vfx:audio_out_2 "$jalv_pid"
  for setting in "${settings[@]}"; do echo "${setting%%=*} = ${setting#*=}" >&3; done
  echo controls >&3
  sleep "$settle_seconds"

  play_and_capture "$work/play.wav" vfx audio_in_ audio_out_ "$work/capture.wav"

  exec 3>&-
  wait "$jalv_pid" # a clean exit, not a crash on shutdown
  grep -q "Block length: $period" "$work/jalv.log" # every run() was one whole period
  for setting in "${settings[@]}"; do # the console's control listing shows each value set
    grep -qE "^${setting%%=*} = ${setting#*=}(\.0+)?$" "$work/jalv.log" || { echo "jalv did not set $setting"; return 1; }
  done

  local render_settings=()
  for setting in "${settings[@]}"; do render_settings+=(--set "$setting"); done
  compare_with_renderer "$render" "$tool" "$work/capture.wav" "$settle_samples" "${render_settings[@]}"
}

"$tool" generate "$work/play.wav" --seconds 3 --lead 24000
run_realtime attempt
