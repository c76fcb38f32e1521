#!/usr/bin/env bash
# The LV2 bundle as a host and the LV2 tools see it: lv2_validate finds no
# errors in its description; lv2info lists the audio ports, the fifteen
# parameter ports (symbols = parameter IDs) with units, labelled choices and
# toggles, the host's bypass (lv2:enabled), the latency and meter outputs, the
# six presets and no required feature; the module links no framework, display
# or audio-system library (what it exports: test_module_symbols.sh).
# Usage: test_lv2_validate.sh RENDERER LV2_HOST BUNDLE_DIR
set -euo pipefail
render=$1 host=$2 bundle=$(realpath "$3")
for tool in lv2_validate sord_validate lv2info readelf; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
export LV2_PATH=$(dirname "$bundle")
readonly uri="https://veltrane.example/plugins/veltranefx"
fail() { echo "FAIL: $*"; exit 1; }

report=$(lv2_validate "$bundle"/*.ttl 2>&1) || true
summary=$(tail -n 1 <<<"$report")
[[ "$summary" =~ ^Found\ 0\ errors ]] || { echo "$report"; fail "lv2_validate: $summary"; }
echo "lv2_validate: $summary"

info=$(lv2info "$uri")
has() { grep -qE "$1" <<<"$info" || { echo "$info"; fail "lv2info lacks '$1'"; }; }
has "Name: +Veltranefx$"
has "Has latency: +yes"
! grep -q "Required Features" <<<"$info" || fail "the plug-in requires a feature"
for symbol in audio_in_1 audio_in_2 audio_out_1 audio_out_2 enabled latency gain_reduction; do
  has "Symbol: +$symbol$"
done
while IFS== read -r id _; do has "Symbol: +$id$"; done < <("$render" --print-params)
has "lv2core#enabled"
has "lv2core#toggled"
has "lv2core#enumeration"
has '0\.0 = "2048"'
has '2\.0 = "8192"'
has '1\.0 = "Mid/Side"'
for preset in "Default" "Vocal De-Harsh" "Drum Tight" "Bass Clean" "Mastering Gentle" "Resonance Hunter"; do
  has "^[[:space:]]+$preset$"
done
echo "lv2info: the ports, their choices and toggles, bypass, latency, meter and the six presets"

# Each parameter in the unit the processor reads it in; the latency in frames.
expected_units=$(cat <<'UNITS'
thr	db
amt	pc
maxred	db
focus	pc
atk	ms
rel	ms
harsh	pc
odd	pc
bt	db
mix	pc
gain	db
latency	frame
gain_reduction	db
UNITS
)
units=$("$host" --units "$uri" | sed 's|http://lv2plug.in/ns/extensions/units#||')
[ "$units" = "$expected_units" ] || fail "units:"$'\n'"$units"
echo "units: $(wc -l <<<"$units") ports name theirs, as expected"

module="$bundle/Veltranefx_dsp.so"
needed=$(readelf -d "$module" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')
if grep -qiE "juce|X11|GL|asound|jack|freetype|curl" <<<"$needed"; then
  fail "the module links $(tr '\n' ' ' <<<"$needed")"
fi
echo "module: links $(tr '\n' ' ' <<<"$needed")"
