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
set -u
cd "$(dirname "$0")/.."
cores=$(nproc 2>/dev/null || echo 2)
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$cores}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$cores}
passed=0 failed=0 skipped=()

step() {  # step NAME COMMAND...: runs it, and says how long it took
    local name=$1 start=$SECONDS
    echo "=== $name"
    shift
    if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "=== FAILED"; fi
    echo "=== $name: $((SECONDS - start)) s"
}

preset() {  # configure, build and test one preset
    cmake --preset "$1" -DCONTEST_TESTS_REQUIRED=ON >/dev/null && cmake --build --preset "$1" &&
        ctest --preset "$1"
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
    command -v tmux >/dev/null && [ -d /usr/share/i18n/locales ]; then
    step "Windows build under Wine" bash tests/wine.sh
else
    skipped+=("Windows build under Wine: the MinGW-w64 cross compiler, Wine, tmux or the locale sources are missing")
fi

step "cost against plain C" python3 bench/bench.py

for s in "${skipped[@]}"; do echo "=== SKIPPED $s"; done
if [ "${CONTEST_REQUIRE_ALL:-0}" = 1 ]; then
    failed=$((failed + ${#skipped[@]}))
fi
echo "suites: $passed passed, $failed failed, ${#skipped[@]} skipped"
[ "$failed" -eq 0 ]
