#!/usr/bin/env bash
# The LV2 plug-in live in PipeWire, in a private daemon on its dummy driver
# (no session manager, no sound card): a filter-chain node runs one instance
# of the stereo plug-in between two pipe-tunnel nodes inside the daemon, fed
# from and recorded to FIFOs. One 4-channel recording holds the filter's
# output and its input monitor (the dry tap). The dry tap must equal what was
# played, sample for sample, which proves nothing was lost on the way; then:
#   - first part: Dry/Wet 0, set in the configuration, gives the input back,
#     delayed by the latency (exactly);
#   - second part: Output -12 dB, set with pw-cli while running, lowers it by 12 dB;
#   - third part: Dry/Wet 100 and Output 0, set with pw-cli: the output equals
#     the renderer's for what the filter heard.
# The shipped example configuration ("Veltrane voice") is loaded beside it and
# must make its source node with the plug-in's voice settings.
# Usage: test_pipewire.sh RENDERER AUDIO_TOOL LV2_DIR EXAMPLE_CONF
set -euo pipefail
render=$(realpath "$1") tool=$(realpath "$2") lv2_dir=$(realpath "$3") example=$(realpath "$4")

skip() { echo "SKIP: $*"; exit 77; }
for program in pipewire pw-cli pw-link; do
  command -v "$program" >/dev/null || skip "$program is not installed"
