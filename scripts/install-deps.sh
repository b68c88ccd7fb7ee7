#!/usr/bin/env bash
# Installs what Orvane needs on Debian 12 (as root, or through sudo when it is
# there); packages already installed are left alone.
#
#   scripts/install-deps.sh         building the plug-in, the orvane host and the tests
#   scripts/install-deps.sh --all   everything the whole test suite uses too (the npm
#                                   packages of the web page's tests included)
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config   # the build
  libsndfile1-dev                    # the orvane host: audio files
  libbenchmark-dev                   # the benchmarks (bench/), built with the plug-in
  libgtest-dev                       # the tests, configured with every default build
  python3-jsonschema                 # the tests: orvane's JSON reports against their schemas
  lv2-dev                            # the LV2 bundle's headers and vocabulary
)
test_packages=(
  googletest                         # GoogleTest's sources, built for the 32-bit and Windows targets
  clang libclang-rt-14-dev           # the fuzzer: clang 14 with libFuzzer and its sanitizers
  clang-format                       # the format test: sources as .clang-format lays them out
  gcc-multilib g++-multilib          # 32-bit x86 Linux
  mingw-w64                          # Windows x64 and x86
  dpf-plugins-vst lsp-plugins-vst    # third-party plug-ins that `orvane check` is tried on
  zam-plugins                        # third-party VST 2 and CLAP plug-ins: checks and the CLAP layout
  lilv-utils sordi                   # an LV2 host (lv2info, lv2apply) and lv2_validate's parser
  qtractor                           # its headless plug-in scanner reads the CLAP plug-in
  emscripten                         # the web build: the engine compiled to WebAssembly (brings Node.js)
  chromium                           # the web page's tests, in the browser headless
  dpkg-dev lintian                   # the Debian package: dpkg-shlibdeps for its dependencies, lintian
  wixl                               # the Windows installers (MSI), built from packaging/windows
  bash-completion man-db             # the installed package's completion and manual page, tried
)
# Installed without recommendations, which a headless test run does not
# need: Wine runs the Windows tests (the 32-bit half, wine32, comes from the
# i386 architecture); Ardour (a DAW, about 85 MB with its data; its
# recommendation is the video timeline) is the VST 3 plug-in's real host in
# the tests, through its plug-in scanner and headless Lua session.
lean_packages=(wine wine64 wine32:i386 ardour)

all=false
case "${1:-}" in
  "") ;;
  --all) all=true ;;
  *) echo "usage: $0 [--all]" >&2; exit 2 ;;
esac
if $all; then packages+=("${test_packages[@]}"); fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}
missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
missing_lean=()
if $all; then
  for package in "${lean_packages[@]}"; do
    installed "$package" || missing_lean+=("$package")
  done
  if [ "${#missing_lean[@]}" -gt 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
fi
if [ "${#missing[@]}" -gt 0 ] || [ "${#missing_lean[@]}" -gt 0 ]; then
  $sudo apt-get update -q
fi
if [ "${#missing[@]}" -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi
if [ "${#missing_lean[@]}" -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing_lean[@]}"
fi

# The web page's tests drive the system's Chromium through puppeteer-core,
# installed from the npm registry at the versions package-lock.json pins,
# without the browser download of its install scripts.
if $all; then
  # npm comes with the Node.js that emscripten brings where the apt sources
  # carry NodeSource's; Debian's own Node.js has it in a package of its own.
  if ! command -v npm >/dev/null; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q npm
  fi
  web_tests="$(cd "$(dirname "$0")/../tests/web" && pwd)"
  if [ ! "$web_tests/node_modules/.package-lock.json" -nt "$web_tests/package-lock.json" ]; then
    PUPPETEER_SKIP_DOWNLOAD=1 npm ci --prefix "$web_tests" --ignore-scripts --no-audit --no-fund
  fi
fi
