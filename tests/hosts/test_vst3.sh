#!/usr/bin/env bash
# The VST3 bundle in the framework's own VST3 host: scan, name, parameters,
# latency per FFT size, output equal to the renderer's, host bypass, one input
# with two outputs, state restore.
# Usage: test_vst3.sh RENDERER AUDIO_TOOL VST3_HOST BUNDLE
set -euo pipefail
render=$1 tool=$2 host=$3 bundle=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-vst3.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$tool" generate "$work/in.wav" --seconds 3
"$render" "$work/in.wav" "$work/reference.wav" --keep-latency --preroll 0 --quiet 2>/dev/null
"$host" "$bundle" "$work/in.wav" "$work/reference.wav"
