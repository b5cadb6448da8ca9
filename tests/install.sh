#!/usr/bin/env bash
# The default build as users install it: `cmake --install --strip` into a
# prefix, and the packages cpack makes; each installed program runs a whole
# session. The manual page is linted and the .deb checked with lintian.
#   CONTEST_REQUIRE_ALL=1  a check skipped for a missing tool fails the run
set -eu
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

missing() {  # missing TOOL WHAT: a check left out for want of TOOL
    echo "SKIPPED $2: $1 is missing"
    [ "${CONTEST_REQUIRE_ALL:-0}" != 1 ]
}

# The manual page, as man would render it: no error and no warning.
if command -v mandoc >/dev/null; then
    mandoc -T lint -W warning docs/contest.1
elif command -v groff >/dev/null; then
    out=$(groff -ww -z -man docs/contest.1 2>&1)
    [ -z "$out" ] || { echo "$out"; exit 1; }
else
    missing mandoc "the manual page's lint"
fi
echo "manual page: no lint"

# installed ROOT DOCDIR LICENCE: the program under ROOT/bin, stripped, talks
# the dialogue; its manual page is under ROOT/share/man, the documentation and
# the licence file LICENCE under DOCDIR.
installed() {
    local root=$1 doc=$2 licence=$3 f
    test -x "$root/bin/contest" || { echo "no program at $root/bin/contest"; return 1; }
    if readelf -S "$root/bin/contest" | grep -q '\.symtab'; then
        echo "$root/bin/contest is not stripped"; return 1
    fi
    zcat "$root/share/man/man1/contest.1.gz" | cmp - docs/contest.1 ||
        { echo "no manual page, or another, under $root/share/man/man1"; return 1; }
    for f in README.md docs/*.md; do
        zcat "$doc/$f.gz" | cmp - "$f" || { echo "$doc/$f.gz is not $f compressed"; return 1; }
    done
    test -s "$doc/$licence" || { echo "no $licence in $doc"; return 1; }
    pytest-3 "tests/dialogue/test_rows.py::test_row[standard session]" -p no:cacheprovider -q \
        --program="$root/bin/contest" --encoding=UTF-8
}

cmake --install build --prefix "$work/prefix" --strip >/dev/null
installed "$work/prefix" "$work/prefix/share/doc/contest" LICENSE
cmp "$work/prefix/share/doc/contest/LICENSE" LICENSE
test ! -e "$work/prefix/share/doc/contest/copyright" || { echo "Debian's copyright file outside the .deb"; exit 1; }

cpack --preset default -B "$work/packages" >/dev/null
tarball=$(ls "$work"/packages/contest-*-linux-*.tar.gz)
mkdir "$work/tar"
tar -xzf "$tarball" -C "$work/tar"
top="$work/tar/$(basename "$tarball" .tar.gz)"
installed "$top" "$top/share/doc/contest" LICENSE
echo "tar.gz: $(basename "$tarball")"

if command -v dpkg-deb >/dev/null; then
    deb=$(ls "$work"/packages/contest_*.deb)
    dpkg-deb -x "$deb" "$work/deb"
    doc="$work/deb/usr/share/doc/contest"
    installed "$work/deb/usr" "$doc" copyright
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$doc/copyright"
    grep -q '^License: Expat$' "$doc/copyright"
    zcat "$doc/changelog.Debian.gz" | head -1 | grep -q "^contest ($(dpkg-deb -f "$deb" Version)) "
    test ! -e "$doc/LICENSE" || { echo "LICENSE in the .deb beside its copyright file"; exit 1; }
    test -s "$work/deb/usr/share/lintian/overrides/contest"
    dpkg-deb -f "$deb" Package Version Maintainer Depends
    depends=$(dpkg-deb -f "$deb" Depends)
    case "$depends" in
    libc6*) [ "${depends#*,}" = "$depends" ] || { echo "depends on more than the C library: $depends"; exit 1; } ;;
    *) echo "depends on more than the C library: $depends"; exit 1 ;;
    esac
    [ "$(dpkg-deb -f "$deb" Package)" = contest ]
    # A synopsis and a long description after it.
    [ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 2 ] || { echo "no long description"; exit 1; }
    if command -v lintian >/dev/null; then
        # Errors and warnings fail; the overrides say why each one left is none.
        lintian --info --fail-on error,warning "$deb" 2>/dev/null
        echo "lintian: no error or warning"
    else
        missing lintian "lintian on the .deb"
    fi
    echo "deb: $(basename "$deb")"
fi
