#!/usr/bin/env bash
# The LV2 and the VST3 in Ardour 7, headless (ardour7-lua on the Dummy
# backend), each on a stereo track playing a file, exported from the master:
# - at each FFT size the export lines up with the input (Ardour compensates the
#   reported latency) and equals the renderer's output of the same input after
#   the 2 s of silence Ardour's export pre-roll plays, within -50 dB relative;
# - the session saved and reopened exports the same sound, and Ardour shows the
#   same parameter values;
# - the plug-in bypassed from Ardour exports the input exactly, not shifted;
# - an automation lane on Dry/Wet written in Ardour reaches the plug-in: the
#   export is wet before the ramp and dry after it.
# The LV2's controls are in the parameters' own units, so for it the values
# Ardour shows are checked against the renderer's: the fifteen defaults when
# it is inserted (and FFT Size and Mode offered as labelled choices), and a
# preset plus a value set in Ardour before saving and after reopening. (The
# VST3's controls are normalised, 0 to 1.)
# Usage: test_ardour.sh RENDERER AUDIO_TOOL LV2_DIR VST3_BUNDLE
# Skipped (exit 77) where Ardour 7 is not installed (scripts/bootstrap daw).
set -euo pipefail
readonly ardour_lib=/usr/lib/ardour7
if ! command -v ardour7-lua >/dev/null || [ ! -x "$ardour_lib/ardour-vst3-scanner" ]; then
  echo "skipped: Ardour 7 is not installed (ardour7-lua; scripts/bootstrap daw installs it)"
  exit 77
fi
render=$(realpath "$1") tool=$(realpath "$2") lv2_dir=$(realpath "$3") vst3_bundle=$(realpath "$4")
session_script=$(cd "$(dirname "$0")" && pwd)/ardour_session.lua
work=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-ardour.XXXXXX")
trap 'rm -rf "$work"' EXIT

readonly rate=48000 frames=192000 # 4 s
readonly preroll_seconds=2        # Ardour's export pre-roll
readonly lv2_uri="https://veltrane.example/plugins/veltranefx"
readonly fft_sizes=(2048 4096 8192)

# A fresh configuration: Ardour then takes its plug-in paths from LV2_PATH and
# VST3_PATH, and nothing from this machine's settings. The plug-in's FFTW
# wisdom comes along from the tests' shared cache, if there is one, so that
# Ardour's processes need not measure the plans again.
shared_cache=${XDG_CACHE_HOME:-}
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
mkdir -p "$XDG_CACHE_HOME"
if [ -n "$shared_cache" ] && [ -d "$shared_cache/veltrane" ]; then cp -r "$shared_cache/veltrane" "$XDG_CACHE_HOME/"; fi
export LV2_PATH=$lv2_dir VST3_PATH=$(dirname "$vst3_bundle")
# Ardour 7.3's AVX-512 routines write past buffer ends and exports crash at
# random; 95 selects its AVX and FMA routines instead.
if grep -qw avx512f /proc/cpuinfo; then export ARDOUR_FPU_FLAGS=95; fi
mkdir -p "$HOME" "$XDG_CONFIG_HOME/ardour7/export"
# The export format: 32-bit float WAV at the session rate (a format Ardour ships).
cat >"$XDG_CONFIG_HOME/ardour7/export/veltrane-float.preset" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="6f1c2b1e-5a4e-4c1a-9d3e-7e1a2b3c4d5e" name="Float WAV">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="1"/>
  </ExportFilename>
</ExportPreset>
EOF
# Headless Ardour loads a VST3 only from its scan cache.
LD_LIBRARY_PATH=$ardour_lib "$ardour_lib/ardour-vst3-scanner" "$vst3_bundle" >"$work/scan.log" 2>&1 \
  || { cat "$work/scan.log"; exit 1; }

failures=0
check() { # DESCRIPTION COMMAND...: runs the check, reports, goes on
  local description=$1; shift
  if "$@" >"$work/check.log" 2>&1; then
    echo "ok   $description: $(head -1 "$work/check.log")"
  else
    echo "FAIL $description: $(cat "$work/check.log")"
    failures=$((failures + 1))
  fi
}

