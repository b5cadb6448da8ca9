#!/usr/bin/env python3
"""What a run costs, beside a plain C program doing the same dialogue with
scanf and printf (bench/baseline.c), built with the same flags as the
program (bench/CMakeLists.txt): as the presets' release builds make them
(UTF-8 and GBK), and with the flags the Debian package is built with.
Builds both three times, measures them in one run, and reports each bound
as met or missed, on standard output and in build/bench-results.md; exits
1 if any is missed.

usage: python3 bench/bench.py [--rounds N]
"""
import argparse
import os
import platform
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESULTS = os.path.join(ROOT, "build", "bench-results.md")
SESSION = open(os.path.join(ROOT, "tests", "transcripts", "session.in"), "rb").read()
# A full session's instructions, at most this share of plain C's: on a
# first run (no date.txt yet) in the small environment, and on any other
# run. Much of the program's cost is the loader's at start, whatever the
# input; a later run replaces the date.txt the first one wrote, and each
# variable of the environment costs both programs alike (the loader and the
# C library read the environment at start, some 500 instructions a
# variable; the program itself does not), which brings the ratio nearer 1.
FIRST_RUN = 0.75
ANY_RUN = 0.80
# The time a 200 MiB name takes, at most this share of plain C's, plain C
# reading through the rest of a name as the program does.
LONG_NAME = 0.8
# The bench's own environment, the same for both programs whatever the
# caller's, so that the figures do not depend on where they were measured.
ENVIRONMENT = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"}
# An operator's environment as a login on a desktop gives it: 50 variables.
TYPICAL = dict(ENVIRONMENT, **{
    "HOME": "/home/operator", "USER": "operator", "LOGNAME": "operator", "SHELL": "/bin/bash",
    "PWD": "/home/operator/contest", "OLDPWD": "/home/operator", "SHLVL": "1", "TERM": "xterm-256color",
    "COLORTERM": "truecolor", "TERM_PROGRAM": "gnome-terminal", "VTE_VERSION": "7006",
    "LANGUAGE": "zh_CN:zh", "LC_ALL": "", "LC_CTYPE": "zh_CN.UTF-8", "LC_NUMERIC": "zh_CN.UTF-8",
    "LC_TIME": "zh_CN.UTF-8", "LC_MONETARY": "zh_CN.UTF-8", "LC_PAPER": "zh_CN.UTF-8",
    "LC_MEASUREMENT": "zh_CN.UTF-8", "DISPLAY": ":0", "WAYLAND_DISPLAY": "wayland-0",
    "XDG_RUNTIME_DIR": "/run/user/1000", "XDG_SESSION_TYPE": "wayland", "XDG_SESSION_CLASS": "user",
    "XDG_SESSION_ID": "2", "XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_DESKTOP": "gnome",
    "XDG_DATA_DIRS": "/usr/share/gnome:/usr/local/share/:/usr/share/",
    "XDG_CONFIG_DIRS": "/etc/xdg/xdg-gnome:/etc/xdg", "XDG_MENU_PREFIX": "gnome-",
    "DESKTOP_SESSION": "gnome", "GDMSESSION": "gnome", "GNOME_SETUP_DISPLAY": ":1",
    "DBUS_SESSION_BUS_ADDRESS": "unix:path=/run/user/1000/bus", "SSH_AUTH_SOCK": "/run/user/1000/keyring/ssh",
    "GPG_AGENT_INFO": "/run/user/1000/gnupg/S.gpg-agent:0:1", "SESSION_MANAGER":
    "local/desk:@/tmp/.ICE-unix/1234,unix/desk:/tmp/.ICE-unix/1234", "MAIL": "/var/mail/operator",
    "EDITOR": "nano", "VISUAL": "nano", "PAGER": "less", "LESSOPEN": "| /usr/bin/lesspipe %s",
    "LESSCLOSE": "/usr/bin/lesspipe %s %s", "QT_IM_MODULE": "ibus", "XMODIFIERS": "@im=ibus",
    "GTK_MODULES": "gail:atk-bridge",
    "LS_COLORS": "rs=0:di=01;34:ln=01;36:mh=00:pi=40;33:so=01;35:do=01;35:bd=40;33;01:cd=40;33;01:"
                 "or=40;31;01:mi=00:su=37;41:sg=30;43:ca=00:tw=30;42:ow=34;42:st=37;44:ex=01;32",
    "_": "/usr/bin/contest",
})
# valgrind as the caller's PATH finds it, wherever that is.
VALGRIND = shutil.which("valgrind") or "valgrind"




