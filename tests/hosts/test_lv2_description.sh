#!/usr/bin/env bash
# What an LV2 host learns from the bundle's description and the plug-in's
# notifications, through lilv: each scale point of FFT Size selects the size
# its label names (the latency the plug-in reports); each of Mode selects the
# routing its label names (the output equals the renderer's in that mode); the
# plug-in announces every parameter's value after instantiation, and again
# after its saved state is restored into a new instance, as when a session is
# reopened. Usage: test_lv2_description.sh RENDERER AUDIO_TOOL LV2_HOST LV2_DIR
source "$(dirname "$0")/lv2_setup.sh" lv2-description "$@"

fail() { echo "FAIL: $*"; exit 1; }

# Lines ID=VALUE in both files name the same parameters with the same values.
same_values() {
  awk -F= 'NR == FNR { want[$1] = $2; next }
           { seen[$1] = 1; if (!($1 in want) || ($2 - want[$1]) ^ 2 > 1e-8) bad = 1 }
           END { for (id in want) if (!(id in seen)) bad = 1; exit bad }' "$1" "$2"
}

announced() { sed -n 's/^announced //p' "$1"; }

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

# After instantiation: all fifteen values, the defaults.
"$host" "$uri" "$work/in.wav" "$work/default.wav" 2>"$work/default.log"
announced "$work/default.log" >"$work/announced.txt"
"$render" --print-params >"$work/expected.txt"
same_values "$work/expected.txt" "$work/announced.txt" \
  || fail "announced after instantiation:"$'\n'"$(cat "$work/announced.txt")"
echo "after instantiation the plug-in announces all $(wc -l <"$work/announced.txt") parameter values"

# After a restore: all fifteen again, the unchanged ones too, and the sound of the saved settings.
settings=(--set fft=2 --set thr=-24 --set maxred=20.5 --set harsh=70 --set mode=1 --set mix=80 --set gain=-3)
"$host" "$uri" "$work/in.wav" "$work/reopened.wav" "${settings[@]}" --reopen 2>"$work/reopened.log"
announced "$work/reopened.log" >"$work/announced.txt"
"$render" --print-params "${settings[@]}" >"$work/expected.txt"
same_values "$work/expected.txt" "$work/announced.txt" \
  || fail "announced after the restore:"$'\n'"$(cat "$work/announced.txt")"
grep -qx "reported latency 8192 samples" "$work/reopened.log" || fail "the restored FFT size is not reported"
"$render" "$work/in.wav" "$work/reference.wav" --keep-latency --preroll 0 --quiet "${settings[@]}" 2>/dev/null
"$tool" compare "$work/reference.wav" "$work/reopened.wav" --lag 0 --max-error 1e-5
echo "after a restore the plug-in announces all $(wc -l <"$work/announced.txt") parameter values, as saved"
