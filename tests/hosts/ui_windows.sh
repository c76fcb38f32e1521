# Sourced by the LV2 UI host tests: finding the plug-in's own window inside a
# host's window on the X display.

readonly ui_size=1180x780

# X resource IDs carry the number of the connection that made them: the
# plug-in's window is made by the framework's own connection, the host's by
# its toolkit's.
ui_resource_mask=$(xdpyinfo | awk '/resource mask:/ { print $3 }')
client_of() { printf '0x%x' $(($1 & ~ui_resource_mask)); }

# Prints the host's top-level window whose title starts with TITLE once it
# holds a viewable window of the UI's size made by another connection, i.e.
# the plug-in's own; fails when PID exits or nothing shows within SECONDS.
find_embedded_window() { # TITLE PID SECONDS
  local title=$1 pid=$2 top id
  for _ in $(seq $(($3 * 10))); do
    kill -0 "$pid" 2>/dev/null || { echo "the host exited before showing the window" >&2; return 1; }
    top=$(xwininfo -root -tree | awk -v title="\"$title" 'index($0, title) { print $1; exit }')
    if [ -n "$top" ]; then
      for id in $(xwininfo -tree -id "$top" | awk -v size="$ui_size" '$0 ~ " " size "\\+" { print $1 }'); do
        if [ "$(client_of "$id")" != "$(client_of "$top")" ] && xwininfo -id "$id" | grep -q 'Map State: IsViewable'; then
          echo "$top"
          return 0
        fi
      done
    fi
    sleep 0.1
  done
  echo "no $ui_size window of the plug-in's own in a window titled $title" >&2
  xwininfo -root -tree >&2
  return 1
}
