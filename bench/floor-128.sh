#!/usr/bin/env bash
# The benchmark's ratio table against a floor of 128-bit vectors, as on a
# processor without AVX, measured on this one. Debian's FFTW for x86-64 runs
# AVX codelets where the processor has them, so on this machine the floor is
# a 256-bit processor's even when the kernels are forced to a 128-bit target.
# Here Debian's FFTW of the installed version is rebuilt from its source
# package with its SSE codelets alone (into build/fftw-sse/, once per
# version) and loaded in place of the system's, for the floor and the
# processor alike, and the SSSE3 and SSE4 kernels run against it.
#
#   bench/floor-128.sh [BENCHMARK OPTIONS]   (default --benchmark_min_time=1)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap package >/dev/null
work=$(realpath -m build/fftw-sse)
version=$(dpkg-query -W -f='${source:Package}=${source:Version}' libfftw3-dev)

if [ "$(cat "$work/prefix/version" 2>/dev/null)" != "$version" ]; then
  rm -rf "$work"
  status=0
  scripts/fetch-debian-sources "$work/src" "$version" || status=$?
  if [ "$status" -eq 77 ]; then
    echo "floor-128: the package sources serve no source package of FFTW ($work/src/fetch.log)" >&2
    exit 1
  fi
  [ "$status" -eq 0 ] || exit "$status"
  echo "floor-128: building FFTW with SSE alone into $work/prefix" >&2
  (cd "$work"/src/fftw3-*/ &&
    ./configure --prefix="$work/prefix" --enable-single --enable-sse --enable-threads --disable-fortran \
      --disable-doc --enable-shared --disable-static >"$work/fftw.log" 2>&1 &&
    make -j "$(nproc)" >>"$work/fftw.log" 2>&1 && make install >>"$work/fftw.log" 2>&1) \
    || { tail -n 30 "$work/fftw.log" >&2; exit 1; }
  echo "$version" >"$work/prefix/version"
fi

scripts/configure veltrane_bench >/dev/null
options=("$@")
[ ${#options[@]} -gt 0 ] || options=(--benchmark_min_time=1)
for kernels in ssse3 sse4; do
  echo "== FFTW with SSE alone ($work/prefix/lib), kernels: $kernels"
  LD_LIBRARY_PATH=$work/prefix/lib VELTRANE_CPU=$kernels build/bin/veltrane_bench \
    --benchmark_filter='stftFloor|processBlock' "${options[@]}" 2>&1 | sed -n '/^per second/,$p'
done
