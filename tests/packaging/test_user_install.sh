#!/usr/bin/env bash
# scripts/install --user into a scratch HOME, twice (a reinstall replaces the
# first), then the same checks as for the package: the programs run, hosts find
# the plug-ins in ~/.lv2 and ~/.vst3, and none of them measures FFT plans, which
# the install measured into the user's cache; --remove leaves HOME as it was and
# takes that cache away.
# Usage: test_user_install.sh SOURCE_DIR BUILD_DIR VERSION RENDERER AUDIO_TOOL LV2_HOST VST3_HOST HOSTS_DIR SMOKE
set -euo pipefail
source_dir=$1 build_dir=$2 version=$3 render_built=$4 tool=$5 lv2_host=$6 vst3_host=$7 hosts_dir=$8 smoke=$9
work=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-user.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/installed_checks.sh"

export HOME=$work/home
unset XDG_DATA_HOME
# The user's cache, outside this HOME, whose contents are compared below.
export XDG_CACHE_HOME=$work/cache
mkdir -p "$HOME/.lv2/Other.lv2"   # another plug-in, which must survive the round trip
echo "# another plug-in's manifest" >"$HOME/.lv2/Other.lv2/manifest.ttl"
before=$(cd "$HOME" && find . | sort)

export VELTRANE_BUILD_DIR=$build_dir
"$source_dir/scripts/install" --user
"$source_dir/scripts/install" --user

share=$HOME/.local/share
expected=(
  .lv2/Veltranefx.lv2/manifest.ttl .lv2/Veltranefx.lv2/dsp.ttl .lv2/Veltranefx.lv2/presets.ttl
  .lv2/Veltranefx.lv2/Veltranefx_dsp.so
  .local/bin/veltranefx .local/bin/veltranefx-render
  .local/share/applications/veltranefx.desktop
  .local/share/icons/hicolor/scalable/apps/veltranefx.svg .local/share/icons/hicolor/48x48/apps/veltranefx.png
  .local/share/man/man1/veltranefx.1.gz .local/share/man/man1/veltranefx-render.1.gz
)
for path in "${expected[@]}"; do [ -f "$HOME/$path" ] || fail "~/$path is missing"; done
ls "$HOME"/.vst3/Veltranefx.vst3/Contents/*-linux/Veltranefx.so >/dev/null || fail "the VST3 bundle's binary is missing"
[ ! -e "$share/doc" ] || fail "documents belong to the package, not to a user install"
grep -qxF "Exec=$HOME/.local/bin/veltranefx" "$share/applications/veltranefx.desktop" \
  || fail "the menu entry does not run ~/.local/bin/veltranefx"
desktop-file-validate "$share/applications/veltranefx.desktop"
echo "ok: every file in place under the scratch HOME"

mapfile -t wisdom_files < <(find "$XDG_CACHE_HOME/veltrane" -type f)
[ "${#wisdom_files[@]}" -eq 1 ] || fail "the user's cache holds ${#wisdom_files[@]} files, expected one wisdom file"
measured=$(tail -n +2 "${wisdom_files[0]}" | sort)

check_programs "$HOME/.local/bin" "$version"
check_plugins "$HOME/.lv2" "$HOME/.vst3"

[ "$(tail -n +2 "${wisdom_files[0]}" | sort)" = "$measured" ] \
  || fail "the programs and plug-ins measured plans the install should have measured"
echo "ok: the install measured the plans into ${wisdom_files[0]}; no program or plug-in measured more"

"$source_dir/scripts/install" --user --remove
after=$(cd "$HOME" && find . | sort)
if [ "$before" != "$after" ]; then
  diff <(echo "$before") <(echo "$after") || true
  fail "HOME differs after --remove"
fi
[ ! -e "$XDG_CACHE_HOME/veltrane" ] || fail "--remove left the user's wisdom cache"
echo "ok: --remove left HOME as it was and took the wisdom cache away"
