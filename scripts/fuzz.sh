#!/usr/bin/env bash
# Builds the fuzzers (preset `fuzz`: clang, ASan + UBSan), one per plug-in
# format, and runs them one after another on one core for SECONDS seconds in
# all (default 60), split evenly between them, each starting from its
# committed seed corpus plus whatever earlier runs kept in build/fuzz/.
# Exits non-zero on any finding (crash, sanitizer report, broken invariant,
# leak, timeout); the input that caused it is then in build/fuzz/findings/,
# and
#   build/fuzz/fuzz/<target> FILE
# replays it (the target is named in the message).
#
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
# target:seed corpus. The VST 2 target's corpus keeps its first name.
targets=(host_operations_fuzzer:fuzz/corpus clap_fuzzer:fuzz/corpus-clap lv2_fuzzer:fuzz/corpus-lv2
         vst3_fuzzer:fuzz/corpus-vst3)
share=$((seconds / ${#targets[@]}))
if [ "$share" -lt 1 ]; then share=1; fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p build/fuzz/findings
for entry in "${targets[@]}"; do
  target="${entry%%:*}"
  seeds="${entry#*:}"
  kept="build/fuzz/corpus-${target%_fuzzer}"
  # Earlier runs of the VST 2 target kept their inputs in build/fuzz/corpus.
  if [ "$target" = host_operations_fuzzer ]; then kept=build/fuzz/corpus; fi
  mkdir -p "$kept"
  log="build/fuzz/${target}.log"
  echo "== $target for ${share} s (log: $log)"
  status=0
  ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "build/fuzz/fuzz/$target" \
      -max_total_time="$share" -timeout=10 -max_len=4096 -print_final_stats=1 \
      -artifact_prefix=build/fuzz/findings/ \
      "$kept" "$seeds" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 80 "$log"
    echo "fuzz: FINDING in $target (exit status $status); see $log and build/fuzz/findings/" >&2
    exit "$status"
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$log" || true
done
echo "fuzz: no finding"
