"""The dialogue suite under pytest: each row of suite.GROUPS is a case of
test_rows.py whose id is the row's name; the program and how to run it are
options of the command line.

    pytest-3 tests/dialogue --program=build/contest --encoding=UTF-8 [-n auto --dist loadgroup]
             [-k WORDS] [-m GROUP] [--contestants=N --judges=M]

The build's size (3 contestants and 10 judges unless told) is the model's:
rows written out for the default size are skipped, saying so, in a build
of another.

The terminal cases (test_terminal.py, marked terminal) take the same
options; ctest runs them as a test of their own. So do the cases of Wine's
console (test_wine_console.py, marked wine_console), of the Windows zip
(test_windows_zip.py, marked windows_zip, with --zip and --zip-version) and
of the installed documentation (test_installed_docs.py, marked
installed_docs, with --docdir), which tests/wine.sh and tests/install.sh
run; each skips, saying why, where its options are not given.

Under -n the rows spread over workers, each of which makes every row and
runs those it is given. Each row runs in folders of its own, and that is
all that rows which mount something or run as another user touch. Two
kinds share more, and with --dist loadgroup go to one worker, one after
another: the rows that set a kernel setting of the whole machine (correct
side by side all the same: they take turns under the lock in machine.py,
which also keeps them apart from other suites' rows), and the heavy rows,
which share one measurement of the memory baseline (without it, each
worker measures its own)."""
import os
import re
import shlex

import pytest

from dialogue import machine, model, suite
from dialogue.harness import Options, Runner


def pytest_addoption(parser):
    group = parser.getgroup("dialogue", "the dialogue suite")
    group.addoption("--program", help="the built program to run")
    group.addoption("--encoding", choices=["GBK", "UTF-8"], help="the build's console encoding")
    group.addoption("--contestants", type=int, default=3, help="the build's contestants in a contest (default 3)")
    group.addoption("--judges", type=int, default=10, help="the build's judges, each contestant's scores (default 10)")
    group.addoption("--crlf", action="store_true", help="Windows text mode: CR LF in standard output and date.txt")
    group.addoption("--wrapper", help="a command the program runs under (wine, valgrind)")
    group.addoption("--timeout", type=float, default=5.0, help="seconds a run may take (default 5)")
    group.addoption("--peak", help="the peak_rss helper, to measure peak memory")
    group.addoption("--hold", help="a Windows program that holds a file open, for --crlf")
    group.addoption("--reader", help="a Windows program that reads a file again and again, for --crlf")
    group.addoption("--message-pipe", help="a Windows program that runs another with a message-mode pipe as its input")
    group.addoption("--no-trace", action="store_true", help="leave out the rows run under strace")
    group.addoption("--no-heavy", action="store_true", help="leave out the rows that feed a huge input")
    group.addoption("--no-cut", action="store_true", help="leave out the session cut off after every token")
    group.addoption("--random", type=int, default=200, help="random sessions to run (default 200)")
    group.addoption("--seed", type=int, default=20261222, help="the random sessions' seed")
    group.addoption("--pairs", type=int, default=300, help="sessions to run two at once (default 300)")
    group.addoption("--zip", help="the Windows zip to check, for the windows_zip cases")
    group.addoption("--zip-version", help="the version the Windows zip was made of")
    group.addoption("--docdir", help="the folder of the installed documentation, for the installed_docs cases")


def pytest_configure(config):
    for group, _ in suite.GROUPS:
        config.addinivalue_line("markers", f"{mark_of(group)}: the rows of the group {group}")
    config.addinivalue_line("markers", "terminal: the program on a pseudo-terminal (test_terminal.py)")
    config.addinivalue_line("markers", "wine_console: the Windows build on Wine's console (test_wine_console.py)")
    config.addinivalue_line("markers", "windows_zip: the Windows zip as its user gets it (test_windows_zip.py)")
    config.addinivalue_line("markers", "installed_docs: the documentation as installed (test_installed_docs.py)")
    if not config.option.help and not (config.getoption("program") and config.getoption("encoding")):
        raise pytest.UsageError("the dialogue suite needs --program=PROGRAM and --encoding=GBK or UTF-8")
    model.use_sizes(config.getoption("contestants"), config.getoption("judges"))


def options_of(config):
    get = config.getoption
    return Options(
        program=get("program"), encoding=get("encoding"), crlf=get("crlf"),
        wrapper=shlex.split(get("wrapper")) if get("wrapper") else [], timeout=get("timeout"), peak=get("peak"),
        hold=get("hold") and os.path.abspath(get("hold")), reader=get("reader") and os.path.abspath(get("reader")),
        message_pipe=get("message_pipe") and os.path.abspath(get("message_pipe")),
        trace=not get("no_trace"), random=get("random"),
        seed=get("seed"), cut=not get("no_cut"), pairs=get("pairs"), heavy=not get("no_heavy"))


def mark_of(group):
    return re.sub(r"\W", "_", group)


def marks(group, row):
    """The row's group as a mark, and under --dist loadgroup the one worker
    of the rows that share a setting or a measurement with it."""
    found = [getattr(pytest.mark, mark_of(group))]
    if getattr(row, "sysctl", None):
        found.append(pytest.mark.xdist_group("kernel_settings"))
    elif group == "heavy":
        found.append(pytest.mark.xdist_group("memory_baseline"))
    return found


def pytest_generate_tests(metafunc):
    if "row" in metafunc.fixturenames:
        rows = [(group, row) for group, rows in suite.groups(options_of(metafunc.config)) for row in rows]
        # ids, not pytest.param's id, which escapes what is not ASCII whatever pytest.ini says
        metafunc.parametrize("row", [pytest.param(row, marks=marks(group, row)) for group, row in rows],
                             ids=[row.name for _, row in rows])


@pytest.fixture(scope="session")
def runner(pytestconfig):
    runner = Runner(options_of(pytestconfig))
    yield runner
    runner.close()
    machine.kill_started()


def pytest_terminal_summary(terminalreporter):
    """Each skipped case on a line of its own with its reason, "SKIPPED
    CASE: REASON", whatever the verbosity (-rs folds the cases that share a
    reason into one line that names none of them): a test run's summary
    lists them (tests/tools/skips.py)."""
    for report in terminalreporter.stats.get("skipped", []):
        reason = report.longrepr[2] if isinstance(report.longrepr, tuple) else str(report.longrepr)
        reason = reason.removeprefix("Skipped: ")
        terminalreporter.write_line(f"SKIPPED {report.nodeid}: {reason}")
