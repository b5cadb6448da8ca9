#!/usr/bin/env bash
# Builds the fuzz target and runs it for a bounded time (seconds, default
# 120) from a corpus of the dialogue tests' inputs. Fails on any crash, hang,
# sanitizer report or memory growth. For a longer run: bash fuzz/run.sh 3600
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-120}
cmake --preset fuzz >/dev/null
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --build --preset fuzz >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/seeds"
python3 - "$work/seeds" <<'PY'
import os, sys
sys.path.insert(0, "tests")
from dialogue import suite
from dialogue.harness import Missing, Options
from dialogue.model import encode, typed
# Rows left out here (a tool or a right missing) type nothing.
rows = (row for _, rows in suite.groups(Options(), suite.TABLES) for row in rows if not isinstance(row, Missing))
for n, case in enumerate(rows):
    data = encode(typed(case.steps), "UTF-8", False)
    open(os.path.join(sys.argv[1], f"case{n}"), "wb").write(data)
PY
cp fuzz/found/* "$work/seeds/" 2>/dev/null || true
"$PWD/build-fuzz/fuzz/contest_fuzz" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
    -malloc_limit_mb=64 -close_fd_mask=2 -max_len=8192 -print_final_stats=1 \
    -artifact_prefix="$PWD/build-fuzz/" "$work/corpus" "$work/seeds" 2>&1 | tail -n 25
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || echo "fuzz: the target failed; its input is in build-fuzz/ (crash-*, timeout-*, oom-*)"
exit "$status"
