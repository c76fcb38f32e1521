#!/usr/bin/env bash
# Builds the Debian package with scripts/package and checks it without
# installing it: control fields (Depends against the libraries the binaries
# use), the file list against package-files.txt, ownership and modes, stripped
# binaries without RPATH, icon sizes, the changelog's version, LICENSE, lintian
# (any error or warning fails), the desktop entry, and a manual page that
# describes every option the renderer's --help lists.
# Usage: test_package_contents.sh SOURCE_DIR BUILD_DIR VERSION [ARCH]
# With ARCH (arm64) the package is cross-built (scripts/package --arch) and its
# renderer runs under qemu-user.
set -euo pipefail
source_dir=$1 build_dir=$2 version=$3 arch=${4:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

target_runner=()
if [ -n "$arch" ]; then
  deb=$(VELTRANE_BUILD_DIR=$build_dir "$source_dir/scripts/package" --arch "$arch")
  target_runner=(qemu-aarch64)
else
  deb=$(VELTRANE_BUILD_DIR=$build_dir "$source_dir/scripts/package")
  arch=$(dpkg --print-architecture)
fi
[ "$deb" = "$build_dir/veltrane_${version}_${arch}.deb" ] || fail "package written as $deb"
dpkg-deb --info "$deb"

field() { dpkg-deb -f "$deb" "$1"; }
for expected in "Package=veltrane" "Version=$version" "Architecture=$arch" "Section=sound" \
                "Priority=optional" "Maintainer=Veltrane developers <packages@veltrane.example>"; do
  [ "$(field "${expected%%=*}")" = "${expected#*=}" ] || fail "${expected%%=*} is '$(field "${expected%%=*}")'"
done

# The file list, with the VST3 bundle's architecture folder made generic.
dpkg-deb -c "$deb" | tee "$work/listing.txt"
awk '{ print $6 }' "$work/listing.txt" | sed 's|^\./|/|; s|/[^/]*-linux/|/ARCH-linux/|' | grep -v '/$' | LC_ALL=C sort >"$work/files.txt"
if ! diff -u "$(dirname "$0")/package-files.txt" "$work/files.txt"; then
  fail "the package's files differ from package-files.txt (- expected, + packaged)"
fi
awk '$2 != "root/root" { print "owner " $2 ": " $6 }
     /^d/ && $1 != "drwxr-xr-x" { print "mode " $1 ": " $6 }
     /^-/ && $6 ~ /^\.\/usr\/(bin|libexec\/veltrane)\// && $1 != "-rwxr-xr-x" { print "mode " $1 ": " $6 }
     /^-/ && $6 !~ /^\.\/usr\/(bin|libexec\/veltrane)\// && $1 != "-rw-r--r--" { print "mode " $1 ": " $6 }' \
  "$work/listing.txt" >"$work/modes.txt"
[ ! -s "$work/modes.txt" ] || { cat "$work/modes.txt"; fail "owners or modes other than root, 0755 and 0644"; }

dpkg-deb -x "$deb" "$work/root"
# Every binary is built for the package's architecture (none for the build machine's).
case "$arch" in amd64) machine="x86-64" ;; arm64) machine="ARM aarch64" ;; *) fail "no ELF machine known for $arch" ;; esac
elf_count=0
while IFS= read -r -d '' file; do
  description=$(file -b "$file")
  case "$description" in ELF*) ;; *) continue ;; esac
  elf_count=$((elf_count + 1))
  [[ "$description" == *", $machine,"* ]] || fail "${file#"$work/root"} is not for $arch: $description"
  [[ "$description" == *", stripped"* ]] || fail "${file#"$work/root"} is not stripped: $description"
  if grep -qE "\((RPATH|RUNPATH)\)" <<<"$(readelf -d "$file")"; then fail "${file#"$work/root"} has an RPATH"; fi
done < <(find "$work/root" -type f -print0)
[ "$elf_count" -eq 6 ] || fail "$elf_count ELF files, expected the two programs, postinst's helper, the LV2 DSP and UI and the VST3"
echo "ok: owners, modes, $elf_count stripped $arch ELF files without RPATH"

# The maintainer scripts: postinst measures the machine's FFT plans, prerm removes them.
dpkg-deb -e "$deb" "$work/control"
for script in postinst prerm; do
  [ "$(stat -c %a "$work/control/$script" 2>/dev/null)" = 755 ] || fail "the package has no executable $script"
  cmp -s "$work/control/$script" "$source_dir/packaging/debian/$script" || fail "$script is not packaging/debian/$script"
done

# Depends names the package that ships, on this system, each library the
# binaries link (what dpkg-shlibdeps computes) and each X11 library the
# framework opens at run time (declared by hand): whatever this Debian release
# calls those packages.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
opened_at_run_time=(libX11.so.6 libXext.so.6 libXcursor.so.1 libXinerama.so.1 libXrandr.so.2 libXrender.so.1)
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
find "$work/root" -type f -exec sh -c 'file -b "$1" | grep -q ^ELF && readelf -d "$1"' sh {} \; \
  | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' >"$work/needed.txt"
grep -qx 'libfftw3f.so.3' "$work/needed.txt" || fail "no binary links FFTW: $(tr '\n' ' ' <"$work/needed.txt")"
for soname in $(sort -u "$work/needed.txt") "${opened_at_run_time[@]}"; do
  owner=$(dpkg -S "*/$multiarch/$soname" 2>/dev/null | sed 's/:.*//' | sort -u)
  [ "$(wc -w <<<"$owner")" -eq 1 ] || fail "cannot tell which package ships $soname: '$owner'"
  grep -qxF "$owner" <<<"$depends" || fail "Depends lacks $owner (for $soname): $(field Depends)"
done
echo "ok: Depends covers every library linked or opened: $(field Depends)"

for png in "$work"/root/usr/share/icons/hicolor/*/apps/veltranefx.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  [[ "$(file -b "$png")" == "PNG image data, ${size/x/ x }, "* ]] || fail "${png#"$work/root"} is not a $size PNG"
done
zcat "$work/root/usr/share/doc/veltrane/changelog.gz" >"$work/changelog"
changelog_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[ "$changelog_version" = "$version" ] || fail "the changelog's latest entry is $changelog_version, the project's version is $version"

# LICENSE, at the top of the sources, is the full text of the licence the
# copyright file declares for our own code.
license=$(awk '/^Files: \*$/ { ours = 1 } ours && /^License:/ { print $2; exit }' "$work/root/usr/share/doc/veltrane/copyright")
cmp -s "$source_dir/LICENSE" "/usr/share/common-licenses/$license" \
  || fail "LICENSE is not the text of $license, the licence the copyright file declares"
echo "ok: LICENSE is the full text of $license"

desktop-file-validate "$work/root/usr/share/applications/veltranefx.desktop"
echo "ok: desktop entry valid"

lintian --fail-on error,warning --display-info "$deb"
echo "ok: lintian: no errors and no warnings"

help=$("${target_runner[@]}" "$work/root/usr/bin/veltranefx-render" --help)
page=$(zcat "$work/root/usr/share/man/man1/veltranefx-render.1.gz" | sed 's/\\-/-/g')
for option in $(grep -oE -- "(^| )--?[a-z][a-z-]*" <<<"$help" | tr -d ' ' | sort -u); do
  grep -qE -- "(^|[ \"])$option([ \"]|$)" <<<"$page" || fail "the manual page does not describe $option"
done
echo "ok: the manual page describes every option of --help"
