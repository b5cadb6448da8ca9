#!/usr/bin/env bash
# The default build as users install it: `cmake --install --strip` into a
# prefix, and the tar.gz cpack makes; each installed program runs a whole
# session, hardened as Debian checks it, with the operator's documentation
# beside it; the tar.gz's files belong to root, and the README names the
# oldest glibc it runs with. The manual page is linted; the tar.gz made
# again from the source tarball unpacked, and the source tarball from
# another folder, a minute later by another user with another umask, are
# the same bytes. The Debian source package, the source tarball its orig
# tarball, and the .deb are built by dpkg-buildpackage in fresh clones, and
# the .deb again from the unpacked source package; the presets are built
# with a packager's flags.
#   CMAKE_BUILD_PARALLEL_LEVEL  jobs for the builds (default: every core)
#   PACKAGE_GAP_SECONDS=N       the tar.gz is made again at least N seconds
#                               after the first (default 60)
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
        cmp - <(FOLDER=$folder awk '$0 == ".IR /usr/local/share/doc/contest/ :" { $0 = ENVIRON["FOLDER"] } 1' docs/contest.1) ||
        { echo "no manual page, or another, or not naming $folder, under $root/share/man/man1"; return 1; }
    pytest-3 tests/dialogue/test_installed_docs.py -p no:cacheprovider -q -m installed_docs \
        --program="$root/bin/contest" --encoding=UTF-8 --docdir="$doc"
    test -s "$doc/$licence" || { echo "no $licence in $doc"; return 1; }
    pytest-3 "tests/dialogue/test_rows.py::test_row[standard session]" -p no:cacheprovider -q \
        --program="$root/bin/contest" --encoding=UTF-8
}

