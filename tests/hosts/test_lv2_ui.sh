#!/usr/bin/env bash
# The LV2 bundle's window in the in-process test host on a virtual display:
# once with instance access (the spectrum comes from the DSP) and once
# without (it stays empty). Usage: test_lv2_ui.sh UI_HOST BUNDLE_DIR
set -euo pipefail
readonly uri="https://veltrane.example/plugins/veltranefx"
host=$(realpath "$1") bundle=$(realpath "$2")

if [ -z "${VELTRANE_ON_DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "lv2 ui: xvfb-run missing, skipped"; exit 77; }
  exec env VELTRANE_ON_DISPLAY=1 xvfb-run -a -s "-screen 0 1600x1200x24" bash "$0" "$@"
fi

export LV2_PATH=$(dirname "$bundle")
"$host" "$uri"
"$host" "$uri" --no-instance-access
