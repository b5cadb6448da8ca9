#!/usr/bin/env bash
# The Windows build: cross-built with MinGW-w64, its dialogue suite run under
# Wine with Windows' text-mode line ends, a session typed on Wine's console,
# and its zip for Windows users: its layout, its guide and the program's
# version resource.
set -eu
cd "$(dirname "$0")/.."
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"

export WINEDEBUG=-all WINEPREFIX
WINEPREFIX=$(mktemp -d)
unpacked=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX" "$unpacked"' EXIT
wineserver -p  # one server for every run: a cold start costs seconds
wineboot -i >/dev/null 2>&1

# Peak memory is measured with the Linux helper, where a Linux build made it.
peak=()
[ -x build/tests/peak_rss ] && peak=(--peak build/tests/peak_rss)
# Another program that holds date.txt open, as an editor or a scanner may.
x86_64-w64-mingw32-g++-posix -O1 -static -o build-windows/hold.exe tests/tools/hold.cpp
pytest-3 tests/dialogue -p no:cacheprovider -q -n auto --dist loadgroup --program=build-windows/contest.exe \
    --encoding=GBK --crlf --wrapper wine --timeout 30 --hold build-windows/hold.exe "${peak[@]}"
# The console's conversions, and a session typed on Wine's own console
# with an English and a Chinese code page.
wine build-windows/tests/console_windows_test.exe
python3 tests/wine_console_test.py build-windows/contest.exe

# The zip as its user gets it: its files, its text for Notepad, and what
# contest.exe tells Explorer of itself.
cpack --preset windows >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
python3 tests/windows_zip_test.py "build-windows/contest-$version-windows-x86_64.zip" "$version"
# And the program from the zip, stripped, runs a whole session.
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
    "build-windows/contest-$version-windows-x86_64.zip" "$unpacked"
pytest-3 "tests/dialogue/test_rows.py::test_row[standard session]" -p no:cacheprovider -q \
    --program="$unpacked/contest.exe" --encoding=GBK --crlf --wrapper wine --timeout 30
