#!/usr/bin/env bash
# Instructions per frame and lane of the renderer at default settings (FFT
# 4096), counted under qemu-user with bench/qemu/InsnCount.c: the arm64 build
# on a NEON-only processor (Cortex-A72) against the x86-64 build on a
# processor with SSE4.2 and no AVX (Westmere), where its 128-bit kernels run.
# Each is the difference between a 10 s and a 5 s render, divided by the
# frames of those 5 s, so start-up and planning drop out. Needs build/ and
# build-arm64/ (scripts/test-arm64 makes both).
# Usage: bench/qemu/insns-per-frame.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
work=build/insns-per-frame
mkdir -p "$work"
gcc -O2 -shared -fPIC -o "$work/libinsncount.so" bench/qemu/InsnCount.c
build/tests/hosts/veltrane-host-audio generate "$work/5.wav" --seconds 5 >/dev/null
build/tests/hosts/veltrane-host-audio generate "$work/10.wav" --seconds 10 >/dev/null
frames_per_lane=$((5 * 48000 / 1024))   # 234 whole hops of FFT 4096 in the 5 s between the renders
frames=$((2 * frames_per_lane))        # both lanes

# count COMMAND...: the instructions of one render, as the plugin printed them
count() {
  rm -f "$work/count.log"
  "$@" >/dev/null
  sed -n 's/^instructions: //p' "$work/count.log"
}

# measure LABEL KERNELS EMULATOR CPU RENDERER
measure() {
  local label=$1 kernels=$2 emulator=$3 cpu=$4 renderer=$5
  local said
  said=$(VELTRANE_CPU=$kernels "$emulator" -cpu "$cpu" "$renderer" --version | sed -n 2p)
  local run=(env VELTRANE_CPU="$kernels" "$emulator" -cpu "$cpu" -plugin "$work/libinsncount.so" -d plugin -D "$work/count.log")
  local short long
  short=$(count "${run[@]}" "$renderer" "$work/5.wav" "$work/out5.wav" --preroll 0 --quiet)
  long=$(count "${run[@]}" "$renderer" "$work/10.wav" "$work/out10.wav" --preroll 0 --quiet)
  printf '%-34s %-16s %8d instructions per frame and lane\n' "$label" "($said)" $(((long - short) / frames))
}

measure "arm64, Cortex-A72 (NEON)" "" qemu-aarch64 cortex-a72 build-arm64/bin/veltranefx-render
measure "arm64, Cortex-A72, baseline" baseline qemu-aarch64 cortex-a72 build-arm64/bin/veltranefx-render
measure "x86-64, Westmere (SSE4.2), ssse3" ssse3 qemu-x86_64 Westmere build/bin/veltranefx-render
measure "x86-64, Westmere (SSE4.2), sse4" "" qemu-x86_64 Westmere build/bin/veltranefx-render
measure "x86-64, Westmere, baseline" baseline qemu-x86_64 Westmere build/bin/veltranefx-render
