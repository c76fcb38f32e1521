#!/usr/bin/env bash
# The LV2 bundle's window in the in-process test host on a virtual display:
# once with instance access (the spectrum comes from the DSP) and once
# without (it stays empty). Usage: test_lv2_ui.sh UI_HOST LV2_DIR
set -euo pipefail
readonly uri="https://veltrane.example/plugins/veltranefx"
host=$(realpath "$1") lv2_dir=$(realpath "$2")

source "$(dirname "$0")/virtual_display.sh"
on_virtual_display "lv2 ui" 1600x1200 "" "$@"

export LV2_PATH=$lv2_dir
"$host" "$uri"
"$host" "$uri" --no-instance-access
