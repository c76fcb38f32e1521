# Sourced by the host tests: a scratch directory, a private dummy JACK server
# and cleanup of everything a test started, however it ends.
set -euo pipefail

readonly sample_rate=48000
readonly settle_samples=$((288 * 1024)) # 6.1 s of silence: every smoothing state has settled
readonly settle_seconds=6.5
# One period is one analysis hop at the default FFT size (4096), so a file
# that enters at a period boundary meets the frame grid the renderer uses.
readonly period=1024
readonly hop=1024

work=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-host.XXXXXX")
started_pids=()

# Stops everything started so far, the server last.
stop_all() {
  for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
    kill "${started_pids[i]}" 2>/dev/null || true
  done
  for pid in "${started_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  started_pids=()
}

cleanup() {
  local status=$?
  stop_all
  if [ "$status" -ne 0 ]; then
    for log in "$work"/*.log; do [ -f "$log" ] && { echo "--- $log"; tail -n 30 "$log"; }; done
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Runs a command in the background and remembers it for cleanup.
start() {
  "$@" &
  started_pids+=($!)
}

# Like start, with standard input from a file or fifo.
start_reading() {
  local input=$1
  shift
  "$@" <"$input" &
  started_pids+=($!)
}

# Starts a dummy server whose name no other test uses.
start_jack() {
  export JACK_DEFAULT_SERVER="veltrane-$1-$$-$RANDOM"
  export JACK_NO_AUDIO_RESERVATION=1
  start jackd --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r "$sample_rate" -p "$period" >"$work/jackd.log" 2>&1
  timeout 20 jack_wait --wait >/dev/null
}

# Waits for a port of the client whose process id is given, while it lives.
wait_for_port() {
  for _ in $(seq 300); do
    if jack_lsp 2>/dev/null | grep -qxF "$1"; then return 0; fi
    kill -0 "$2" 2>/dev/null || break
    sleep 0.1
  done
  echo "JACK port $1 never appeared" >&2
  return 1
}

# Plays a file into a client's two inputs and records, in one recording and
# so in step, the client's two outputs (channels 0-1) and the two signals that
# reach its inputs (channels 2-3), which the recorder follows as soon as the
# player connects. The played file must start with silence, so that nothing
# but silence is missed before the recorder follows the player.
play_and_capture() {
  local file=$1 client=$2 in_prefix=$3 out_prefix=$4 capture=$5
  start jack_capture --format wav --channels 4 \
    --port "$client:${out_prefix}1" --port "$client:${out_prefix}2" \
    --port "$client:${in_prefix}1" --port "$client:${in_prefix}2" --daemon "$capture"
  local capture_pid=${started_pids[-1]}
  sleep 1
  JACK_PLAY_CONNECT_TO="$client:${in_prefix}%d" timeout 60 jack-play -b 65536 -c 4 -n player -u "$file" >"$work/player.log" 2>&1
  # Room for the plug-in's latency and a few periods before the recorder stops.
  sleep 0.5
  kill -INT "$capture_pid"
  wait "$capture_pid" || true
}

# Checks a recording made by play_and_capture against the renderer fed what
# the client heard. The client ran on silence for at least `settle_samples`
# before the material came, and its state after that much silence no longer
# depends on how long the silence was (measured: 3 s and 6 s leads agree to
# 4e-7, 6 s and 9 s to 3e-8); the recording starts on a period boundary and a
# period is one hop, so the renderer, given that much silence (a whole number
# of hops) before what the client heard and no pre-roll of its own, places its
# frames as the client did.
compare_with_renderer() {
  local render=$1 tool=$2 capture=$3 lead=$4
  shift 4
  "$tool" extract "$capture" "$work/heard.wav" --channels 2 --lead "$lead"
  "$tool" extract "$capture" "$work/played-out.wav" --channels 0
  "$render" "$work/heard.wav" "$work/reference.wav" --keep-latency --preroll 0 --quiet "$@" 2>>"$work/render.log"
  "$tool" compare "$work/reference.wav" "$work/played-out.wav" --lag-multiple "$hop" --max-error 1e-5
}

# A cycle that a client did not finish in time was lost for it: the recording
# no longer shows what the plug-in did in every cycle, so such a run proves
# nothing either way (a loaded machine can cause it) and is repeated.
server_dropped_cycles() {
  grep -qE "was not finished|Process error" "$work/jackd.log"
}

# A test may redefine this for further signs that a failed run proved nothing.
run_inconclusive() { return 1; }

readonly max_attempts=3

# Runs an attempt function until it passes, or fails in a run without dropped
# cycles, at most max_attempts times. Each attempt runs in its own subshell,
# so that a failing step stops it, and stops what it started when it ends.
run_realtime() {
  for ((n = 1; n <= max_attempts; n++)); do
    local status=0
    (
      started_pids=()
      trap stop_all EXIT
      trap 'exit 143' INT TERM
      "$@"
    ) &
    started_pids+=($!)
    wait "$!" || status=$?
    started_pids=()
    if [ "$status" -eq 0 ] || ! { server_dropped_cycles || run_inconclusive; }; then
      return "$status"
    fi
    echo "attempt $n failed in a way that proves nothing (see above); trying again" >&2
    rm -f "$work"/*.log "$work"/*.in
  done
  echo "no run without dropped cycles in $max_attempts attempts" >&2
  return 1
}
