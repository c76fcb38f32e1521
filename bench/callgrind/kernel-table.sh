#!/usr/bin/env bash
# Instructions per frame and lane of processBlock's parts, per kernel table,
# counted by callgrind: one second of stereo audio at FFT 4096 and default
# settings (46.875 hops, two lanes). Prints a Markdown table.
# Usage: bench/callgrind/kernel-table.sh [TABLE...]   (default: baseline ssse3 sse4 avx2)
# AVX-512 cannot run under valgrind. Needs build/ with the benchmarks, valgrind and python3.
set -euo pipefail
cd "$(dirname "$0")/../.."
tables=("$@")
[ ${#tables[@]} -gt 0 ] || tables=(baseline ssse3 sse4 avx2)
work=build/callgrind
mkdir -p "$work"
g++ -O2 -shared -fPIC -o "$work/libhwytimerstub.so" bench/callgrind/HwyTimerStub.cpp

outputs=()
for table in "${tables[@]}"; do
  VELTRANE_CPU=$table LD_PRELOAD="$PWD/$work/libhwytimerstub.so" valgrind --tool=callgrind \
    --toggle-collect='vel::PluginProcessor::processBlock*' --callgrind-out-file="$work/$table.out" \
    build/bin/veltrane_bench --benchmark_filter='processBlock/fft:4096/worst:0$' --benchmark_min_time=0.01 >/dev/null 2>&1
  outputs+=("$work/$table.out")
done
python3 bench/callgrind/group-kernels.py "${outputs[@]}"
