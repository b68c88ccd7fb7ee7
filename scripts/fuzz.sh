#!/usr/bin/env bash
# Builds the fuzzer (preset `fuzz`: clang, ASan + UBSan) and runs it on one
# core for SECONDS seconds (default 60), starting from the committed seed
# corpus plus whatever earlier runs kept in build/fuzz/corpus. Exits non-zero
# on any finding (crash, sanitizer report, broken invariant, leak, timeout);
# the input that caused it is then in build/fuzz/findings/, and
#   build/fuzz/fuzz/host_operations_fuzzer FILE
# replays it.
#
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p build/fuzz/corpus build/fuzz/findings
log=build/fuzz/fuzz.log
echo "== fuzz for ${seconds} s (log: $log)"
status=0
ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  build/fuzz/fuzz/host_operations_fuzzer \
    -max_total_time="$seconds" -timeout=10 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix=build/fuzz/findings/ \
    build/fuzz/corpus fuzz/corpus >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 80 "$log"
  echo "fuzz: FINDING (exit status $status); see $log and build/fuzz/findings/" >&2
  exit "$status"
fi
grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$log" || true
echo "fuzz: no finding"