ardour() { # STEP LOG ARGS...: one run of the session script; its failure stops the test
  local step=$1 log=$2; shift 2
  timeout 300 ardour7-lua "$session_script" "$step" "$@" >"$log" 2>&1 || { cat "$log"; exit 1; }
}

"$tool" generate "$work/in.wav" --seconds $((frames / rate))

# The renderer's output (time-aligned with the input) after the same pre-roll on silence as Ardour's export.
reference() { # OUTPUT RENDER_OPTIONS...
  local output=$1; shift
  "$render" "$work/in.wav" "$output" --quiet --preroll $preroll_seconds "$@" 2>/dev/null
}
# The export lines up with the reference (lag 0) and equals it within -50 dB relative, from FROM to TO
# tenths of a second into the file (the whole file by default).
matches_reference() { # REFERENCE EXPORT [FROM_TENTHS [TO_TENTHS]]
  "$tool" compare "$1" "$2" --lag 0 --from $((${3:-0} * rate / 10)) --to $((${4:-999} * rate / 10)) \
    --max-error 1 --max-error-db -50
}
differs_from_reference() { ! matches_reference "$@"; }

reported_latency() { # LOG EXPECTED
  local latency
  latency=$(sed -n 's/^latency //p' "$1")
  echo "Ardour reports $latency samples"
  [ "$latency" = "$2" ]
}

shown_values() { sed -n 's/^shown //p' "$1"; }
same_shown_values() { # LOG_BEFORE LOG_AFTER
  echo "$(shown_values "$2" | tr '\n' ' ')"
  [ "$(shown_values "$1" | wc -l)" -gt 0 ] && diff <(shown_values "$1") <(shown_values "$2")
}

# Ardour names the LV2's controls after its ports: NAME=SYMBOL for each port.
lv2info "$lv2_uri" | awk '/^\t\tSymbol:/ { symbol = $2 }
                          /^\t\tName:/ { sub(/^\t\tName: */, ""); print $0 "=" symbol }' >"$work/lv2-symbols"
# The values Ardour showed (lines "LABEL NAME=VALUE" of LOG) as SYMBOL=VALUE, sorted.
shown_by_symbol() { # LOG LABEL
  awk -v label="$2 " 'NR == FNR { split($0, pair, "="); symbol[pair[1]] = pair[2]; next }
                      index($0, label) == 1 { split(substr($0, length(label) + 1), pair, "=")
                                              print (pair[1] in symbol ? symbol[pair[1]] : pair[1]) "=" pair[2] }' \
    "$work/lv2-symbols" "$1" | sort
}
# Ardour showed the fifteen values the renderer's processor has with the same options.
shows_the_renderers_values() { # LOG LABEL RENDER_OPTIONS...
  local log=$1 label=$2; shift 2
  "$render" --print-params "$@" | sort >"$work/expected-values"
  shown_by_symbol "$log" "$label" >"$work/shown-values"
  echo "$(tr '\n' ' ' <"$work/shown-values")"
  join -t= -a1 -a2 -e missing -o 0,1.2,2.2 "$work/expected-values" "$work/shown-values" |
    awk -F= '$2 == "missing" || $3 == "missing" || $2 - $3 > 1e-4 || $3 - $2 > 1e-4 {
               print "  " $1 ": expected " $2 ", Ardour shows " $3; wrong = 1 }
             END { exit wrong }'
}

# Ardour offers the choices as lists of labelled values and the switches as switches, the rest as sliders.
offers_choices_and_switches() { # LOG
  local kinds
  kinds=$(sed -n 's/^offered //p' "$1" | grep -v '=slider$' | tr '\n' ' ')
  echo "$kinds($(grep -c '^offered .*=slider$' "$1") sliders)"
  [ "$kinds" = "FFT Size=choice Mode=choice Solo Removed=switch Bypass=switch " ] &&
    [ "$(grep -c '^offered ' "$1")" -eq 15 ]
}

