#!/usr/bin/env bash
# Instructions per frame and lane at default settings (FFT 4096), counted under
# qemu-user with bench/qemu/InsnCount.c: the arm64 build on a NEON-only
# processor (Cortex-A72) against the x86-64 build on a processor with SSE4.2
# and no AVX (Westmere), where its 128-bit kernels run. Each is the difference
# between a 10 s and a 5 s run, divided by the frames of those 5 s, so
# start-up drops out.
#
#   insns-per-frame.sh            the renderers' own code, without the shared
#                                 libraries (FFTW measures its plans in every
#                                 run, so their cost moves from run to run).
#                                 Needs build/ and build-arm64/ (scripts/test-arm64).
#   insns-per-frame.sh --engine   the whole effect, FFTW included, through
#                                 veltrane-engine-run, and against the bare
#                                 STFT's floor on the same processor (its FFTW
#                                 takes 128-bit codelets there too): every run
#                                 takes its plans from a wisdom cache that a
#                                 first run made for that processor, so they
#                                 are the same in both. Needs build/ and
#                                 build-arm64-engine/ (scripts/test-arm64-engine).
set -euo pipefail
cd "$(dirname "$0")/../.."
mode=renderer
if [ "${1:-}" = --engine ]; then mode=engine; fi
work=build/insns-per-frame
mkdir -p "$work"
gcc -O2 -shared -fPIC -o "$work/libinsncount.so" bench/qemu/InsnCount.c
frames_per_lane=$((5 * 48000 / 1024))   # 234 whole hops of FFT 4096 in the 5 s between the runs
frames=$((2 * frames_per_lane))        # both lanes

# count COMMAND...: the instructions of one run; the program's own code alone
# for the renderers, everything for the engine.
count() {
  rm -f "$work/count.log"
  "$@" >/dev/null
  if [ "$mode" = renderer ]; then
    sed -n 's/^program: //p' "$work/count.log"
  else
    awk '/^(program|libraries): / { total += $2 } END { print total }' "$work/count.log"
  fi
}

# per_frame KERNELS CPU PROGRAM EMULATOR... [-- ARG]: instructions per frame
# and lane; the ARG after -- goes to veltrane-engine-run ("floor").
per_frame() {
  local kernels=$1 cpu=$2 program=$3
  shift 3
  local emulator=() extra=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do emulator+=("$1"); shift; done
  [ $# -eq 0 ] || extra=("${@:2}")
  emulator+=(-cpu "$cpu")
  local short long
  local run=(env VELTRANE_CPU="$kernels" XDG_CACHE_HOME="$PWD/$work/cache" "${emulator[@]}"
             -plugin "$work/libinsncount.so" -d plugin -D "$work/count.log")
  if [ "$mode" = renderer ]; then
    short=$(count "${run[@]}" "$program" "$work/5.wav" "$work/out5.wav" --preroll 0 --quiet)
    long=$(count "${run[@]}" "$program" "$work/10.wav" "$work/out10.wav" --preroll 0 --quiet)
  else
    VELTRANE_CPU=$kernels XDG_CACHE_HOME=$PWD/$work/cache "${emulator[@]}" "$program" 1 "${extra[@]}" >/dev/null
    short=$(count "${run[@]}" "$program" 5 "${extra[@]}")
    long=$(count "${run[@]}" "$program" 10 "${extra[@]}")
  fi
  echo $(((long - short) / frames))
}

declare -A floors # the floor's count per emulated processor

# measure LABEL KERNELS CPU PROGRAM EMULATOR...
measure() {
  local label=$1 kernels=$2 cpu=$3 program=$4
  local n said
  n=$(per_frame "${@:2}")
  if [ "$mode" = renderer ]; then
    said=$(VELTRANE_CPU=$kernels "${@:5}" -cpu "$cpu" "$program" --version | sed -n 2p)
    printf '%-34s %-16s %8d instructions per frame and lane\n' "$label" "($said)" "$n"
  else
    [ -n "${floors[$cpu]:-}" ] || floors[$cpu]=$(per_frame "" "$cpu" "$program" "${@:5}" -- floor)
    printf '%-34s %-22s %8d instructions per frame and lane, %s x the floor (%d)\n' "$label" \
      "(kernels: ${kernels:-as chosen})" "$n" "$(awk -v a="$n" -v b="${floors[$cpu]}" 'BEGIN { printf "%.2f", a / b }')" \
      "${floors[$cpu]}"
  fi
}

if [ "$mode" = renderer ]; then
  build/tests/hosts/veltrane-host-audio generate "$work/5.wav" --seconds 5 >/dev/null
  build/tests/hosts/veltrane-host-audio generate "$work/10.wav" --seconds 10 >/dev/null
  arm64=(build-arm64/bin/veltranefx-render qemu-aarch64)
  x86=(build/bin/veltranefx-render qemu-x86_64)
else
  # No libc6:arm64 beside the engine-only build: the cross toolchain's C library.
  arm64=(build-arm64-engine/bin/veltrane-engine-run qemu-aarch64 -L /usr/aarch64-linux-gnu)
  x86=(build/bin/veltrane-engine-run qemu-x86_64)
fi
measure "arm64, Cortex-A72 (NEON)" "" cortex-a72 "${arm64[@]}"
measure "arm64, Cortex-A72, baseline" baseline cortex-a72 "${arm64[@]}"
measure "x86-64, Westmere (SSE4.2), ssse3" ssse3 Westmere "${x86[@]}"
measure "x86-64, Westmere (SSE4.2), sse4" "" Westmere "${x86[@]}"
measure "x86-64, Westmere, baseline" baseline Westmere "${x86[@]}"
