#!/usr/bin/env bash
# Tests what users install, as they install it. Builds the packages with
# scripts/package.sh (from the release and Windows builds, which it brings up
# to date), then:
#
#  1. the Debian package: its files, modes and dependencies, and lintian
#     (no errors; warnings only those named below);
#  2. the archive: its files, and the tool running from the unpacked tree;
#  3. as root only, since it changes the machine: installs the package with
#     apt-get, checks with an empty environment that the tool runs from PATH,
#     that lilv (lv2ls), Qtractor's scanner, man and bash completion find
#     what they look for, and that the tests' own hosts load the installed
#     plug-ins; then removes it and checks that nothing of it is left;
#  4. the Windows installers under Wine: silent install, the files where
#     hosts look, the Windows test programs loading the installed plug-ins,
#     a chosen VST 2 folder, and a silent removal that leaves nothing.
#
#   scripts/test-packages.sh
#
# scripts/test.sh runs it last when it runs as root (as CI does).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

bash scripts/package.sh
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
deb=$source_dir/build/packages/orvane_$version-1_amd64.deb
archive=$source_dir/build/packages/orvane-$version-linux-x86_64.tar.gz
work=$(mktemp -d)
installed=false
cleanup() {
    if $installed; then apt-get remove -y -q orvane >/dev/null 2>&1 || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# run_suites WHAT FOLDER [wine]: the VST 2, CLAP and (where built) VST 3
# suites of the test programs in FOLDER, with ORVANE_TEST_VST2, _CLAP and
# _VST3 naming the files they load.
run_suites() {
    local what=$1 folder=$2 runner=(${3:-}) suite suites=() log
    for suite in plugin_tests clap_tests vst3/vst3_tests; do
        for program in "$folder/$suite" "$folder/$suite.exe"; do
            if [ -f "$program" ]; then suites+=("$program"); fi
        done
    done
    for program in "${suites[@]}"; do
        log=$work/$(basename "$program")-$RANDOM.txt
        if ! "${runner[@]}" "$program" >"$log" 2>&1; then
            tail -20 "$log"
            fail "$(basename "$program") on the $what"
            return
        fi
    done
    pass "$(for p in "${suites[@]}"; do basename "$p"; done | tr '\n' ' ')pass on the $what"
}

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# The VST 3 bundle's files, where the sources have the VST 3 plug-in.
vst3_linux=()
if [ -f vst3/CMakeLists.txt ]; then
    for preset in release windows-x64 windows-x86; do
        if [ ! -d "build/$preset/Orvane.vst3" ]; then fail "build/$preset made no Orvane.vst3"; fi
    done
    while IFS= read -r file; do
        vst3_linux+=("0644 usr/lib/vst3/$file")
    done < <(cd build/release && find Orvane.vst3 -type f | sort)
fi

echo "== the Debian package: $(basename "$deb")"
# Every file the package holds, with its mode: nothing more, nothing less.
expected_files=$(sort <<EOF
0755 usr/bin/orvane
0644 usr/lib/vst/Orvane.so
0644 usr/lib/clap/Orvane.clap
0644 usr/lib/lv2/Orvane.lv2/manifest.ttl
0644 usr/lib/lv2/Orvane.lv2/orvane.ttl
0644 usr/lib/lv2/Orvane.lv2/orvane_lv2.so
0644 usr/share/man/man1/orvane.1.gz
0644 usr/share/bash-completion/completions/orvane
0644 usr/share/doc/orvane/copyright
0644 usr/share/doc/orvane/changelog.gz
0644 usr/share/doc/orvane/changelog.Debian.gz
$(printf '%s\n' "${vst3_linux[@]}")
EOF
)
expected_files=$(grep -v '^$' <<<"$expected_files")
listed_files=$(dpkg-deb -c "$deb" | awk '$1 ~ /^-/ {
        mode = 0; for (i = 2; i <= 10; i++) mode = mode * 2 + (substr($1, i, 1) != "-")
        printf "%04o %s\n", mode, substr($6, 3) }' | sort)
if [ "$listed_files" = "$expected_files" ]; then
    pass "files and modes as expected ($(wc -l <<<"$listed_files") files)"
else
    fail "the package's files differ from the expected list:"
    diff <(echo "$expected_files") <(echo "$listed_files") || true
fi
if dpkg-deb -c "$deb" | awk '{print $2}' | grep -qv '^root/root$'; then
    fail "files not owned by root"
fi
mkdir -p "$work/deb"
dpkg-deb -x "$deb" "$work/deb"
while IFS= read -r -d '' file; do
    if ! head -c 4 "$file" | grep -q $'^\x7fELF'; then continue; fi
    if readelf -S "$file" | grep -q '\.symtab'; then fail "${file#"$work"/deb} is not stripped"; fi
    if readelf -d "$file" | grep -qE '\((RPATH|RUNPATH)\)'; then
        fail "${file#"$work"/deb} has a library search path"
    fi
done < <(find "$work/deb" -type f -print0)
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libgcc-s1 libsndfile1; do
    if [[ $depends != *"$library "* ]]; then fail "Depends lacks $library: $depends"; fi
done
pass "stripped, no library search path; Depends: $depends"

# lintian: no errors; the one warning expected is that of every package made
# outside Debian's archive (its changelog closes no bug report of Debian's).
lintian_output=$(lintian --pedantic "$deb" 2>/dev/null || true)
echo "$lintian_output"
unexpected=$(grep -E '^[EW]: ' <<<"$lintian_output" | grep -v ' initial-upload-closes-no-bugs ' || true)
if [ -n "$unexpected" ]; then
    fail "lintian reports more than the expected warning"
else
    pass "lintian: no errors, no warning beyond initial-upload-closes-no-bugs"
fi

echo "== the archive: $(basename "$archive")"
name=orvane-$version-linux-x86_64
expected_archive=$(sort <<EOF
$name/CHANGELOG.md
$name/INSTALL
$name/LICENSE
$name/README.md
$name/bin/orvane
$name/lib/clap/Orvane.clap
$name/lib/lv2/Orvane.lv2/manifest.ttl
$name/lib/lv2/Orvane.lv2/orvane.ttl
$name/lib/lv2/Orvane.lv2/orvane_lv2.so
$name/lib/vst/Orvane.so
$name/share/bash-completion/completions/orvane
$name/share/man/man1/orvane.1
$(printf '%s\n' "${vst3_linux[@]}" | sed -n "s|^0644 usr/|$name/|p")
EOF
)
expected_archive=$(grep -v '^$' <<<"$expected_archive")
listed_archive=$(tar -tzf "$archive" | grep -v '/$' | sort)
if [ "$listed_archive" = "$expected_archive" ]; then
    pass "files as expected"
else
    fail "the archive's files differ from the expected list:"
    diff <(echo "$expected_archive") <(echo "$listed_archive") || true
fi
mkdir -p "$work/archive"
tar -xzf "$archive" -C "$work/archive"
for folder in '~/.lv2' '~/.vst' '~/.vst3' '~/.clap'; do
    if ! grep -qF "$folder" "$work/archive/$name/INSTALL"; then fail "INSTALL does not name $folder"; fi
done
if (cd "$work" && env -i PATH=/usr/bin:/bin "$work/archive/$name/bin/orvane" render --demo \
        "$work/archive-demo.wav" | grep -qF "Plug-in    $work/archive/$name/lib/vst/Orvane.so"); then
    pass "the unpacked orvane renders the demo through the archive's Orvane.so"
else
    fail "the unpacked orvane did not render the demo with the archive's plug-in"
fi

echo "== installing the Debian package"
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIPPED: installing the package needs root (it changes this machine)"
elif dpkg-query -W -f='${Status}' orvane 2>/dev/null | grep -q "install ok installed"; then
    echo "SKIPPED: orvane is installed on this machine already; remove it to run this part"
else
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log"; fail "apt-get install failed"; }
    installed=true
    # Everything below runs with an empty environment but for a standard
    # PATH and a fresh HOME: hosts must find the plug-ins without settings.
    home=$work/home
    mkdir -p "$home"
    clean() { env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME="$home" "$@"; }

    if (cd "$home" && clean orvane render --demo) >"$work/demo.txt" 2>&1 &&
            grep -qF "Plug-in    /usr/lib/vst/Orvane.so" "$work/demo.txt" &&
            [ -s "$home/orvane-demo.wav" ]; then
        pass "orvane render --demo from PATH, through /usr/lib/vst/Orvane.so"
    else
        cat "$work/demo.txt"
        fail "orvane render --demo from PATH"
    fi
    if [ "$(clean orvane --version)" != "orvane $version" ]; then fail "orvane --version"; fi

    if clean lv2ls | grep -qx 'urn:orvane:flanger' &&
            clean lv2info urn:orvane:flanger | grep -qF "file:///usr/lib/lv2/Orvane.lv2/orvane_lv2.so"; then
        pass "lv2ls lists urn:orvane:flanger, from /usr/lib/lv2"
    else
        fail "lilv does not find urn:orvane:flanger"
    fi

    scanner=/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan
    if clean cmake -DSCANNER="$scanner" -DPLUGIN=/usr/lib/clap/Orvane.clap -DWORK_DIR="$work" \
            -P tests/clap/qtractor_scan_test.cmake >"$work/scan.txt" 2>&1; then
        if grep -q SKIPPED "$work/scan.txt"; then
            fail "$(cat "$work/scan.txt")"
        else
            pass "$(tail -1 "$work/scan.txt")"
        fi
    else
        cat "$work/scan.txt"
        fail "Qtractor's scanner does not list /usr/lib/clap/Orvane.clap"
    fi

    if [ "$(clean man -w orvane)" = /usr/share/man/man1/orvane.1.gz ] &&
            clean man orvane 2>&1 | grep -q 'orvane - render audio files'; then
        pass "man -w orvane: /usr/share/man/man1/orvane.1.gz"
    else
        fail "man does not find the page"
    fi

    # bash-completion loads the completion by itself on the first Tab.
    offered=$(clean bash -c 'source /usr/share/bash-completion/bash_completion
        __load_completion orvane || exit 1
        COMP_WORDS=(orvane ""); COMP_CWORD=1; COMP_LINE="orvane "; COMP_POINT=7
        $(complete -p orvane | sed "s/.*-F \([^ ]*\) .*/\1/") orvane "" orvane
        echo "${COMPREPLY[*]}"' 2>/dev/null || true)
    if [ "$offered" = "render info check preset help" ]; then
        pass "Tab after orvane offers: $offered"
    else
        fail "completion offers '$offered'"
    fi
    bash tests/packaging/completion_test.sh /usr/bin/orvane \
        /usr/share/bash-completion/completions/orvane >/dev/null ||
        fail "the installed completion (tests/packaging/completion_test.sh)"

    # The tests' own hosts, pointed at the installed plug-ins.
    export ORVANE_TEST_VST2=/usr/lib/vst/Orvane.so ORVANE_TEST_CLAP=/usr/lib/clap/Orvane.clap
    export ORVANE_TEST_VST3=/usr/lib/vst3/Orvane.vst3/Contents/x86_64-linux/Orvane.so
    run_suites "installed plug-ins in /usr/lib" build/release/tests
    unset ORVANE_TEST_VST2 ORVANE_TEST_CLAP ORVANE_TEST_VST3

    files=$(dpkg -L orvane)
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -q orvane >"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log"; fail "apt-get remove failed"; }
    installed=false
    if dpkg-query -W -f='${Status}' orvane 2>/dev/null | grep -q installed; then
        fail "dpkg still knows orvane: $(dpkg-query -W -f='${Status}' orvane)"
    fi
    left=()
    while IFS= read -r path; do
        # A folder other packages share (/usr/lib/lv2) stays, and must.
        if [ "$path" != /. ] && [ -e "$path" ] && ! dpkg -S "$path" >/dev/null 2>&1; then
            left+=("$path")
        fi
    done <<<"$files"
    if [ ${#left[@]} -eq 0 ]; then
        pass "apt-get remove left nothing of its $(wc -l <<<"$files") paths"
    else
        fail "left after removal: ${left[*]}"
    fi
fi

echo "== the Windows installers under Wine"
export WINEPREFIX=$source_dir/build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
for arch in x64 x86; do
    msi=$source_dir/build/packages/orvane-$version-windows-$arch.msi
    build_dir=build/windows-$arch
    if [ "$arch" = x64 ]; then
        program_files="Program Files" bits=64 vst3_folder=x86_64-win
    else
        program_files="Program Files (x86)" bits=32 vst3_folder=x86-win
    fi
    common="$WINEPREFIX/drive_c/$program_files/Common Files"
    windows_common="C:\\$program_files\\Common Files"
    installed_files=("$common/VST2/Orvane.dll" "$common/CLAP/Orvane.clap"
                     "$WINEPREFIX/drive_c/$program_files/Orvane/LICENSE.txt")
    if [ -f vst3/CMakeLists.txt ]; then
        while IFS= read -r file; do
            installed_files+=("$common/VST3/$file")
        done < <(cd "$build_dir" && find Orvane.vst3 -type f)
    fi
    # Folders the installer makes, which its removal must take away again.
    made_folders=("$common/VST2" "$common/CLAP" "$WINEPREFIX/drive_c/$program_files/Orvane")
    if [ -f vst3/CMakeLists.txt ]; then made_folders+=("$common/VST3"); fi
    registered() {
        wineserver -w
        grep -q "\"DisplayName\"=\"Orvane (${bits}-bit)\"" "$WINEPREFIX/system.reg"
    }

    echo "-- $(basename "$msi")"
    if ! wine msiexec /i "$msi" /qn; then
        fail "$arch: msiexec /i /qn failed"
        continue
    fi
    missing=()
    for file in "${installed_files[@]}"; do
        if [ ! -f "$file" ]; then missing+=("$file"); fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        pass "$arch: installed ${#installed_files[@]} files: ${installed_files[*]#"$WINEPREFIX"/}"
    else
        fail "$arch: not installed: ${missing[*]}"
    fi
    if ! registered; then fail "$arch: no entry in the list of programs to remove"; fi

    # The Windows test programs, loading the installed plug-ins.
    export ORVANE_TEST_VST2="$windows_common\\VST2\\Orvane.dll"
    export ORVANE_TEST_CLAP="$windows_common\\CLAP\\Orvane.clap"
    export ORVANE_TEST_VST3="$windows_common\\VST3\\Orvane.vst3\\Contents\\$vst3_folder\\Orvane.vst3"
    run_suites "$arch: installed plug-ins in Common Files" "$build_dir/tests" wine
    unset ORVANE_TEST_VST2 ORVANE_TEST_CLAP ORVANE_TEST_VST3

    if ! wine msiexec /x "$msi" /qn; then fail "$arch: msiexec /x /qn failed"; fi
    left=()
    for path in "${installed_files[@]}" "${made_folders[@]}"; do
        if [ -e "$path" ]; then left+=("$path"); fi
    done
    if registered; then left+=("the entry in the list of programs"); fi
    if grep -qi orvane "$WINEPREFIX/system.reg"; then
        left+=("registry entries: $(grep -i orvane "$WINEPREFIX/system.reg" | head -3 | tr '\n' ' ')")
    fi
    if [ ${#left[@]} -eq 0 ]; then
        pass "$arch: msiexec /x /qn left nothing"
    else
        fail "$arch: left after removal: ${left[*]}"
    fi
done

# Another VST 2 folder, chosen on the command line; removal finds it again.
msi=$source_dir/build/packages/orvane-$version-windows-x64.msi
chosen="$WINEPREFIX/drive_c/VST Plug-ins"
if wine msiexec /i "$msi" /qn 'VST2DIR=C:\VST Plug-ins' && [ -f "$chosen/Orvane.dll" ] &&
        [ ! -e "$WINEPREFIX/drive_c/Program Files/Common Files/VST2/Orvane.dll" ]; then
    pass "VST2DIR chooses the VST 2 folder"
else
    fail "VST2DIR=C:\\VST Plug-ins did not put Orvane.dll there"
fi
if ! wine msiexec /x "$msi" /qn; then fail "msiexec /x after VST2DIR"; fi
if [ -e "$chosen" ]; then
    fail "the chosen VST 2 folder is left after removal"
else
    pass "removal takes Orvane.dll and the folder out of the chosen VST 2 folder"
fi
rm -rf "$chosen"

if [ "$failures" -gt 0 ]; then
    echo "== packages: $failures failures"
    exit 1
fi
echo "== packages: all passed"
