#!/usr/bin/env bash
# The Windows build: cross-built with MinGW-w64, its dialogue suite run under
# Wine with Windows' text-mode line ends, a session typed on Wine's console,
# and its zip for Windows users.
set -eu
cd "$(dirname "$0")/.."
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"

export WINEDEBUG=-all WINEPREFIX
WINEPREFIX=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
wineserver -p  # one server for every run: a cold start costs seconds
wineboot -i >/dev/null 2>&1

# Peak memory is measured with the Linux helper, where a Linux build made it.
peak=()
[ -x build/tests/peak_rss ] && peak=(--peak build/tests/peak_rss)
# Another program that holds date.txt open, as an editor or a scanner may.
x86_64-w64-mingw32-g++-posix -O1 -static -o build-windows/hold.exe tests/hold.cpp
python3 tests/dialogue build-windows/contest.exe GBK --crlf --wrapper wine --timeout 30 \
    --hold build-windows/hold.exe "${peak[@]}"
# And typed on Wine's own console, with an English and a Chinese code page.
python3 tests/wine_console_test.py build-windows/contest.exe

cpack --preset windows >/dev/null
zip=$(ls build-windows/contest-*-windows-x86_64.zip)
python3 - "$zip" <<'PY'
import sys, zipfile
names = sorted(n.split("/")[-1] for n in zipfile.ZipFile(sys.argv[1]).namelist())
assert names == ["README.md", "contest.exe"], names
print("zip:", sys.argv[1], names)
PY
