#!/usr/bin/env bash
# What each plug-in module shows a host: it exports its format's entry points
# and nothing else, so the engine inside never meets another copy of itself
# (the other format, another version) in a host; and, where the build gives
# the modules their own FFTW, it neither links the system's FFTW nor exports
# any of its own, so the host's FFTW and ours never meet either.
# Usage: test_module_symbols.sh PRIVATE_FFTW(0|1) MODULE:ENTRY[,ENTRY...]...
set -euo pipefail
private_fftw=$1
shift
for tool in nm readelf; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
fail() { echo "FAIL: $*"; exit 1; }

for spec in "$@"; do
  module=${spec%%:*}
  expected=$(tr ',' '\n' <<<"${spec#*:}" | sort)
  name=$(basename "$module")
  exported=$(nm -D --defined-only "$module" | awk 'NF == 3 { print $3 }' | sort)
  [ "$exported" = "$expected" ] \
    || fail "$name exports $(wc -l <<<"$exported") symbols, expected $(tr '\n' ' ' <<<"$expected"): $(head -n 5 <<<"$exported" | tr '\n' ' ')"
  needed=$(readelf -d "$module" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')
  if [ "$private_fftw" = 1 ]; then
    if grep -q fftw <<<"$needed"; then fail "$name links the system's FFTW: $(grep fftw <<<"$needed" | tr '\n' ' ')"; fi
    own=$(nm "$module" | grep -c ' [tT] fftwf_plan_dft_r2c_1d$' || true)
    [ "$own" = 1 ] || fail "$name carries no FFTW of its own"
    echo "$name: exports $(tr '\n' ' ' <<<"$expected")only; carries its own FFTW"
  else
    echo "$name: exports $(tr '\n' ' ' <<<"$expected")only; links the system's FFTW"
  fi
done
