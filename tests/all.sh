#!/usr/bin/env bash
# Builds and runs every test: both console encodings, the sanitizer build,
# the memory check, a bounded fuzz run, the terminal test and, where the
# cross compiler and Wine are present, the Windows build under Wine; and the
# benchmark's bounds against the plain C program.
# About seven minutes on four cores.
#   CMAKE_BUILD_PARALLEL_LEVEL=N  jobs for each build (CMake's; default: every core)
#   CTEST_PARALLEL_LEVEL=N        tests run at once (CTest's; default: every core)
#   FUZZ_SECONDS=N                how long the fuzz run lasts (default 120)
#   CONTEST_REQUIRE_ALL=1         a suite skipped for a missing tool fails the run
# The summary lists each suite, test and row skipped, with its reason; a run
# that changed the home folder fails (where HOME is set at all).
set -u
cd "$(dirname "$0")/.."
cores=$(nproc 2>/dev/null || echo 2)
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$cores}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$cores}
passed=0 failed=0 skipped=() within=()
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# What the home folder holds: each entry's path and type, and each file's
# size and time. The tests write only into folders of their own: a run that
# leaves the home folder otherwise fails.
home_state() {
    [ -n "${HOME:-}" ] || return 0
    find "$HOME" -xdev \( -type f -printf '%P f %s %T@\n' \) -o \( ! -type f -printf '%P %y\n' \) 2>/dev/null |
        LC_ALL=C sort
}
home_before=$(home_state)

step() {  # step NAME COMMAND...: runs it, says how long it took, and keeps what it skipped
    local name=$1 start=$SECONDS status
    log="$logs/$((passed + failed + 1))"
    echo "=== $name"
    shift
    "$@" 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
    if [ "$status" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "=== FAILED"; fi
    # Each test or row it skipped, with its reason: what the step printed,
    # and all that its ctest runs' tests printed.
    local said tests=("$log".tests-*)
    [ -e "${tests[0]}" ] || tests=()
    while IFS= read -r said; do within+=("$name: $said"); done < <(python3 tests/tools/skips.py "$log" "${tests[@]}")
    echo "=== $name: $((SECONDS - start)) s"
}

preset() {  # configure, build and test one preset, its tests' output kept beside the step's
    local folder
    folder=$(cmake --preset "$1" -DCONTEST_TESTS_REQUIRED=ON | sed -n 's/^-- Build files have been written to: //p') &&
        [ -n "$folder" ] && cmake --build --preset "$1" || return
    ctest --preset "$1"
    local status=$?
    cp "$folder/Testing/Temporary/LastTest.log" "$log.tests-$1" 2>/dev/null
    return "$status"
}

step "UTF-8 build" preset default
step "GBK build" preset gbk
step "4 contestants and 7 judges" preset size4x7
step "sanitizer build" preset sanitize
step "installed and packaged" bash tests/install.sh
step "the README's set-up" bash tests/first_start.sh

if command -v clang++ >/dev/null; then
    step "fuzz run (${FUZZ_SECONDS:-120} s)" bash fuzz/run.sh "${FUZZ_SECONDS:-120}"
else
    skipped+=("fuzz run: clang++ is missing")
fi

if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null &&
    command -v tmux >/dev/null && command -v zip >/dev/null && command -v unzip >/dev/null &&
    [ -d /usr/share/i18n/locales ]; then
    step "Windows build under Wine" bash tests/wine.sh
else
    skipped+=("Windows build under Wine: the MinGW-w64 cross compiler, Wine, tmux, zip, unzip or the locale sources are missing")
fi

step "cost against plain C" python3 bench/bench.py

for s in "${skipped[@]}"; do echo "=== SKIPPED $s"; done
for s in "${within[@]}"; do echo "=== skipped in $s"; done
if [ "${CONTEST_REQUIRE_ALL:-0}" = 1 ]; then
    failed=$((failed + ${#skipped[@]}))
fi
home_after=$(home_state)
if [ "$home_after" != "$home_before" ]; then
    echo "=== FAILED: the run changed the home folder ${HOME:-}:"
    diff <(echo "$home_before") <(echo "$home_after") | head -40
    failed=$((failed + 1))
fi
echo "suites: $passed passed, $failed failed, ${#skipped[@]} skipped; tests and rows skipped in them: ${#within[@]}"
[ "$failed" -eq 0 ]