class Build:
    """One build of both programs: its folder, its name in the table, the
    program and plain C."""

    def __init__(self, name, folder, given=""):
        self.name = name
        self.folder = folder
        self.given = given  # the flags the build was configured with
        self.contest = os.path.join(folder, "contest")
        self.baseline = os.path.join(folder, "bench-baseline")
        self.baseline_skip = os.path.join(folder, "bench-baseline-skip")

    def flags(self):
        """The flags both programs are built with: those the build was given,
        and the hardening the build chose (cmake/hardening.cmake), compiling,
        then linking."""
        with open(os.path.join(self.folder, "bench-hardening.txt")) as f:
            compiling, linking = (line.split() for line in f.read().splitlines())
        return " ".join(self.given.split() + compiling + linking) or "none"


TARGETS = ["contest", "bench_baseline", "bench_baseline_skip"]


def release(preset, name, folder, *more):
    """A preset's release build, with more targets beside the programs."""
    subprocess.run(["cmake", "--preset", preset], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", preset, "--target", *TARGETS, *more],
                   cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    return Build(name, os.path.join(ROOT, folder))


def package_flags():
    """The flags the Debian package is built with: dpkg-buildflags' under
    what debian/rules exports for them, none of the caller's own (a
    DEB_BUILD_OPTIONS, a DEB_CXXFLAGS_APPEND) beside them, as a build
    machine has none. None where there is no dpkg-buildflags or make."""
    if not shutil.which("dpkg-buildflags") or not shutil.which("make"):
        return None
    clean = {name: value for name, value in os.environ.items()
             if not name.startswith("DEB_") and not name.startswith("MAKE") and
             name not in ("CFLAGS", "CXXFLAGS", "CPPFLAGS", "LDFLAGS")}
    got = subprocess.run(["make", "-s", "-f", "debian/rules", "--eval",
                          "bench-flags: ; @dpkg-buildflags --export=sh", "bench-flags"],
                         cwd=ROOT, env=clean, check=True, capture_output=True, text=True).stdout
    flags = {}
    for line in got.splitlines():
        _, assignment = shlex.split(line)
        name, value = assignment.split("=", 1)
        flags[name] = value
    return flags


def package():
    """Both programs built as debhelper builds the package with CMake: build
    type None, the package's flags, CPPFLAGS given with the compiler's flags
    too; in build-package/. Plain C takes the program's CXXFLAGS, which
    debian/rules hardens beyond CFLAGS, so that the two are built alike.
    None where the flags are not to be had."""
    flags = package_flags()
    if flags is None:
        return None
    folder = os.path.join(ROOT, "build-package")
    cppflags = flags.get("CPPFLAGS", "")
    subprocess.run(["cmake", "-S", ROOT, "-B", folder, "-DCMAKE_BUILD_TYPE=None", "-DCONTEST_TESTS=OFF",
                    f"-DCMAKE_C_FLAGS={flags.get('CXXFLAGS', '')} {cppflags}",
                    f"-DCMAKE_CXX_FLAGS={flags.get('CXXFLAGS', '')} {cppflags}",
                    f"-DCMAKE_EXE_LINKER_FLAGS={flags.get('LDFLAGS', '')}", f"-DCONTEST_CPPFLAGS={cppflags}"],
                   cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "--target", *TARGETS], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    given = " ".join(flags.get(name, "") for name in ("CPPFLAGS", "CXXFLAGS", "LDFLAGS"))
    return Build("the package's flags", folder, given)


def environment(env):
    return " ".join(f"{name}={value}" for name, value in env.items())


def run(command, stdin_path, folder, env=ENVIRONMENT):
    """Runs command in env with stdin from a file, stdout to /dev/null;
    returns (seconds, stderr)."""
    with open(stdin_path, "rb") as stdin, open(os.devnull, "wb") as out:
        start = time.perf_counter()
        proc = subprocess.Popen(command, cwd=folder, stdin=stdin, stdout=out, stderr=subprocess.PIPE,
                                env=env)
        err = proc.stderr.read()
        _, status, _ = os.wait4(proc.pid, 0)
        seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{command[-1]} failed: {err[-500:]!r}")
    return seconds, err


def instructions(program, stdin_path, folder, env=ENVIRONMENT):
    _, err = run([VALGRIND, "--tool=callgrind", "--callgrind-out-file=/dev/null", program],
                 stdin_path, folder, env)
    return int(re.search(rb"Collected : (\d+)", err).group(1))


# The runs each build is measured on: whether date.txt is there from a run
# before, and the environment.
RUNS = [("first run, 2 variables", False, ENVIRONMENT), ("first run, 50 variables", False, TYPICAL),
        ("later run, 2 variables", True, ENVIRONMENT), ("later run, 50 variables", True, TYPICAL)]


def session_instructions(build, session, folder):
    """Each run's instructions, the program's and plain C's: each in a
    folder of its own, where a later run finds the date.txt that its first
    run wrote."""
    found = []
    for _, later, env in RUNS:
        pair = []
        for program in (build.contest, build.baseline):
            place = os.path.join(folder, os.path.basename(program))
            os.makedirs(place, exist_ok=True)
            written = os.path.join(place, "date.txt")
            if not later and os.path.exists(written):
                os.remove(written)
            if later and not os.path.exists(written):
                run([program], session, place)
            pair.append(instructions(program, session, place, env))
        found.append(tuple(pair))
    return found


def alternating(programs, stdin_path, folder, rounds):
    """The median time of each program, run in turn, in alternating order."""
    times = {program: [] for program in programs}
    for i in range(rounds):
        for program in (programs if i % 2 == 0 else programs[::-1]):
            times[program].append(run([program], stdin_path, folder)[0])
    return [statistics.median(times[program]) for program in programs]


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


def bound_of(run_name):
    return FIRST_RUN if run_name == RUNS[0][0] else ANY_RUN


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()
    # The UTF-8 build with the helper that measures memory, and the GBK
    # console's build, whose texts are converted at compile time.
    builds = [release("default", "the release build, UTF-8", "build", "peak_rss"),
              release("gbk", "the release build, GBK", "build-gbk")]
    packaged = package()
    if packaged:
        builds.append(packaged)
    default = builds[0]
    rows, costs, missed = [], [], 0

    def bound(what, ours, theirs, limit, met):
        nonlocal missed
        missed += not met
        rows.append((what, ours, theirs, limit, "met" if met else "MISSED"))

    with tempfile.TemporaryDirectory() as folder:
        session = os.path.join(folder, "session.in")
        open(session, "wb").write(SESSION)
        flood = os.path.join(folder, "flood.in")
        open(flood, "wb").write(b"0\n" * 1000000 + SESSION)
        huge = os.path.join(folder, "huge.in")
        head, tail = SESSION.split(b"Tom", 1)
        with open(huge, "wb") as f:
            f.write(head)
            block = b"N" * (1 << 20)
            for _ in range(200):
                f.write(block)
            f.write(tail)

        for build in builds:
            cells = []
            for (name, _, _), (ours, theirs) in zip(RUNS, session_instructions(build, session, folder)):
                limit = bound_of(name)
                met = ours <= theirs * limit
                missed += not met
                cells.append((ours, theirs, f"{ours / theirs:.3f} <= {limit:.2f}", met))
            costs.append((build, cells))

        plain = peak(default.contest, session, folder, middle=True)
        plain_c = peak(default.baseline, session, folder, middle=True)
        rows.append(("   peak memory, full session", f"{plain} KiB", f"{plain_c} KiB", "", ""))

        ours, theirs = alternating([default.contest, default.baseline], flood, folder, args.rounds)
        bound("2. time, a million wrong menu numbers", f"{ours:.3f} s", f"{theirs:.3f} s",
              f"ratio {ours / theirs:.2f} <= 0.5", ours <= theirs * 0.5)
        flood_peak = peak(default.contest, flood, folder)
        bound("2. peak memory, the flood", f"{flood_peak} KiB", "",
              f"{flood_peak / plain:.2f} of a session <= 1.25", flood_peak <= plain * 1.25)

        for build in builds:
            ours, theirs = alternating([build.contest, build.baseline_skip], huge, folder, 5)
            bound(f"3. time, a 200 MiB name, {build.name}", f"{ours:.3f} s", f"{theirs:.3f} s",
                  f"ratio {ours / theirs:.2f} <= {LONG_NAME}", ours <= theirs * LONG_NAME)
        huge_peak = peak(default.contest, huge, folder)
        os.remove(huge)
        bound("3. peak memory, a 200 MiB name", f"{huge_peak} KiB", "",
              f"{huge_peak / plain:.2f} of a session <= 1.25", huge_peak <= plain * 1.25)

        ours, theirs = allocations(default.contest, session, folder), allocations(default.baseline, session, folder)
        bound("4. heap allocations, full session (memcheck)", str(ours), str(theirs),
              "ours <= baseline", ours <= theirs)

    for build in builds:
        print(f"{build.name}: both built with {build.flags()}")
    if not packaged:
        print("the package's flags: not measured, as dpkg-buildflags or make is missing")
    print(f"2 variables: {environment(ENVIRONMENT)}; 50 variables: an operator's login (bench/bench.py)")
    print("1. instructions, full session (callgrind), the program's share of plain C's built alike:")
    print(f"   {'build':28}" + "".join(f" {name:>26}" for name, _, _ in RUNS))
    for build, cells in costs:
        print(f"   {build.name:28}" + "".join(f" {text + (' met' if met else ' MISSED'):>26}"
                                            for _, _, text, met in cells))
    print(f"{'measure':56} {'contest':>16} {'plain C':>16}  bound")
    for what, ours, theirs, limit, verdict in rows:
        print(f"{what:56} {ours:>16} {theirs:>16}  {limit} {verdict}")
    checked = len(rows) - 1 + sum(len(cells) for _, cells in costs)
    summary = f"bench: {checked - missed} passed, {missed} failed"
    print(summary)
    write_results(builds, costs, rows, summary)
    print(f"bench: results in {os.path.relpath(RESULTS, ROOT)}")
    return 1 if missed else 0


def write_results(builds, costs, rows, summary):
    """The tables of this run, with when and where it ran, for docs/cost.md's
    readers: the figures of the last run rather than prose that goes stale."""
    commit = subprocess.run(["git", "describe", "--always", "--dirty"], cwd=ROOT,
                            capture_output=True, text=True).stdout.strip() or "unknown"
    with open(RESULTS, "w") as f:
        f.write("# Cost, the last run of bench/bench.py\n\n")
        f.write(f"{time.strftime('%Y-%m-%d %H:%M:%S %z')}, {platform.system()} "
                f"{platform.machine()} with {os.cpu_count()} processors, commit {commit}.\n\n")
        for build in builds:
            f.write(f"- {build.name}: the program and plain C built with `{build.flags()}`\n")
        f.write(f"- 2 variables: `{environment(ENVIRONMENT)}`; 50 variables: an operator's login, "
                "as bench/bench.py lists it\n\n")
        f.write("Instructions of a full session (callgrind), the program's share of plain C's built alike:\n\n")
        f.write("| build |" + "".join(f" {name} |" for name, _, _ in RUNS) + "\n")
        f.write("|---|" + "---|" * len(RUNS) + "\n")
        for build, cells in costs:
            f.write(f"| {build.name} |" + "".join(
                f" {ours:,} / {theirs:,} = {text} {'met' if met else 'MISSED'} |"
                for ours, theirs, text, met in cells) + "\n")
        f.write("\n| measure | contest | plain C, same hardening | bound | |\n|---|---|---|---|---|\n")
        for what, ours, theirs, limit, verdict in rows:
            f.write(f"| {what.strip()} | {ours} | {theirs} | {limit} | {verdict} |\n")
        f.write(f"\n{summary}\n")


if __name__ == "__main__":
    sys.exit(main())
