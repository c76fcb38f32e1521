# Sourced by the window tests. on_virtual_display NAME SCREEN "TOOLS" ARGS...:
# unless this already is the run on a virtual display, skips the test (77)
# when one of the tools is missing, or else runs the calling script again with
# ARGS on a virtual display of SCREEN pixels (WIDTHxHEIGHT).
on_virtual_display() {
  [ -n "${VELTRANE_ON_DISPLAY:-}" ] && return 0
  local name=$1 screen=$2 tools=$3 tool
  shift 3
  for tool in xvfb-run $tools; do
    command -v "$tool" >/dev/null || { echo "$name: $tool missing, skipped"; exit 77; }
  done
  exec env VELTRANE_ON_DISPLAY=1 xvfb-run -a -s "-screen 0 ${screen}x24" bash "$0" "$@"
}
