#!/usr/bin/env bash
# The WebAssembly module against the native portable loop, in one run: the
# median nanoseconds per stereo frame of orvane_bench's VariantScalar case
# (the start values on noise, blocks of 512) and of the same workload through
# orvane.wasm under Node (bench/web_speed.mjs), and their ratio. Needs the
# release and web builds:
#   cmake --build --preset release --target orvane_bench && cmake --build --preset web
#   bench/web_vs_native.sh
set -euo pipefail
cd "$(dirname "$0")/.."
native=$(build/release/bench/orvane_bench --benchmark_filter='^VariantScalar/512$' \
  --benchmark_min_time=0.5 --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' |
  awk '/^VariantScalar\/512_median/ { for (i = 2; i <= NF; ++i) if ($i ~ /[0-9]ns$/) { sub(/ns$/, "", $i); print $i } }')
web=$(node bench/web_speed.mjs build/web)
echo "native portable, block 512: ${native} ns per frame"
echo "$web" | while read -r _ block ns; do
  echo "wasm under Node, block ${block}: ${ns} ns per frame ($(awk -v w="$ns" -v n="$native" 'BEGIN { printf "%.2f", w / n }') x native)"
done
