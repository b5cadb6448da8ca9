#!/usr/bin/env python3
"""What a run costs, beside a plain C program doing the same dialogue with
scanf and printf (bench/baseline.c), built with the same hardening flags
as the program (bench/CMakeLists.txt). Builds both, measures them in one run,
and reports each bound as met or missed, on standard output and in
build/bench-results.md; exits 1 if any is missed.

usage: python3 bench/bench.py [--rounds N]
"""
import argparse
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESULTS = os.path.join(ROOT, "build", "bench-results.md")
SESSION = open(os.path.join(ROOT, "tests", "transcripts", "session.in"), "rb").read()
# A full session's instructions, at most this share of plain C's. Much of
# the program's cost is the loader binding its imported functions at start,
# whatever the input.
INSTRUCTIONS = 0.80
# Both programs run in this one small environment, whatever the caller's:
# the loader reads every variable at start (some 540 instructions each,
# alike for both), so a large environment, as a CI job's, would bring the
# ratio nearer 1 and make the figure depend on where it was measured.
ENVIRONMENT = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"}
# valgrind as the caller's PATH finds it, wherever that is.
VALGRIND = shutil.which("valgrind") or "valgrind"


def build():
    subprocess.run(["cmake", "--preset", "default"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "default", "--target", "contest", "peak_rss",
                    "bench_baseline"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    return os.path.join(ROOT, "build", "contest"), os.path.join(ROOT, "build", "bench-baseline")


def hardening():
    """The hardening flags both programs are built with, as the build chose
    them (cmake/hardening.cmake): compiling, then linking."""
    with open(os.path.join(ROOT, "build", "bench-hardening.txt")) as f:
        compiling, linking = (line.split() for line in f.read().splitlines())
    return " ".join(compiling + linking) or "none"


def environment():
    return " ".join(f"{name}={value}" for name, value in ENVIRONMENT.items())


def run(command, stdin_path, folder):
    """Runs command in ENVIRONMENT with stdin from a file, stdout to
    /dev/null; returns (seconds, stderr)."""
    with open(stdin_path, "rb") as stdin, open(os.devnull, "wb") as out:
        start = time.perf_counter()
        proc = subprocess.Popen(command, cwd=folder, stdin=stdin, stdout=out, stderr=subprocess.PIPE,
                                env=ENVIRONMENT)
        err = proc.stderr.read()
        _, status, _ = os.wait4(proc.pid, 0)
        seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{command[-1]} failed: {err[-500:]!r}")
    return seconds, err


def instructions(program, stdin_path, folder):
    _, err = run([VALGRIND, "--tool=callgrind", "--callgrind-out-file=/dev/null", program],
                    stdin_path, folder)
    return int(re.search(rb"Collected : (\d+)", err).group(1))


def allocations(program, stdin_path, folder):
    _, err = run([VALGRIND, "--tool=memcheck", program], stdin_path, folder)
    return int(re.search(rb"total heap usage: ([\d,]+) allocs", err).group(1).replace(b",", b""))


def peak(program, stdin_path, folder, runs=5, middle=False):
    """Peak resident memory in KiB, through a small static launcher: a child
    forked from Python would count Python's memory as its own. The lowest
    of a few runs, or with middle the median: a baseline should not be a
    lucky run, as which of the C library's pages are mapped in varies."""
    helper = os.path.join(ROOT, "build", "tests", "peak_rss")
    report = os.path.join(folder, "peak")
    found = []
    for _ in range(runs):
        run([helper, report, program], stdin_path, folder)
        found.append(int(open(report).read()))
    found.sort()
    return found[len(found) // 2] if middle else found[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()
    contest, baseline = build()
    flags = hardening()
    rows, missed = [], 0

    def bound(what, ours, theirs, limit, met):
        nonlocal missed
        missed += not met
        rows.append((what, ours, theirs, limit, "met" if met else "MISSED"))

    with tempfile.TemporaryDirectory() as folder:
        session = os.path.join(folder, "session.in")
        open(session, "wb").write(SESSION)
        flood = os.path.join(folder, "flood.in")
        open(flood, "wb").write(b"0\n" * 1000000 + SESSION)

        ours, theirs = instructions(contest, session, folder), instructions(baseline, session, folder)
        bound("1. instructions, full session (callgrind)", f"{ours:,}", f"{theirs:,}",
              f"ratio {ours / theirs:.3f} <= {INSTRUCTIONS:.2f}", ours <= theirs * INSTRUCTIONS)

        plain = peak(contest, session, folder, middle=True)
        plain_c = peak(baseline, session, folder, middle=True)
        rows.append(("   peak memory, full session", f"{plain} KiB", f"{plain_c} KiB", "", ""))

        times = {contest: [], baseline: []}
        for i in range(args.rounds):
            for program in ((contest, baseline) if i % 2 == 0 else (baseline, contest)):
                times[program].append(run([program], flood, folder)[0])
        ratio = statistics.median(times[contest]) / statistics.median(times[baseline])
        bound("2. time, a million wrong menu numbers", f"{statistics.median(times[contest]):.3f} s",
              f"{statistics.median(times[baseline]):.3f} s", f"ratio {ratio:.2f} <= 0.5", ratio <= 0.5)
        flood_peak = peak(contest, flood, folder)
        bound("2. peak memory, the flood", f"{flood_peak} KiB", "",
              f"{flood_peak / plain:.2f} of a session <= 1.25", flood_peak <= plain * 1.25)

        huge = os.path.join(folder, "huge.in")
        head, tail = SESSION.split(b"Tom", 1)
        with open(huge, "wb") as f:
            f.write(head)
            block = b"N" * (1 << 20)
            for _ in range(200):
                f.write(block)
            f.write(tail)
        huge_peak = peak(contest, huge, folder)
        os.remove(huge)
        bound("3. peak memory, a 200 MiB name", f"{huge_peak} KiB", "",
              f"{huge_peak / plain:.2f} of a session <= 1.25", huge_peak <= plain * 1.25)

        ours, theirs = allocations(contest, session, folder), allocations(baseline, session, folder)
        bound("4. heap allocations, full session (memcheck)", str(ours), str(theirs),
              "ours <= baseline", ours <= theirs)

    print(f"both built with the same hardening: {flags}")
    print(f"both run in the environment {environment()}")
    print(f"{'measure':46} {'contest':>16} {'plain C':>16}  bound")
    for what, ours, theirs, limit, verdict in rows:
        print(f"{what:46} {ours:>16} {theirs:>16}  {limit} {verdict}")
    summary = f"bench: {len(rows) - 1 - missed} passed, {missed} failed"
    print(summary)
    write_results(rows, summary, flags)
    print(f"bench: results in {os.path.relpath(RESULTS, ROOT)}")
    return 1 if missed else 0


def write_results(rows, summary, flags):
    """The table of this run, with when and where it ran, for docs/cost.md's
    readers: the figures of the last run rather than prose that goes stale."""
    commit = subprocess.run(["git", "describe", "--always", "--dirty"], cwd=ROOT,
                            capture_output=True, text=True).stdout.strip() or "unknown"
    with open(RESULTS, "w") as f:
        f.write("# Cost, the last run of bench/bench.py\n\n")
        f.write(f"{time.strftime('%Y-%m-%d %H:%M:%S %z')}, {platform.system()} "
                f"{platform.machine()} with {os.cpu_count()} processors, "
                f"commit {commit}. Both programs built with the same hardening: "
                f"`{flags}`. Both run in the environment `{environment()}`.\n\n")
        f.write("| measure | contest | plain C, same hardening | bound | |\n|---|---|---|---|---|\n")
        for what, ours, theirs, limit, verdict in rows:
            f.write(f"| {what.strip()} | {ours} | {theirs} | {limit} | {verdict} |\n")
        f.write(f"\n{summary}\n")


if __name__ == "__main__":
    sys.exit(main())
