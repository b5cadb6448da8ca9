#!/usr/bin/env bash
# The default build as users install it: `cmake --install --strip` into a
# prefix, and the packages cpack makes; each installed program runs a whole
# session, hardened as Debian checks it, with the operator's documentation
# beside it; the tar.gz's files belong to root. The manual page is linted
# and the .deb checked with lintian; the packages made again from another
# folder a minute later by another user are the same bytes.
#   CMAKE_BUILD_PARALLEL_LEVEL  jobs for the builds (default: every core)
#   CONTEST_REQUIRE_ALL=1       a check skipped for a missing tool fails the run
set -eu
cd "$(dirname "$0")/.."
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null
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

# hardened PROGRAM: built as Debian builds, as hardening-check reads it,
# with no .comment section.
hardened() {
    local cfi=()
    if ! command -v hardening-check >/dev/null; then
        missing hardening-check "hardening-check of $1"
        return
    fi
    # Debian 12's own start files (Scrt1.o, crti.o, crtn.o) have no IBT and
    # SHSTK marks, so the linker cannot mark any program of it as protected;
    # there the program's own code must have the compiler's part (endbr64).
    if ! readelf -n "$(${CXX:-c++} -print-file-name=Scrt1.o)" | grep -q 'x86 feature: IBT, SHSTK'; then
        cfi=(--nocfprotection)
        objdump -d "$1" | grep -q endbr64 || { echo "$1: no -fcf-protection in its code"; return 1; }
    fi
    hardening-check "${cfi[@]}" "$1"
    if readelf -S "$1" | grep -q '\.comment'; then
        echo "$1 keeps a .comment section"; return 1
    fi
}

# installed ROOT DOCDIR LICENCE FOLDER: the program under ROOT/bin, stripped
# and hardened, talks the dialogue; its manual page is under ROOT/share/man,
# naming the documentation's folder as FOLDER (the line or lines after "The
# documentation in"); the operator's pages, with working links, and the
# licence file LICENCE are under DOCDIR.
installed() {
    local root=$1 doc=$2 licence=$3 folder=$4
    test -x "$root/bin/contest" || { echo "no program at $root/bin/contest"; return 1; }
    if readelf -S "$root/bin/contest" | grep -q '\.symtab'; then
        echo "$root/bin/contest is not stripped"; return 1
    fi
    hardened "$root/bin/contest"
    zcat "$root/share/man/man1/contest.1.gz" |
        cmp - <(sed "s|^\.IR /usr/local/share/doc/contest/ :\$|$folder|" docs/contest.1) ||
        { echo "no manual page, or another, or not naming $folder, under $root/share/man/man1"; return 1; }
    python3 tests/installed_docs.py "$doc"
    test -s "$doc/$licence" || { echo "no $licence in $doc"; return 1; }
    pytest-3 "tests/dialogue/test_rows.py::test_row[standard session]" -p no:cacheprovider -q \
        --program="$root/bin/contest" --encoding=UTF-8
}

cmake --install build --prefix "$work/prefix" --strip >/dev/null
installed "$work/prefix" "$work/prefix/share/doc/contest" LICENSE ".IR $work/prefix/share/doc/contest/ :"
cmp "$work/prefix/share/doc/contest/LICENSE" LICENSE
test ! -e "$work/prefix/share/doc/contest/copyright" || { echo "Debian's copyright file outside the .deb"; exit 1; }

packed_at=$(date +%s)
cpack --preset default -B "$work/packages" >/dev/null
tarball=$(ls "$work"/packages/contest-*-linux-*.tar.gz)
mkdir "$work/tar"
tar -xzf "$tarball" -C "$work/tar"
top="$work/tar/$(basename "$tarball" .tar.gz)"
installed "$top" "$top/share/doc/contest" LICENSE '.I share/doc/contest/\nin the folder the package was unpacked into:'
# Its files belong to root, not to whoever packed it, and stand in the
# order of their names.
others=$(tar --numeric-owner -tvzf "$tarball" | awk '$2 != "0/0"')
[ -z "$others" ] || { echo "tar.gz files not owned by uid 0 and gid 0:"; echo "$others"; exit 1; }
others=$(tar -tvzf "$tarball" | awk '$2 != "root/root" && $2 != "0/0"')
[ -z "$others" ] || { echo "tar.gz files owned by names other than root:"; echo "$others"; exit 1; }
tar -tzf "$tarball" | LC_ALL=C sort -c || { echo "the tar.gz's files are not in the order of their names"; exit 1; }
echo "tar.gz: $(basename "$tarball")"

if command -v dpkg-deb >/dev/null; then
    deb=$(ls "$work"/packages/contest_*.deb)
    dpkg-deb -x "$deb" "$work/deb"
    doc="$work/deb/usr/share/doc/contest"
    installed "$work/deb/usr" "$doc" copyright ".IR /usr/share/doc/contest/ :"
    grep -q '^Upstream-Contact: The contest authors$' "$doc/copyright" ||
        { echo "Upstream-Contact is not the project's"; exit 1; }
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
        # Any tag at all fails, down to the pedantic and informational ones;
        # the overrides say why each one left is none.
        out=$(lintian --pedantic -I --fail-on error,warning,info,pedantic "$deb" 2>/dev/null) ||
            { echo "$out"; exit 1; }
        [ -z "$out" ] || { echo "$out"; exit 1; }
        echo "lintian --pedantic -I: nothing"
    else
        missing lintian "lintian on the .deb"
    fi
    echo "deb: $(basename "$deb")"
fi

# The same packages from a copy of the sources in another folder, a minute
# later, built and packed by another user (nobody, where this runs as root):
# nothing of the build's time, place or user is in them.
. tests/tools/another_packer.sh
mkdir -p "$work/again"
copy_sources "$work/again"
chmod 711 "$work"  # for the other user to reach the copy
another_packer "$work/again" || exit 1
wait=$((packed_at + 60 - $(date +%s)))
[ "$wait" -le 0 ] || sleep "$wait"
(
    cd "$work/again/contest-copy"
    "${packer[@]}" cmake --preset default -DCONTEST_TESTS=OFF >/dev/null
    "${packer[@]}" cmake --build --preset default >/dev/null
    "${packer[@]}" cpack --preset default >/dev/null 2>&1
)
for package in "$work"/packages/*.tar.gz "$work"/packages/*.deb; do
    again="$work/again/contest-copy/build/$(basename "$package")"
    cmp "$package" "$again" || {
        echo "$(basename "$package") differs when built again elsewhere:"
        diff <(tar --numeric-owner -tvzf "$package" 2>/dev/null || dpkg-deb -c "$package") \
             <(tar --numeric-owner -tvzf "$again" 2>/dev/null || dpkg-deb -c "$again") | head -20
        exit 1
    }
done
echo "packages built again elsewhere a minute later${packer:+ by another user}: the same bytes"
