# The common start of the lilv host tests, sourced with the test's arguments:
#   source lv2_setup.sh WORK_NAME RENDERER AUDIO_TOOL LV2_HOST LV2_DIR
# sets render, tool, host, uri and LV2_PATH, and a scratch folder work, removed on exit.
set -euo pipefail
render=$2 tool=$3 host=$4
export LV2_PATH=$(realpath "$5")
readonly uri="https://veltrane.example/plugins/veltranefx"
work=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-$1.XXXXXX")
trap 'rm -rf "$work"' EXIT
