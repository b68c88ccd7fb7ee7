#!/usr/bin/env bash
# Builds and runs every test suite: the release build, the sanitizer builds
# (ASan + UBSan, no recovery; ThreadSanitizer, halting on the first report),
# and a build for this machine's CPU, whose output must match the others bit
# for bit.
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in release sanitize tsan native; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
