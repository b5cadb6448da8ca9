"""A huge name token and a flood of wrong menu numbers: the program's memory
stays flat.

What is measured is the program's own memory at its peak (the peak_rss
helper: resident pages less those of the files it maps, its code and the C
library's). How many of those shared pages the system maps in varies by a
quarter from run to run, and more when other programs run beside it, while
growth would show in the program's own pages in every run. Those are held
against a session that fills every buffer the program has, so that a huge
input may cost nothing more. Each run may take as long as the machine
needs: only a hang is cut off."""
import dataclasses
import os
import tempfile

from dialogue.harness import LeftOut
from dialogue.model import RETRY, standard, typed
from dialogue.model import shown as shown_of

HANG = 120  # seconds: the runs here feed hundreds of MiB, and time is not what they check


def rows(options):
    if not options.heavy:
        return []
    baseline = Baseline()
    return [
        BaselineRow("a session that fills every buffer, for the memory baseline", baseline),
        Heavy("a 200 MiB name keeps its prefix in flat memory", baseline, name_bytes=200 << 20,
              holds=name_kept),
        Heavy("a million wrong menu numbers in flat memory", baseline, wrong=1000000, holds=retries_shown),
    ]


def session_fed(runner, wrong=0, name_bytes=0):
    """The standard session after `wrong` wrong menu numbers, with a name
    of name_bytes letters N before Tom's, given a block at a time."""
    stdin = runner.text.typed(typed(standard().steps))
    head, tail = stdin.split(b"Tom", 1)

    def feed():
        block = b"0\n" * 65536
        for _ in range(wrong // 65536):
            yield block
        yield b"0\n" * (wrong % 65536)
        yield head
        block = b"N" * (1 << 20)
        for _ in range(name_bytes >> 20):
            yield block
        yield b"N" * (name_bytes & ((1 << 20) - 1))
        yield b"Tom" + tail
    return feed


def peaks(runner, feed, holds, runs=3):
    """The program's peak memory in each of a few runs, lowest first (None
    where it is not measured), and what went wrong in them."""
    found, problems = [], []
    for _ in range(runs):
        with tempfile.TemporaryDirectory() as d:
            try:
                result = runner.run(None, d, feed=feed, measure=True, timeout=max(HANG, runner.options.timeout))
            except TimeoutError as e:
                return None, problems + [str(e)]
            problems += holds(runner, result, d)
        found.append(result.peak)
    return (None if None in found else sorted(found)), problems


def ended_well(runner, result, d):
    """The session went through: status 0, the refusals and the last
    prompt shown, date.txt written."""
    path = os.path.join(d, "date.txt")
    written = os.path.isfile(path) and open(path, "rb").read().endswith(runner.text.written("11 Zed\n"))
    shown = runner.text.typed(RETRY) * 10000 in result.out and result.out.endswith(
        runner.text.written(shown_of(standard().steps[-2:])))
    return [] if result.status == 0 and written and shown else \
        [f"status {result.status}, date.txt written: {written}, the dialogue shown: {shown}"]


def name_kept(runner, result, d):
    kept = runner.text.written(f"7 {'N' * runner.options.keep}\n")
    got = open(os.path.join(d, "date.txt"), "rb").read() if result.status == 0 else b""
    return [] if got.startswith(kept) else [f"status {result.status}, date.txt {got[:40]!r}"]


def retries_shown(runner, result, d):
    want = runner.text.typed(RETRY) * 1000000
    return [] if result.status == 0 and want in result.out else [f"status {result.status}"]


class Baseline:
    """The median peak of a few runs of a session that fills every buffer:
    ten thousand wrong menu numbers, and a name of 64 KiB. Measured once,
    for the rows that need it."""
    def __init__(self):
        self.measured = None

    def measure(self, runner):
        """(the figure or None, what went wrong)"""
        if self.measured is None:
            found, problems = peaks(runner, session_fed(runner, wrong=10000, name_bytes=65536), ended_well)
            self.measured = (found and found[len(found) // 2]), problems
        return self.measured


@dataclasses.dataclass
class BaselineRow:
    name: str
    baseline: Baseline

    def run(self, runner):
        _, problems = self.baseline.measure(runner)
        if not runner.peak and not problems:
            raise LeftOut("peak memory not measured (no --peak): the run held, its memory is unknown")
        runner.check(self.name, not problems, "; ".join(problems))


@dataclasses.dataclass
class Heavy:
    """A huge input: the run gives what holds() checks, and its lowest peak
    stays within a quarter of the baseline's, where memory is measured."""
    name: str
    baseline: Baseline
    holds: object
    wrong: int = 0
    name_bytes: int = 0

    def run(self, runner):
        plain, _ = self.baseline.measure(runner)
        found, problems = peaks(runner, session_fed(runner, self.wrong, self.name_bytes), self.holds)
        peak = found and found[0]
        flat = peak is None or plain is None or peak <= plain * 1.25
        runner.check(self.name, not problems and flat, f"{problems}, peak {peak} KiB against {plain} KiB")
