#!/usr/bin/env bash
# The LV2 bundle offline in a lilv host, with parameters set on its control
# ports by symbol, equals the renderer with the same settings, also in blocks
# longer than the plug-in expects and with no host feature offered at all;
# lv2info lists the bundle with its audio ports and latency port.
# Usage: test_lv2_offline.sh RENDERER AUDIO_TOOL LV2_HOST LV2_DIR
source "$(dirname "$0")/lv2_setup.sh" lv2 "$@"

lv2ls | grep -qxF "$uri"
lv2info "$uri" >"$work/info.txt"
for expected in "Name: *Veltranefx" "Has latency: *yes" "Symbol: *audio_in_1" "Symbol: *audio_in_2" \
                "Symbol: *audio_out_1" "Symbol: *audio_out_2" "Symbol: *latency"; do
  grep -qE "$expected" "$work/info.txt" || { echo "lv2info lacks '$expected'"; cat "$work/info.txt"; exit 1; }
done
echo "lv2info: name, two audio inputs, two audio outputs and the latency port listed"

"$tool" generate "$work/in.wav" --seconds 3
# A choice, floats across the stages, mid/side, a partial mix and output gain.
settings=(--set fft=0 --set thr=-24 --set amt=80 --set focus=30 --set harsh=70
          --set bt=4 --set mode=1 --set mix=80 --set gain=-3)
"$render" "$work/in.wav" "$work/reference.wav" --keep-latency --preroll 0 --quiet "${settings[@]}" 2>/dev/null
"$render" "$work/in.wav" "$work/default.wav" --keep-latency --preroll 0 --quiet 2>/dev/null
"$host" "$uri" "$work/in.wav" "$work/lv2.wav" "${settings[@]}" 2>"$work/host.log"
cat "$work/host.log"
grep -qx "reported latency 2048 samples" "$work/host.log" # the latency port follows the FFT size set

"$tool" compare "$work/reference.wav" "$work/lv2.wav" --lag 0 --max-error 1e-5
# The settings must have reached the plug-in: its output is far from the default one.
if "$tool" compare "$work/default.wav" "$work/lv2.wav" --lag 0 --max-error 1e-3 >/dev/null; then
  echo "FAIL: the output equals the default settings' output; the parameters were not applied"
  exit 1
fi

# No options, no URID map: the plug-in assumes a block length and processes
# the host's much longer blocks in pieces, with the same result.
"$host" "$uri" "$work/in.wav" "$work/bare.wav" "${settings[@]}" --no-features --block 20000 2>"$work/bare.log"
grep -qx "reported latency 2048 samples" "$work/bare.log"
"$tool" compare "$work/reference.wav" "$work/bare.wav" --lag 0 --max-error 1e-5
