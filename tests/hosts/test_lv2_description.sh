#!/usr/bin/env bash
# What an LV2 host learns from the bundle's description, through lilv: each
# scale point of FFT Size selects the size its label names (the latency the
# plug-in reports); each of Mode selects the routing its label names (the
# output equals the renderer's in that mode); the parameter ports' defaults
# are the parameters'; a saved and reopened session gives every parameter port
# its value back. Usage: test_lv2_description.sh RENDERER AUDIO_TOOL LV2_HOST LV2_DIR
source "$(dirname "$0")/lv2_setup.sh" lv2-description "$@"

fail() { echo "FAIL: $*"; exit 1; }

# Lines ID=VALUE in both files name the same parameters with the same values.
same_values() {
  awk -F= 'NR == FNR { want[$1] = $2; next }
           { seen[$1] = 1; if (!($1 in want) || ($2 - want[$1]) ^ 2 > 1e-8) bad = 1 }
           END { for (id in want) if (!(id in seen)) bad = 1; exit bad }' "$1" "$2"
}

"$tool" generate "$work/in.wav" --seconds 1

"$host" --scale-points "$uri" fft >"$work/fft_points.txt"
[ "$(wc -l <"$work/fft_points.txt")" -eq 3 ] || fail "FFT Size has not three scale points: $(cat "$work/fft_points.txt")"
while IFS=$'\t' read -r value label; do
  "$host" "$uri" "$work/in.wav" "$work/fft.wav" --set "fft=$value" 2>"$work/fft.log"
  grep -qx "reported latency $label samples" "$work/fft.log" \
    || fail "the scale point '$label' (value $value) gives $(grep latency "$work/fft.log")"
  echo "FFT Size scale point '$label' = $value: latency $label samples"
done <"$work/fft_points.txt"

# The routing each label names, as the renderer's choice index.
declare -A mode_index=([L/R]=0 [Mid/Side]=1)
"$render" "$work/in.wav" "$work/mode0.wav" --keep-latency --preroll 0 --quiet --set mode=0 2>/dev/null
"$render" "$work/in.wav" "$work/mode1.wav" --keep-latency --preroll 0 --quiet --set mode=1 2>/dev/null
if "$tool" compare "$work/mode0.wav" "$work/mode1.wav" --lag 0 --max-error 1e-4 >/dev/null; then
  fail "the two modes sound the same; the check below could not tell them apart"
fi
"$host" --scale-points "$uri" mode >"$work/mode_points.txt"
[ "$(wc -l <"$work/mode_points.txt")" -eq "${#mode_index[@]}" ] || fail "Mode's scale points: $(cat "$work/mode_points.txt")"
while IFS=$'\t' read -r value label; do
  [ -n "${mode_index[$label]:-}" ] || fail "unknown Mode label '$label'"
  "$host" "$uri" "$work/in.wav" "$work/mode.wav" --set "mode=$value" 2>/dev/null
  "$tool" compare "$work/mode${mode_index[$label]}.wav" "$work/mode.wav" --lag 0 --max-error 1e-5 \
    || fail "the scale point '$label' (value $value) does not select $label"
done <"$work/mode_points.txt"

# The description's defaults are the parameters' defaults, port by port.
"$host" --defaults "$uri" | grep -vxE "enabled=1" >"$work/defaults.txt"
"$render" --print-params >"$work/expected.txt"
same_values "$work/expected.txt" "$work/defaults.txt" \
  || fail "defaults in the description:"$'\n'"$(cat "$work/defaults.txt")"
echo "the description gives all $(wc -l <"$work/defaults.txt") parameter ports the parameters' defaults"

# After a session is saved and reopened: the host gives every control port its
# saved value back, and the sound is that of the saved settings.
settings=(--set fft=2 --set thr=-24 --set maxred=20.5 --set harsh=70 --set mode=1 --set mix=80 --set gain=-3)
"$host" "$uri" "$work/in.wav" "$work/reopened.wav" "${settings[@]}" --reopen 2>"$work/reopened.log"
sed -n 's/^restored //p' "$work/reopened.log" | grep -v "^enabled=" >"$work/restored.txt"
"$render" --print-params "${settings[@]}" >"$work/expected.txt"
same_values "$work/expected.txt" "$work/restored.txt" \
  || fail "restored port values:"$'\n'"$(cat "$work/restored.txt")"
grep -qx "reported latency 8192 samples" "$work/reopened.log" || fail "the restored FFT size is not reported"
"$render" "$work/in.wav" "$work/reference.wav" --keep-latency --preroll 0 --quiet "${settings[@]}" 2>/dev/null
"$tool" compare "$work/reference.wav" "$work/reopened.wav" --lag 0 --max-error 1e-5
echo "after a reopen all $(wc -l <"$work/restored.txt") parameter ports have their saved values, and the sound"
