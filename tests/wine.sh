#!/usr/bin/env bash
# The Windows build: cross-built with MinGW-w64, its dialogue suite run under
# Wine with Windows' text-mode line ends, a session typed on Wine's console,
# and its zip for Windows users: its layout, its guide, the program's
# version resource and manifest, its files naming no owner; and the zip made
# again from another folder, minutes later, by another user with another
# umask, the same bytes.
#   CMAKE_BUILD_PARALLEL_LEVEL  jobs for the builds (default: every core)
#   CTEST_PARALLEL_LEVEL        pytest's workers for the dialogue suite (default: every core)
set -eu
cd "$(dirname "$0")/.."
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --preset windows >/dev/null
cmake --build --preset windows
(umask 022 && cpack --preset windows >/dev/null)

export WINEDEBUG=-all WINEPREFIX
WINEPREFIX=$(mktemp -d)
unpacked=$(mktemp -d)
again=$(mktemp -d)
# Wine writes into the user's home what a desktop would show of the
# programs it installs (menus, file types, icons), and its caches: the
# home and the XDG folders are its prefix's own, and the menus and file
# types are never made.
export HOME="$WINEPREFIX/home" XDG_CONFIG_HOME="$WINEPREFIX/home/.config" XDG_DATA_HOME="$WINEPREFIX/home/.local/share"
export XDG_CACHE_HOME="$WINEPREFIX/home/.cache" XDG_STATE_HOME="$WINEPREFIX/home/.local/state"
export WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
mkdir "$HOME"
# Wine's server keeps its socket in a folder of the temporary folder named
# after the prefix's device and inode: in a folder of its own (as Debian's
# Wine makes it) or in one that all the user's servers share. It goes with
# the prefix, before the prefix does, so that no prefix made later with the
# same inode loses its own.
server=$(printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))
ended() {
    wineserver -k 2>/dev/null || true
    local folder
    for folder in "${TMPDIR:-/tmp}"/wine-*/"$server"; do
        [ -d "$folder" ] || continue
        rm -rf "$folder"
        rmdir "$(dirname "$folder")" 2>/dev/null || true
    done
    rm -rf "${TMPDIR:-/tmp}/.wine-$(id -u)/$server"
    rm -rf "$WINEPREFIX" "$unpacked" "$again"
}
trap ended EXIT
wineserver -p  # one server for every run: a cold start costs seconds
wineboot -i >/dev/null 2>&1

# Peak memory is measured with the Linux helper, where a Linux build made it.
peak=()
[ -x build/tests/peak_rss ] && peak=(--peak build/tests/peak_rss)
# Another program that holds date.txt open, as an editor or a scanner may.
x86_64-w64-mingw32-g++-posix -O1 -static -o build-windows/hold.exe tests/tools/hold.cpp
# And one that reads it again and again, as a viewer may.
x86_64-w64-mingw32-g++-posix -O1 -static -o build-windows/read_loop.exe tests/tools/read_loop.cpp
# And one that starts the program with a message-mode pipe as its input, as some launchers do.
x86_64-w64-mingw32-g++-posix -O1 -static -o build-windows/message_pipe.exe tests/tools/message_pipe.cpp
pytest-3 tests/dialogue -p no:cacheprovider -q -n "${CTEST_PARALLEL_LEVEL:-auto}" --dist loadgroup \
    -m "not (terminal or wine_console or windows_zip or installed_docs)" --program=build-windows/contest.exe \
    --encoding=GBK --crlf --wrapper wine --timeout 30 --hold build-windows/hold.exe --reader build-windows/read_loop.exe \
    --message-pipe build-windows/message_pipe.exe "${peak[@]}"
# The console's conversions, the proof that a file is the runner's alone,
# and a session typed on Wine's own console with an English and a Chinese
# code page.
wine build-windows/tests/console_windows_test.exe
wine build-windows/tests/private_windows_test.exe
pytest-3 tests/dialogue/test_wine_console.py -p no:cacheprovider -q -s -m wine_console \
    --program=build-windows/contest.exe --encoding=GBK --wrapper wine

# The zip as its user gets it: its files, its text for Notepad, and what
# contest.exe tells Explorer and Windows of itself.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
pytest-3 tests/dialogue/test_windows_zip.py -p no:cacheprovider -q -m windows_zip \
    --program=build-windows/contest.exe --encoding=GBK \
    --zip="build-windows/contest-$version-windows-x86_64.zip" --zip-version="$version"
# And the program from the zip, stripped, runs a whole session.
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
    "build-windows/contest-$version-windows-x86_64.zip" "$unpacked"
pytest-3 "tests/dialogue/test_rows.py::test_row[standard session]" -p no:cacheprovider -q \
    --program="$unpacked/contest.exe" --encoding=GBK --crlf --wrapper wine --timeout 30

# The same zip from a copy of the sources, with the work not yet committed,
# in another folder, as long after the first as the tests above took, built
# and packed by another user (nobody, where this runs as root) with the
# umask 002 where the first had 022.
. tests/tools/another_packer.sh
copy_sources "$again"
another_packer "$again" || exit 1
(umask 002 && cd "$again/contest-copy" && "${packer[@]}" cmake --preset windows >/dev/null &&
    "${packer[@]}" cmake --build --preset windows >/dev/null && "${packer[@]}" cpack --preset windows >/dev/null)
zip="contest-$version-windows-x86_64.zip"
cmp build-windows/contest.exe "$again/contest-copy/build-windows/contest.exe"
cmp "build-windows/$zip" "$again/contest-copy/build-windows/$zip"
echo "contest.exe and $zip built again elsewhere${packer:+ by another user}: the same bytes"