done
filter_chain=$(ls /usr/lib/*/pipewire-0.3/libpipewire-module-filter-chain.so 2>/dev/null | head -n 1 || true)
[ -n "$filter_chain" ] || skip "PipeWire's filter-chain module is not installed"
ldd "$filter_chain" | grep liblilv >/dev/null || skip "PipeWire's filter-chain was built without LV2"

source "$(dirname "$0")/jack_session.sh" # scratch folder, process cleanup, rates and settle time

readonly uri="https://veltrane.example/plugins/veltranefx"
readonly latency=4096 # the default FFT size
readonly part_seconds=2 gap_seconds=3 tail_seconds=2
readonly gap=$((gap_seconds * sample_rate))

# Runs pw-cli or pw-link on the private daemon, giving a slow daemon some time.
pw() {
  local attempt
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    if timeout 10 "$@" </dev/null >>"$work/pw-tools.log" 2>&1; then return 0; fi
    sleep 0.5
  done
  echo "failed: $*" >&2
  return 1
}

# Material: three copies of one test signal with silent gaps, as raw samples.
"$tool" generate "$work/part.wav" --seconds "$part_seconds"
"$tool" raw "$work/part.wav" "$work/part.raw"
readonly part_frames=$(($(stat -c %s "$work/part.raw") / 8))
head -c $((gap * 8)) /dev/zero >"$work/gap.raw"
head -c $((tail_seconds * sample_rate * 8)) /dev/zero >"$work/tail.raw"
cat "$work/part.raw" "$work/gap.raw" "$work/part.raw" "$work/gap.raw" "$work/part.raw" "$work/tail.raw" >"$work/played.raw"
"$tool" wav "$work/played.raw" "$work/played.wav" --channels 2
part_start() { echo $(($1 * (part_frames + gap))); }

write_config() {
  local tunnel_ports="adapter.auto-port-config = { mode = dsp monitor = false position = preserve }"
  mkdir -p "$work/config/test.conf.d"
  cp "$example" "$work/config/test.conf.d/"
  cat >"$work/config/test.conf" <<CONF
context.properties = {
    core.daemon = true
    core.name = $PIPEWIRE_REMOTE
    default.clock.rate = $sample_rate
    default.clock.quantum = $period
    default.clock.min-quantum = $period
    default.clock.max-quantum = $period
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-access args = { } }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    { name = libpipewire-module-pipe-tunnel
      args = { tunnel.mode = source pipe.filename = "$work/in.fifo" audio.format = F32LE audio.rate = $sample_rate
               audio.channels = 2 audio.position = [ FL FR ]
               stream.props = { node.name = test_player $tunnel_ports } } }
    { name = libpipewire-module-pipe-tunnel
      args = { tunnel.mode = sink pipe.filename = "$work/out.fifo" audio.format = F32LE audio.rate = $sample_rate
               audio.channels = 4 audio.position = [ AUX0 AUX1 AUX2 AUX3 ]
               stream.props = { node.name = test_recorder $tunnel_ports } } }
    { name = libpipewire-module-filter-chain
      args = {
        node.description = "Veltranefx test"
        filter.graph = {
          nodes = [ { type = lv2 name = vfx plugin = "$uri" control = { mix = 0 } } ]
          inputs = [ "vfx:audio_in_1" "vfx:audio_in_2" ]
          outputs = [ "vfx:audio_out_1" "vfx:audio_out_2" ]
        }
        audio.rate = $sample_rate
        audio.channels = 2
        audio.position = [ FL FR ]
        capture.props = { node.name = vfx_in adapter.auto-port-config = { mode = dsp monitor = true position = preserve } }
        playback.props = { node.name = vfx_out $tunnel_ports }
      }
    }
]
context.objects = [
    { factory = spa-node-factory
      args = { factory.name = support.node.driver node.name = Dummy-Driver priority.driver = 20000 } }
]
CONF
}

# True when a node's Props give a filter control the expected value.
control_is() {
  local node=$1 control=$2 expected=$3
  timeout 10 pw-cli enum-params "$node" Props </dev/null 2>/dev/null \
    | awk -v c="\"$control\"" -v want="$expected" '
        found && $1 == "Float" { ok = ($2 + 0 == want + 0); exit }
        $1 == "String" && $2 == c { found = 1 }
        END { exit !ok }'
}

set_control() {
  pw pw-cli set-param vfx_in Props "{ params = [ \"vfx:$1\" $2 ] }"
  control_is vfx_in "vfx:$1" "$2" || { echo "pw-cli did not set $1 to $2" >&2; return 1; }
}

check_example() {
  pw pw-cli info veltrane_voice
  timeout 10 pw-cli info veltrane_voice </dev/null | grep -q 'media.class = "Audio/Source"' \
    || { echo "the example's node is no Audio/Source" >&2; return 1; }
  local setting
  for setting in fft:0 thr:-24 amt:70 maxred:18 focus:60 harsh:80 mix:100; do
    control_is veltrane_voice_input "veltrane:${setting%%:*}" "${setting#*:}" \
      || { echo "the example's filter lacks ${setting%%:*} = ${setting#*:}" >&2; return 1; }
  done
  echo "the example makes the source \"Veltrane voice\" with its voice settings"
}

attempt() {
  export XDG_RUNTIME_DIR="$work/run" PIPEWIRE_RUNTIME_DIR="$work/run"
  export PIPEWIRE_REMOTE="veltrane-test-$$-$RANDOM" LV2_PATH="$lv2_dir"
  rm -rf "$work/run" "$work/config" "$work"/*.fifo "$work/recorded.raw"
  mkdir -p "$work/run"
  mkfifo "$work/in.fifo" "$work/out.fifo"
  write_config
  # The daemon reads its configuration (and test.conf.d/) from the scratch folder; the tools keep theirs.
  start_reading /dev/null env PIPEWIRE_CONFIG_DIR="$work/config" pipewire -c test.conf >"$work/pipewire.log" 2>&1
  start_reading "$work/out.fifo" cat >"$work/recorded.raw"

  local link
  for link in "test_player:capture_FL vfx_in:input_FL" "test_player:capture_FR vfx_in:input_FR" \
              "vfx_out:output_FL test_recorder:playback_AUX0" "vfx_out:output_FR test_recorder:playback_AUX1" \
              "vfx_in:monitor_FL test_recorder:playback_AUX2" "vfx_in:monitor_FR test_recorder:playback_AUX3"; do
    # shellcheck disable=SC2086
    pw pw-link $link
  done
  check_example
  control_is vfx_in vfx:mix 0 || { echo "the configuration's Dry/Wet 0 did not reach the plug-in" >&2; return 1; }
  sleep "$settle_seconds" # the plug-in runs on silence, as the renderer will

  # The player plays as it reads, in real time: the controls change in the gaps.
  exec 4>"$work/in.fifo"
  cat "$work/played.raw" >&4 &
  local feeder=$!
  local gap_middle=$(awk -v p="$part_frames" -v g="$gap" -v r="$sample_rate" 'BEGIN { print (p + g / 2) / r }')
  local part_and_gap=$(awk -v p="$part_frames" -v g="$gap" -v r="$sample_rate" 'BEGIN { print (p + g) / r }')
  sleep "$gap_middle"
  set_control gain -12.0
  sleep "$part_and_gap"
  set_control mix 100.0
  set_control gain 0.0
  wait "$feeder"
  exec 4>&-
  sleep "$tail_seconds"
  stop_all
  if grep -q "Failed to write" "$work/pipewire.log"; then echo "the recorder lost data" >&2; return 3; fi

  "$tool" wav "$work/recorded.raw" "$work/recorded.wav" --channels 4
  "$tool" extract "$work/recorded.wav" "$work/out.wav" --channels 0
  "$tool" extract "$work/recorded.wav" "$work/dry.wav" --channels 2
  # Nothing lost: the dry tap holds what was played, every sample, in one piece.
  "$tool" compare "$work/played.wav" "$work/dry.wav" --max-error 0 >"$work/contiguity.log" || return 3
  local lag
  lag=$(sed -n 's/^lag \(-\?[0-9]*\) samples.*/\1/p' "$work/contiguity.log")
  echo "the dry tap holds all $((3 * part_frames)) frames played, from frame $lag of the recording"

  local from to
  from=$((lag + $(part_start 0))) to=$((from + part_frames))
  "$tool" compare "$work/dry.wav" "$work/out.wav" --lag "$latency" --from "$from" --to "$to" --max-error 0
  echo "Dry/Wet 0 from the configuration: the input back, $latency samples late"

  from=$((lag + $(part_start 1))) to=$((from + part_frames))
  "$tool" compare "$work/dry.wav" "$work/out.wav" --lag "$latency" --from "$from" --to "$to" --gain-db -12 --max-error 1e-6
  echo "Output -12 dB set with pw-cli: the input 12 dB lower"

  from=$((lag + $(part_start 2))) to=$((from + part_frames))
  "$tool" extract "$work/recorded.wav" "$work/heard.wav" --channels 2 --lead "$settle_samples"
  "$render" "$work/heard.wav" "$work/reference.wav" --keep-latency --preroll 0 --quiet 2>>"$work/render.log"
  "$tool" compare "$work/reference.wav" "$work/out.wav" --lag "-$settle_samples" --from $((settle_samples + from)) \
    --to $((settle_samples + to)) --max-error 1e-5
  if "$tool" compare "$work/dry.wav" "$work/out.wav" --lag "$latency" --from "$from" --to "$to" --max-error 1e-3 >/dev/null; then
    echo "the third part was not processed" >&2
    return 1
  fi
  echo "Dry/Wet 100 set with pw-cli: the output is the renderer's for what the filter heard"
}

# A run in which the dry tap does not hold the played material whole lost
# samples on the way under load (status 3); it proves nothing and is repeated.
for ((n = 1; n <= max_attempts; n++)); do
  status=0
  ( started_pids=(); trap stop_all EXIT; attempt ) || status=$?
  [ "$status" -eq 3 ] || exit "$status"
  echo "attempt $n lost samples under load; trying again" >&2
done
echo "no run without lost samples in $max_attempts attempts" >&2
exit 1