run_format() { # FORMAT PLUGIN FFT_VALUE... [ARDOUR_SETTING RENDER_SETTING]
  local format=$1 plugin=$2
  local fft_values=("$3" "$4" "$5")
  local saved_options=(preset "Bass Clean" set "FFT Size=${fft_values[1]}") saved_reference=(--preset "Bass Clean" --set fft=1)
  [ $# -lt 7 ] || saved_options+=(set "$6") saved_reference+=(--set "$7")
  local dir=$work/$format

  # FFT 2048 and 8192 at default settings; FFT 4096 with a preset, saved, reopened and bypassed.
  for i in 0 2; do
    ardour build "$dir.fft$i.log" "$dir.fft$i" "$format" "$plugin" "$work/in.wav" $frames "$dir.fft$i.export" \
      set "FFT Size=${fft_values[i]}"
    reference "$work/reference.wav" --set fft=$i
    check "$format FFT ${fft_sizes[i]}: latency" reported_latency "$dir.fft$i.log" ${fft_sizes[i]}
    check "$format FFT ${fft_sizes[i]}: export equals the renderer's" \
      matches_reference "$work/reference.wav" "$dir.fft$i.export/export.wav"
  done

  ardour build "$dir.preset.log" "$dir.preset" "$format" "$plugin" "$work/in.wav" $frames "$dir.preset.export" \
    "${saved_options[@]}"
  ardour reopen "$dir.reopen.log" "$dir.preset" $frames "$dir.reopen.export" "$dir.bypass.export"
  reference "$work/reference.wav" "${saved_reference[@]}"
  check "$format FFT 4096: latency" reported_latency "$dir.preset.log" 4096
  check "$format FFT 4096, \"Bass Clean\"${6:+, $6}: export equals the renderer's" \
    matches_reference "$work/reference.wav" "$dir.preset.export/export.wav"
  check "$format reopened: latency" reported_latency "$dir.reopen.log" 4096
  check "$format reopened: export equals the renderer's" \
    matches_reference "$work/reference.wav" "$dir.reopen.export/export.wav"
  check "$format bypassed in Ardour: export equals the input, lag 0" \
    "$tool" compare "$work/in.wav" "$dir.bypass.export/export.wav" --lag 0 --max-error 0
  check "$format reopened: Ardour shows the same parameter values" same_shown_values "$dir.preset.log" "$dir.reopen.log"
  if [ "$format" = lv2 ]; then
    check "$format bypassed in Ardour: through the plug-in's lv2:enabled port" grep -xE 'bypass port 0(\.0)?' "$dir.reopen.log"
    check "$format inserted: Ardour shows the defaults" shows_the_renderers_values "$dir.fft0.log" inserted
    check "$format inserted: Ardour offers the choices and switches" offers_choices_and_switches "$dir.fft0.log"
    check "$format before saving: Ardour shows the values set" \
      shows_the_renderers_values "$dir.preset.log" shown "${saved_reference[@]}"
    check "$format reopened: Ardour shows the values set" \
      shows_the_renderers_values "$dir.reopen.log" shown "${saved_reference[@]}"
  fi

  # Dry/Wet automated from fully wet until 1 s to fully dry from 2 s on.
  ardour build "$dir.ramp.log" "$dir.ramp" "$format" "$plugin" "$work/in.wav" $frames "$dir.ramp.export" \
    ramp Dry/Wet 1 2
  reference "$work/wet.wav"
  reference "$work/dry.wav" --set mix=0
  check "$format automation: wet before the ramp" matches_reference "$work/wet.wav" "$dir.ramp.export/export.wav" 0 9
  check "$format automation: dry after the ramp" matches_reference "$work/dry.wav" "$dir.ramp.export/export.wav" 21
  check "$format automation: in between during the ramp, not wet" \
    differs_from_reference "$work/wet.wav" "$dir.ramp.export/export.wav" 13 17
  check "$format automation: in between during the ramp, not dry" \
    differs_from_reference "$work/dry.wav" "$dir.ramp.export/export.wav" 13 17
}

# A Threshold set from Ardour's control, on top of the preset, must survive the session's reopening.
run_format lv2 "$lv2_uri" 0 1 2 Threshold=-21.5 thr=-21.5
# The VST3's controls are normalised: a choice of three is 0, 0.5, 1.
run_format vst3 Veltranefx 0 0.5 1

[ "$failures" -eq 0 ] || { echo "$failures Ardour checks failed"; exit 1; }
echo "all Ardour checks passed"
