#!/usr/bin/env bash
# Builds and runs every test suite: the release build, the sanitizer builds
# (ASan + UBSan, no recovery; ThreadSanitizer, halting on the first report),
# a build for this machine's CPU, and the 32-bit Linux and Windows x64/x86
# builds (the Windows tests under Wine). The stored expected output makes
# every one of them give the same output bit for bit.
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in release sanitize tsan native linux-x86 windows-x64 windows-x86; do
  echo "== $preset"
  start=$SECONDS
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
  echo "== $preset: $((SECONDS - start)) s"
done