# A folder as the manual page names it in a macro's argument: a hyphen
# escaped, and quoted where it holds a space.
roff_word() {
    local word=${1//\\/\\e}
    word=${word//-/\\-}
    case $word in *" "*) word="\"$word\"" ;; esac
    printf '%s' "$word"
}
cmake --install build --prefix "$work/prefix" --strip >/dev/null
installed "$work/prefix" "$work/prefix/share/doc/contest" LICENSE ".IR $(roff_word "$work/prefix/share/doc/contest/") :"
cmp "$work/prefix/share/doc/contest/LICENSE" LICENSE
# Under a prefix with a space and a hyphen, as a home folder may have them,
# the manual page shows the documentation's folder as it is, in one piece.
if command -v mandoc >/dev/null; then
    odd="$work/a b-c"
    cmake --install build --prefix "$odd" >/dev/null
    zcat "$odd/share/man/man1/contest.1.gz" | mandoc -T utf8 -O width=300 | sed 's/.\x08//g' |
        grep -qF "The documentation in $odd/share/doc/contest/: the README" ||
        { echo "the manual page installed under \"$odd\" does not show its documentation's folder as it is"; exit 1; }
else
    missing mandoc "the manual page under a prefix with a space"
fi
test ! -e "$work/prefix/share/doc/contest/copyright" || { echo "Debian's copyright file outside the .deb"; exit 1; }

packed_at=$(date +%s)
umask 022
cpack --preset default -B "$work/packages" >/dev/null
tarball=$(ls "$work"/packages/contest-*-linux-*.tar.gz)
mkdir "$work/tar"
tar -xzf "$tarball" -C "$work/tar"
top="$work/tar/$(basename "$tarball" .tar.gz)"
installed "$top" "$top/share/doc/contest" LICENSE $'.I share/doc/contest/\nin the folder the package was unpacked into:'
# Its files belong to root, not to whoever packed it, and stand in the
# order of their names.
others=$(tar --numeric-owner -tvzf "$tarball" | awk '$2 != "0/0"')
[ -z "$others" ] || { echo "tar.gz files not owned by uid 0 and gid 0:"; echo "$others"; exit 1; }
others=$(tar -tvzf "$tarball" | awk '$2 != "root/root" && $2 != "0/0"')
[ -z "$others" ] || { echo "tar.gz files owned by names other than root:"; echo "$others"; exit 1; }
tar -tzf "$tarball" | LC_ALL=C sort -c || { echo "the tar.gz's files are not in the order of their names"; exit 1; }
[ "$(tar -tzf "$tarball" | head -1)" = "$(basename "$tarball" .tar.gz)/" ] ||
    { echo "the tar.gz has no entry for its top folder first"; exit 1; }
echo "tar.gz: $(basename "$tarball")"
# The oldest C library it runs with, as the README states it: the newest
# symbol version the program asks of glibc.
floor=$(objdump -T "$top/bin/contest" | grep -o 'GLIBC_[0-9.]*' | sort -uV | tail -1)
[ -n "$floor" ] || { echo "no glibc symbol versions in the tar.gz's program"; exit 1; }
grep -q "glibc ${floor#GLIBC_} or later" README.md ||
    { echo "the README does not say the tar.gz needs glibc ${floor#GLIBC_} or later (objdump -T: $floor)"; exit 1; }
echo "tar.gz: glibc ${floor#GLIBC_} or later, as the README says"

# The project's source tarball: the checkout's files under contest-VERSION/,
# without debian/, every entry root's, in the order of their names; it is
# the Debian source package's orig tarball below, and is made again with
# the tar.gz.
version=$(sed -n 's/^project(contest VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
cmake -DOUTPUT="$work/contest-$version.tar.gz" -P cmake/source-tarball.cmake >/dev/null
sources="$work/contest-$version.tar.gz"
others=$(tar --numeric-owner -tvzf "$sources" | awk '$2 != "0/0"')
[ -z "$others" ] || { echo "source tarball files not owned by uid 0 and gid 0:"; echo "$others"; exit 1; }
tar -tzf "$sources" | LC_ALL=C sort -c || { echo "the source tarball's files are not in the order of their names"; exit 1; }
[ "$(tar -tzf "$sources" | head -1)" = "contest-$version/" ] || { echo "the source tarball has no entry for its top folder first"; exit 1; }
! tar -tzf "$sources" | grep -q "^contest-$version/debian/" || { echo "debian/ in the source tarball"; exit 1; }
cmp <(tar -tzf "$sources" | sed -n "s|^contest-$version/||p" | grep -v '/$' | grep .) \
    <(git ls-files -c -o --exclude-standard | grep -v '^debian/' | while IFS= read -r f; do [ ! -e "$f" ] || echo "$f"; done | LC_ALL=C sort) ||
    { echo "the source tarball's files are not the checkout's"; exit 1; }
echo "source tarball: $(basename "$sources")"

# The copies of the sources for the builds below: the tar.gz again and the
# first .deb by another user (nobody, where this runs as root), the second
# .deb by this one.
. tests/tools/another_packer.sh
mkdir -p "$work/again/deb" "$work/deb"
copy_sources "$work/again"
copy_sources "$work/again/deb"
copy_sources "$work/deb"
cp "$sources" "$work/again/deb/contest_$version.orig.tar.gz"
cp "$sources" "$work/deb/contest_$version.orig.tar.gz"
chmod 711 "$work"  # for the other user to reach the copy
another_packer "$work/again" || exit 1

failures() {  # what a failed pytest case in a build's log says, where one failed
    sed -n '/= FAILURES =/,/short test summary/p' "$1" | head -80
}

# The .deb as a distribution builds it, from debian/: dpkg-buildpackage,
# source and binary, in a fresh clone beside the source tarball as its orig
# tarball, first by another user (so that the dialogue suite's rows that
# need root skip themselves, each said) with its tests and the umask 022,
# then by this one under DEB_BUILD_OPTIONS=nocheck with the umask 002: the
# same bytes; and from the source package that dpkg-source -x unpacks, the
# same bytes again. It installs with dpkg (into a root folder of its own),
# runs the autopkgtest's session, is hardened and linted with its source
# package, and is removed again.
debian_package() {
    local jobs="parallel=$CMAKE_BUILD_PARALLEL_LEVEL" log="$work/deb-first.log"
    (umask 022 && cd "$work/again/deb/contest-copy" &&
        "${packer[@]}" env DEB_BUILD_OPTIONS="$jobs" dpkg-buildpackage -us -uc) >"$log" 2>&1 ||
        { failures "$log"; tail -40 "$log"; echo "dpkg-buildpackage failed"; return 1; }
    grep -q '^100% tests passed' "$log" && grep -q 'Test *#[0-9]*: dialogue .* Passed' "$log" ||
        { echo "dpkg-buildpackage ran no unit and dialogue tests"; return 1; }
    # What its test step skipped, each with its reason (ctest --verbose
    # shows every test's output there).
    python3 tests/tools/skips.py "$log" | sed "s/^/SKIPPED in the .deb's tests${packer:+ as another user}: /"
    # The second in sources that hold what their own commands leave there,
    # the source tarball in its default place (cmake -P
    # cmake/source-tarball.cmake) and a date.txt, which are no change to them.
    log="$work/deb-second.log"
    (umask 002 && cd "$work/deb/contest-copy" && cmake -P cmake/source-tarball.cmake && echo "7 Tom" >date.txt &&
        DEB_BUILD_OPTIONS="nocheck $jobs" dpkg-buildpackage -us -uc) >"$log" 2>&1 ||
        { tail -40 "$log"; echo "dpkg-buildpackage under nocheck failed"; return 1; }
    ! grep -q 'Test *#' "$log" || { echo "DEB_BUILD_OPTIONS=nocheck ran the tests"; return 1; }
    local deb first=("$work"/again/deb/*.deb)
    for deb in "${first[@]}"; do
        cmp "$deb" "$work/deb/$(basename "$deb")" ||
            { echo "$(basename "$deb") differs when built again by another user with the umask 002"; return 1; }
    done
    echo "debs built ${packer:+by two users, }with the umasks 022 and 002: the same bytes"
    local dsc=("$work"/again/deb/*.dsc)
    log="$work/deb-unpacked.log"
    (dpkg-source -x "${dsc[0]}" "$work/unpacked" && cd "$work/unpacked" &&
        DEB_BUILD_OPTIONS="nocheck $jobs" dpkg-buildpackage -us -uc -b) >"$log" 2>&1 ||
        { tail -40 "$log"; echo "dpkg-buildpackage of the source package dpkg-source -x unpacked failed"; return 1; }
    for deb in "${first[@]}"; do
        cmp "$deb" "$work/$(basename "$deb")" ||
            { echo "$(basename "$deb") differs when built from the source package dpkg-source -x unpacked"; return 1; }
    done
    echo "debs built from the source package dpkg-source -x unpacked: the same bytes"
    deb=$(ls "$work"/again/deb/contest_*.deb)

    local root="$work/root" doc="$work/root/usr/share/doc/contest" by_dpkg=
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    touch "$root/var/lib/dpkg/status"
    # dpkg installs and removes as root alone, even into a folder of ours:
    # elsewhere the .deb's files are unpacked as they are.
    if [ "$(id -u)" = 0 ]; then
        by_dpkg=yes
        # The C library it depends on is the machine's, not the folder's.
        dpkg --root="$root" --log="$work/dpkg.log" --force-depends --force-script-chrootless -i "$deb" >/dev/null 2>&1 ||
            { echo "dpkg -i $deb failed"; return 1; }
    else
        echo "SKIPPED dpkg -i and dpkg -r of the .deb: they take root; its files unpacked with dpkg-deb -x"
        [ "${CONTEST_REQUIRE_ALL:-0}" != 1 ] || return 1
        dpkg-deb -x "$deb" "$root"
    fi
    installed "$root/usr" "$doc" copyright ".IR /usr/share/doc/contest/ :"
    PATH="$root/usr/bin:$PATH" sh -c "$(sed -n 's/^Test-Command: //p' debian/tests/control)" ||
        { echo "the autopkgtest's session failed with the installed program"; return 1; }
    cmp <(sed -n '/^Permission is hereby granted/,$p' LICENSE) \
        <(sed -n '/^ Permission is hereby granted/,$p' "$doc/copyright" | sed 's/^ //; s/^\.$//') ||
        { echo "debian/copyright's licence is not LICENSE's"; return 1; }
    test ! -e "$doc/LICENSE" || { echo "LICENSE in the .deb beside its copyright file"; return 1; }
    depends=$(dpkg-deb -f "$deb" Depends)
    case "$depends" in
    libc6*) [ "${depends#*,}" = "$depends" ] || { echo "depends on more than the C library: $depends"; return 1; } ;;
    *) echo "depends on more than the C library: $depends"; return 1 ;;
    esac
    if [ -n "$by_dpkg" ]; then
        dpkg --root="$root" --log="$work/dpkg.log" -r contest >/dev/null
        left=$(find "$root" -path "$root/var" -prune -o -type f -print)
        [ -z "$left" ] || { echo "files left after dpkg -r:"; echo "$left"; return 1; }
    fi
    if command -v lintian >/dev/null; then
        # Any tag at all fails, down to the pedantic and informational
        # ones, and nothing is overridden.
        # lintian leaves files of its own (mldbm-elf-*) in its TMPDIR: it
        # is given a folder of ours, so that none stays in the caller's.
        local changes=("$work"/again/deb/*.changes) marker="$work/before-lintian"
        mkdir "$work/lintian" && touch "$marker"
        out=$(TMPDIR="$work/lintian" lintian --pedantic -I -E --fail-on error,warning,info,pedantic "${changes[0]}" 2>/dev/null) ||
            { echo "$out"; return 1; }
        [ -z "$out" ] || { echo "$out"; return 1; }
        left=$(find "${TMPDIR:-/tmp}/" -maxdepth 1 -name 'mldbm-*' -user "$(id -u)" -newer "$marker")
        [ -z "$left" ] || { echo "lintian left files in ${TMPDIR:-/tmp}:"; echo "$left"; return 1; }
        echo "lintian --pedantic -I -E on the source and binary packages: nothing"
    else
        missing lintian "lintian on the .deb"
    fi
    echo "deb: $(basename "$deb")"
}
if command -v dpkg-buildpackage >/dev/null && command -v dh >/dev/null; then
    debian_package
else
    missing "dpkg-buildpackage or debhelper" "the Debian package"
fi

# The program as a packager builds it with the presets, with the flags of
# `dpkg-buildflags --export` in the environment: their preprocessor's
# (fortify) reach the compiler, and their optimisation level is the only
# one, with no optimisation at link time beside it, -O0 as well under
# DEB_BUILD_OPTIONS=noopt (which has no fortify).
packager_flags() {  # packager_flags DEB_BUILD_OPTIONS LEVEL FLAG...
    local folder="$work/flags$1" commands
    (eval "$(DEB_BUILD_OPTIONS=$1 dpkg-buildflags --export=sh)" &&
        cmake --preset default -B "$folder" -DCONTEST_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null)
    commands=$(grep '"command"' "$folder/compile_commands.json")
    for flag in "${@:2}"; do
        echo "$commands" | grep -q -- " $flag " || { echo "no $flag in the packager's build: $commands" | head -3; return 1; }
    done
    [ "$(echo "$commands" | grep -o -- ' -O[^ ]*' | sort -u)" = " $2" ] ||
        { echo "optimisation beside the packager's $2:"; echo "$commands" | grep -o -- ' -O[^ ]*' | sort -u; return 1; }
    ! echo "$commands" | grep -q -- ' -flto' ||
        { echo "optimisation at link time beside the packager's $2:"; echo "$commands" | grep -o -- ' -flto[^ ]*' | sort -u; return 1; }
}
if command -v dpkg-buildflags >/dev/null; then
    packager_flags "" -O2 -D_FORTIFY_SOURCE=2
    packager_flags noopt -O0
    cmake --build "$work/flags" --target contest >/dev/null
    hardening-check "$work/flags/contest" | grep -q 'Fortify Source functions: yes' ||
        { hardening-check "$work/flags/contest"; echo "no fortify in the packager's build"; exit 1; }
    echo "a packager's dpkg-buildflags: fortify, and their optimisation alone"
else
    missing dpkg-buildflags "the packager's flags"
fi

# The tar.gz and the source tarball made again a minute later
# (PACKAGE_GAP_SECONDS; the .deb builds above take most of it), by another
# user (nobody, where this runs as root) with the umask 077 where the first
# had 022 (so that the folders cpack makes are its own alone), in other
# folders: the tar.gz from the release's source tarball unpacked, with no
# history and no debian/, as one who downloads the release builds it; the
# source tarball from a copy of the checkout. Nothing of the build's time,
# place, user or umask is in them.
wait=$((packed_at + ${PACKAGE_GAP_SECONDS:-60} - $(date +%s)))
[ "$wait" -le 0 ] || sleep "$wait"
umask 077
release="$work/again/release/contest-$version"
("${packer[@]}" mkdir "$work/again/release" && "${packer[@]}" tar -xzf "$sources" -C "$work/again/release" &&
    cd "$release" && "${packer[@]}" cmake --preset default -DCONTEST_TESTS=OFF &&
    "${packer[@]}" cmake --build --preset default && "${packer[@]}" cpack --preset default) >"$work/release.log" 2>&1 ||
    { tail -20 "$work/release.log"; echo "the tar.gz from the source tarball unpacked failed"; exit 1; }
(cd "$work/again/contest-copy" &&
    "${packer[@]}" cmake -DOUTPUT="$work/again/$(basename "$sources")" -P cmake/source-tarball.cmake >/dev/null)
for package in "$work"/packages/*.tar.gz "$sources"; do
    again="$work/again/$(basename "$package")"
    [ "$package" = "$sources" ] || again="$release/build/$(basename "$package")"
    cmp "$package" "$again" || {
        echo "$(basename "$package") differs when built again elsewhere:"
        diff <(tar --numeric-owner -tvzf "$package") <(tar --numeric-owner -tvzf "$again") | head -20
        exit 1
    }
done
echo "tar.gz from the source tarball unpacked, and the source tarball from a copy, $((${PACKAGE_GAP_SECONDS:-60} / 60)) minute(s) later${packer:+ by another user} with the umask 077: the same bytes"
