#!/usr/bin/env bash
# Every SIMD target of the build that this processor runs renders the same
# as the scalar baseline kernels, within -120 dB: the demo signal and a
# programme-like signal, at default settings for every FFT size and at the
# worst case (Focus, De-Harsh and Bright Trim at their maximum, Mid/Side).
# A target is taken only where the renderer's --version confirms it runs it.
# Usage: kernel_targets.sh RENDERER HOST_AUDIO_TOOL WORK_DIR
set -euo pipefail
render=$1 tool=$2 work=$3
max_error_db=-120
candidates=(avx3 avx2 sse4 ssse3 scalar emu128 sve2 sve neon)
settings=(
  "default-2048:--set fft=0"
  "default-4096:--set fft=1"
  "default-8192:--set fft=2"
  "worst-4096:--set fft=1 --set focus=100 --set harsh=100 --set bt=12 --set mode=1"
)

rm -rf "$work"
mkdir -p "$work"
"$tool" generate "$work/programme.wav" --seconds 4

# render KERNELS SETTING-NAME INPUT-NAME ARGS...: one render with those kernels.
render_with() {
  local kernels=$1 setting=$2 input=$3
  shift 3
  local out="$work/$input-$setting-$kernels.wav"
  if [ "$input" = demo ]; then
    VELTRANE_CPU=$kernels "$render" --demo "$out" --preroll 0 --quiet "$@"
  else
    VELTRANE_CPU=$kernels "$render" "$work/$input.wav" "$out" --preroll 0 --quiet "$@"
  fi
}

tested=0
for target in "${candidates[@]}"; do
  if [ "$(VELTRANE_CPU=$target "$render" --version | sed -n 2p)" != "kernels: $target" ]; then
    continue
  fi
  tested=$((tested + 1))
  for entry in "${settings[@]}"; do
    name=${entry%%:*}
    read -r -a args <<< "${entry#*:}"
    for input in demo programme; do
      reference="$work/$input-$name-baseline.wav"
      [ -f "$reference" ] || render_with baseline "$name" "$input" "${args[@]}"
      render_with "$target" "$name" "$input" "${args[@]}"
      echo -n "$target, $name, $input: "
      "$tool" compare "$reference" "$work/$input-$name-$target.wav" --lag 0 --max-error-db "$max_error_db"
    done
  done
done

if [ "$tested" -eq 0 ]; then
  echo "no SIMD target runs on this processor"
  exit 77
fi
