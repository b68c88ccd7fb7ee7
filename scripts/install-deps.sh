#!/usr/bin/env bash
# Installs what building and testing Orvane needs on Debian 12 (as root, or
# through sudo when it is there).
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config   # the build
  libgtest-dev                       # the tests
  libbenchmark-dev                   # the benchmarks (bench/)
)
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi
