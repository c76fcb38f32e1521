# Checks shared by the system and the per-user install tests; sourced.
# The caller sets: render_built, tool, lv2_host, vst3_host (built programs),
# hosts_dir (tests/hosts), smoke (tests/editor/standalone_smoke.sh) and work.
readonly plugin_uri="https://veltrane.example/plugins/veltranefx"

fail() { echo "FAIL: $*"; exit 1; }

# The installed programs run: the renderer names the expected version and
# renders exactly what the built one renders; the app shows its window.
# Usage: check_programs BIN_DIR VERSION
check_programs() {
  local bin=$1 version=$2
  [ "$("$bin/veltranefx-render" --version | head -n 1)" = "veltranefx-render $version" ] \
    || fail "$bin/veltranefx-render --version says '$("$bin/veltranefx-render" --version)'"
  "$tool" generate "$work/in.wav" --seconds 1
  "$bin/veltranefx-render" "$work/in.wav" "$work/installed.wav" --quiet
  "$render_built" "$work/in.wav" "$work/built.wav" --quiet
  "$tool" compare "$work/built.wav" "$work/installed.wav" --lag 0 --max-error 0
  bash "$smoke" "$bin/veltranefx"
  local page
  page=$(PATH=$bin:$PATH man -w veltranefx-render)
  [ "$page" = "$(dirname "$bin")/share/man/man1/veltranefx-render.1.gz" ] || fail "man finds $page"
  echo "ok: $bin/veltranefx-render $version renders as the built one; $bin/veltranefx shows its window; man finds $page"
}

# LV2 hosts find the bundle in their default folders (no LV2_PATH) and it runs
# there; a VST3 host's scan of the standard folders finds the bundle and runs it.
# Usage: check_plugins LV2_FOLDER VST3_FOLDER
check_plugins() {
  local lv2_folder=$1 vst3_folder=$2
  # Whole outputs captured first: grep -q stopping early would fail the pipe.
  local listed info
  listed=$(env -u LV2_PATH lv2ls)
  grep -qxF "$plugin_uri" <<<"$listed" || fail "lv2ls does not list $plugin_uri"
  info=$(env -u LV2_PATH lv2info "$plugin_uri")
  grep -qF "file://$lv2_folder/Veltranefx.lv2/" <<<"$info" || { echo "$info"; fail "lv2info does not place the plug-in in $lv2_folder"; }
  echo "ok: lv2ls finds $plugin_uri in $lv2_folder without LV2_PATH"
  "$hosts_dir/test_lv2_offline.sh" "$render_built" "$tool" "$lv2_host" "$lv2_folder" >"$work/lv2.log" \
    || { cat "$work/lv2.log"; fail "the installed LV2 bundle in a host"; }
  "$hosts_dir/test_vst3.sh" "$render_built" "$tool" "$vst3_host" --search >"$work/vst3.log" \
    || { cat "$work/vst3.log"; fail "the installed VST3 bundle in a host"; }
  grep -qxF "found $vst3_folder/Veltranefx.vst3" "$work/vst3.log" \
    || { cat "$work/vst3.log"; fail "the VST3 scan did not find the bundle in $vst3_folder"; }
  echo "ok: both bundles run in hosts from $lv2_folder and $vst3_folder"
}
