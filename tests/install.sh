#!/usr/bin/env bash
# The default build as users install it: `cmake --install` into a prefix,
# and the packages cpack makes; each installed program runs a whole session.
set -eu
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# installed ROOT: the program under ROOT/bin talks the dialogue, its README
# is under ROOT/share/doc/contest.
installed() {
    test -f "$1/share/doc/contest/README.md" || { echo "no README under $1/share/doc/contest"; return 1; }
    test -x "$1/bin/contest" || { echo "no program at $1/bin/contest"; return 1; }
    python3 tests/dialogue "$1/bin/contest" UTF-8 --only "standard session" --no-cut --no-heavy
}

cmake --install build --prefix "$work/prefix" >/dev/null
installed "$work/prefix"

cpack --preset default -B "$work/packages" >/dev/null
tarball=$(ls "$work"/packages/contest-*-linux-*.tar.gz)
mkdir "$work/tar"
tar -xzf "$tarball" -C "$work/tar"
installed "$work/tar/$(basename "$tarball" .tar.gz)"
echo "tar.gz: $(basename "$tarball")"

if command -v dpkg-deb >/dev/null; then
    deb=$(ls "$work"/packages/contest_*.deb)
    dpkg-deb -x "$deb" "$work/deb"
    installed "$work/deb/usr"
    fields=$(dpkg-deb -f "$deb" Package Version Description Depends)
    echo "$fields"
    depends=$(dpkg-deb -f "$deb" Depends)
    case "$depends" in
    libc6*) [ "${depends#*,}" = "$depends" ] || { echo "depends on more than the C library: $depends"; exit 1; } ;;
    *) echo "depends on more than the C library: $depends"; exit 1 ;;
    esac
    [ -n "$(dpkg-deb -f "$deb" Description)" ] && [ "$(dpkg-deb -f "$deb" Package)" = contest ]
    echo "deb: $(basename "$deb")"
fi
