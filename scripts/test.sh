#!/usr/bin/env bash
# Runs every test: installs what is missing, then builds and runs the suites
# in the release and debug builds, the sanitizer builds (ASan + UBSan, no
# recovery; ThreadSanitizer, halting on the first report), a build for this
# machine's CPU, the 32-bit Linux and Windows x64/x86 builds (the Windows
# tests under Wine) and the WebAssembly build (its page in headless
# Chromium), and last fuzzes for a minute (ORVANE_FUZZ_SECONDS to change it).
# The stored expected output makes every build give the same output bit for
# bit. Run as root (as CI runs it), it ends with scripts/test-packages.sh:
# the Debian package, the archive and the Windows installers, installed and
# removed again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --all
for preset in release debug sanitize tsan native linux-x86 windows-x64 windows-x86 web; do
  echo "== $preset"
  start=$SECONDS
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
  echo "== $preset: $((SECONDS - start)) s"
done
bash scripts/fuzz.sh "${ORVANE_FUZZ_SECONDS:-60}"
# The packages, made from the release and Windows builds above, installed
# on this machine and removed again: as root only.
if [ "$(id -u)" -eq 0 ]; then
  echo "== packages"
  start=$SECONDS
  bash scripts/test-packages.sh
  echo "== packages: $((SECONDS - start)) s"
else
  echo "== packages: skipped: scripts/test-packages.sh installs the Debian package on this machine and needs root"
fi
