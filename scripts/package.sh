#!/usr/bin/env bash
# Builds what a user installs, into build/packages/:
#
#   orvane_VERSION-1_amd64.deb              the Debian package
#   orvane-VERSION-linux-x86_64.tar.gz      the archive for other distributions
#   orvane-VERSION-windows-x64.msi, -x86    the Windows installers
#
#   scripts/package.sh [deb] [archive] [msi]    (all three by default)
#
# VERSION is the one in CMakeLists.txt. Everything is made from the release
# and Windows builds (build/release, build/windows-x64, build/windows-x86),
# configured and brought up to date here; after scripts/test.sh that costs
# nothing. Needs dpkg-dev (dpkg-shlibdeps) for the package and wixl for the
# installers: scripts/install-deps.sh --all installs both.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
out=$source_dir/build/packages

what=("$@")
if [ ${#what[@]} -eq 0 ]; then what=(deb archive msi); fi
for item in "${what[@]}"; do
    case $item in
        deb | archive | msi) ;;
        *) echo "usage: $0 [deb] [archive] [msi]" >&2; exit 2 ;;
    esac
done
wants() { [[ " ${what[*]} " == *" $1 "* ]]; }

# Brings a preset's build up to date; configures it first when needed.
build() {
    if [ ! -f "build/$1/CMakeCache.txt" ]; then cmake --preset "$1" >/dev/null; fi
    cmake --build --preset "$1" >/dev/null
}

build release
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
if [ -z "$version" ]; then
    echo "$0: no project version in build/release/CMakeCache.txt" >&2
    exit 1
fi
# Dates from the last commit, so that the same sources give the same files.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# install_tree PREFIX DESTINATION: the release build installed under PREFIX
# into DESTINATION, with the binaries stripped as Debian's helpers strip
# them, the plug-ins at mode 0644 (hosts read them, nobody runs them), and
# no path of the build tree left in them.
install_tree() {
    DESTDIR=$2 cmake --install build/release --prefix "$1" >/dev/null
    local file
    while IFS= read -r -d '' file; do
        if ! head -c 4 "$file" | grep -q $'^\x7fELF'; then continue; fi
        if readelf -d "$file" | grep -qE '\((RPATH|RUNPATH)\)'; then
            echo "$0: $file keeps a library search path of the build" >&2
            exit 1
        fi
        case $file in
            */bin/*)
                strip --remove-section=.comment --remove-section=.note "$file"
                chmod 0755 "$file"
                ;;
            *)
                strip --remove-section=.comment --remove-section=.note --strip-unneeded "$file"
                chmod 0644 "$file"
                ;;
        esac
    done < <(find "$2" -type f -print0)
}

make_deb() {
    local stage=$work/deb debian_version=$version-1
    local doc=$stage/usr/share/doc/orvane
    local changelog_version
    changelog_version=$(sed -n '1s/^orvane (\([^)]*\)).*/\1/p' packaging/debian/changelog)
    if [ "$changelog_version" != "$debian_version" ]; then
        echo "$0: packaging/debian/changelog begins with $changelog_version, not" \
             "$debian_version: add an entry for this version" >&2
        exit 1
    fi
    install_tree /usr "$stage"
    gzip -9n "$stage/usr/share/man/man1/orvane.1"
    install -d -m 0755 "$doc"
    install -m 0644 packaging/debian/copyright "$doc/copyright"
    gzip -9nc CHANGELOG.md >"$doc/changelog.gz"
    gzip -9nc packaging/debian/changelog >"$doc/changelog.Debian.gz"
    chmod 0644 "$doc"/*.gz
    find "$stage" -type d -exec chmod 0755 {} +

    # The dependencies from the libraries the binaries need, as Debian's
    # own packages compute them (dpkg-shlibdeps reads them from the
    # installed packages' symbol files; it wants a debian/control to run).
    local binaries=() file
    while IFS= read -r -d '' file; do
        if head -c 4 "$file" | grep -q $'^\x7fELF'; then binaries+=("$file"); fi
    done < <(find "$stage" -type f -print0)
    mkdir -p "$work/shlibdeps/debian"
    printf 'Source: orvane\n\nPackage: orvane\nArchitecture: amd64\n' \
        >"$work/shlibdeps/debian/control"
    local depends
    depends=$(cd "$work/shlibdeps" && dpkg-shlibdeps -O "${binaries[@]}" 2>/dev/null |
        sed -n 's/^shlibs:Depends=//p')
    if [ -z "$depends" ]; then
        echo "$0: dpkg-shlibdeps found no dependencies" >&2
        exit 1
    fi

    install -d -m 0755 "$stage/DEBIAN"
    (cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
    local size
    size=$(du -k -s --exclude=DEBIAN "$stage" | cut -f1)
    sed -e "s/@VERSION@/$debian_version/" -e "s/@INSTALLED_SIZE@/$size/" \
        -e "s/@DEPENDS@/$depends/" packaging/debian/control.in >"$stage/DEBIAN/control"
    chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
    find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    local deb=$out/orvane_${debian_version}_amd64.deb
    dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
    echo "$deb"
}

make_archive() {
    local name=orvane-$version-linux-x86_64
    local stage=$work/archive/$name
    install_tree / "$stage"
    install -m 0644 LICENSE CHANGELOG.md README.md "$stage/"
    sed "s/@VERSION@/$version/g" packaging/INSTALL >"$stage/INSTALL"
    chmod 0644 "$stage/INSTALL"
    find "$stage" -type d -exec chmod 0755 {} +
    local archive=$out/$name.tar.gz
    tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
        -C "$work/archive" -cf - "$name" | gzip -9n >"$archive"
    echo "$archive"
}

# make_msi ARCH: the installer of the Windows build for ARCH (x64 or x86).
make_msi() {
    local arch=$1 preset=windows-$1
    build "$preset"
    local vst3=0 sources=(packaging/windows/orvane.wxs) win64=no
    if [ "$arch" = x64 ]; then win64=yes; fi
    # The VST 3 bundle, which the build makes where the sources have vst3/:
    # its files and folders under Common Files\VST3 (wixl takes sources
    # relative to this folder).
    if [ -f vst3/CMakeLists.txt ]; then
        vst3=1
        python3 packaging/windows/bundle_components.py "build/$preset" Orvane.vst3 VST3DIR \
            Vst3Bundle "$arch" >"$work/vst3-$arch.wxs"
        sources+=("$work/vst3-$arch.wxs")
    fi
    local msi=$out/orvane-$version-windows-$arch.msi
    wixl -a "$arch" -D Arch="$arch" -D Win64=$win64 -D Version="$version" -D Build="build/$preset" \
         -D Source=. -D Vst3=$vst3 -D BundleSource="build/$preset" \
         -o "$msi" "${sources[@]}" 2> >(grep -v 'GLib-GIO-CRITICAL\|^$' >&2)
    echo "$msi"
}

if wants deb; then make_deb; fi
if wants archive; then make_archive; fi
if wants msi; then
    make_msi x64
    make_msi x86
fi
