#!/usr/bin/env bash
# Installs the Debian package for real (dpkg -i), checks that the programs run
# and that hosts find both plug-ins in the system folders, removes it
# (dpkg -r) and checks that nothing of it is left. Needs root; refuses to touch a
# system where veltrane, or any of its files, is already installed.
# Usage: test_system_install.sh BUILD_DIR VERSION RENDERER AUDIO_TOOL LV2_HOST VST3_HOST HOSTS_DIR SMOKE
set -euo pipefail
build_dir=$1 version=$2 render_built=$3 tool=$4 lv2_host=$5 vst3_host=$6 hosts_dir=$7 smoke=$8
deb=$build_dir/veltrane_${version}_$(dpkg --print-architecture).deb   # written by scripts/package
readonly skip=77

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing a package system-wide needs root (CI runs as root)"
  exit $skip
fi
# The status of the veltrane package, empty when dpkg has never heard of it.
package_status() { dpkg-query -W -f='${Status}' veltrane 2>/dev/null || true; }
if [ -n "$(package_status)" ] && [ "$(package_status)" != "unknown ok not-installed" ]; then
  echo "SKIP: a veltrane package is already on this system ($(dpkg-query -W veltrane)); leaving it alone"
  exit $skip
fi
mapfile -t packaged < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./|/|; /[^/]$/p')
for path in "${packaged[@]}"; do
  if [ -e "$path" ]; then
    echo "SKIP: $path already exists, installed by other means; leaving the system alone"
    exit $skip
  fi
done

if [ -e /var/cache/veltrane ]; then
  echo "SKIP: /var/cache/veltrane already exists; leaving the system alone"
  exit $skip
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-system.XXXXXX")
installed=0
cleanup() {
  if [ "$installed" -eq 1 ]; then dpkg -P veltrane >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/installed_checks.sh"
# Nothing from a user's own folders can stand in for the system install.
export HOME=$work/home
mkdir -p "$HOME"

installed=1
dpkg -i "$deb"
[ "$(dpkg-query -W -f='${Status} ${Version}' veltrane)" = "install ok installed $version" ] \
  || fail "dpkg does not list veltrane $version as installed"
[ "$(command -v veltranefx-render)" = /usr/bin/veltranefx-render ] || fail "veltranefx-render is not on PATH"

check_programs /usr/bin "$version"
check_plugins /usr/lib/lv2 /usr/lib/vst3

# postinst measured the FFT plans into the machine's cache: readable by every
# user, and complete, so a user's first process measures nothing. Its own
# cache then holds the same wisdom (entries in any order) and nothing more.
machine_cache=/var/cache/veltrane
mapfile -t machine_files < <(find "$machine_cache" -maxdepth 1 -type f)
[ "${#machine_files[@]}" -eq 1 ] || fail "$machine_cache holds ${#machine_files[@]} files, expected one wisdom file"
[ "$(stat -c %a "$machine_cache") $(stat -c %a "${machine_files[0]}")" = "755 644" ] \
  || fail "$machine_cache and its file are not 0755 and 0644: $(stat -c '%a %n' "$machine_cache" "${machine_files[0]}")"
XDG_CACHE_HOME=$work/first-cache veltranefx-render "$work/in.wav" "$work/first.wav" --quiet
user_file=$work/first-cache/veltrane/$(basename "${machine_files[0]}")
[ -f "$user_file" ] || fail "a user's first render left no $user_file"
if ! diff <(tail -n +2 "${machine_files[0]}" | sort) <(tail -n +2 "$user_file" | sort); then
  fail "a user's first render measured plans the machine's cache should have held"
fi
echo "ok: postinst measured the plans into ${machine_files[0]}; a user's first render measured nothing"

dpkg -r veltrane
for path in "${packaged[@]}" /usr/lib/lv2/Veltranefx.lv2 /usr/lib/vst3/Veltranefx.vst3 /usr/share/doc/veltrane \
            /usr/libexec/veltrane "$machine_cache"; do
  [ ! -e "$path" ] || fail "$path is left after removing the package"
done
if grep -qxF "$plugin_uri" <<<"$(env -u LV2_PATH lv2ls)"; then fail "lv2ls still lists the plug-in"; fi
# With no configuration files, removing leaves nothing for a purge to take.
if [ -n "$(package_status)" ] && [ "$(package_status)" != "unknown ok not-installed" ]; then
  fail "dpkg still holds veltrane after removing it: $(package_status)"
fi
installed=0
echo "ok: removed; none of the package's ${#packaged[@]} files is left"
