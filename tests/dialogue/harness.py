"""Running the program: the suite's Options, the rows' Case, and the Runner
that runs a case in a fresh folder and compares all it gives."""
import contextlib
import dataclasses
import os
import shutil
import subprocess
import tempfile
import threading
import time

from dialogue import model
from dialogue.machine import ROOT, finish, full_output, kernel_settings, never_started, start
from dialogue.model import Sizes, standard, logged, not_kept, shown, typed, unsaved
from dialogue.streams import SHOWN_KINDS, STDIN_KINDS, STDOUT_KINDS
from dialogue.text import Text


@dataclasses.dataclass
class Options:
    """What the suite was asked: the program and how to run it, its build's
    encoding, and which rows to make."""
    program: str = None
    encoding: str = "UTF-8"   # GBK or UTF-8
    crlf: bool = False        # Windows text mode: the Windows build, under Wine
    wrapper: list = ()        # a command the program runs under (wine, valgrind)
    timeout: float = 5.0
    peak: str = None          # the peak_rss helper, where memory is measured
    hold: str = None          # a Windows program that holds a file open
    reader: str = None        # a Windows program that reads a file again and again
    message_pipe: str = None  # a Windows program that runs another with a message-mode pipe as its input
    trace: bool = True        # the rows run under strace
    random: int = 200         # random sessions
    seed: int = 20261222
    cut: bool = True          # the session cut off after every token
    pairs: int = 300          # sessions run two at once
    heavy: bool = True        # the rows that feed a huge input

    @property
    def windows(self):
        return self.crlf

    @property
    def created_lost(self):
        """What standard error says as an earlier file is replaced: Wine
        takes a creation time but keeps none."""
        return not_kept("创建时间", "不支持此操作") if self.windows else ""

    @property
    def keep(self):
        """Bytes of a name the build keeps."""
        return 7 if self.encoding == "GBK" else 10

    @property
    def text(self):
        return Text(self.encoding, self.crlf)


@dataclasses.dataclass
class Lines:
    """A dialogue given step by step, where it is no Session of the model:
    the steps and what date.txt holds after them (None: not compared)."""
    steps: list
    file: str = None


class LeftOut(Exception):
    """A row this machine cannot run, and why: reported as skipped."""


@dataclasses.dataclass
class Missing:
    """The rows a missing tool or right leaves out, as one row that says
    which and why, so that nothing leaves the suite unseen."""
    name: str
    why: str

    def run(self, runner):
        raise LeftOut(self.why)


def for_default_size(row):
    """A row written out for three contestants and ten judges: left out,
    saying so, where the build is of another size."""
    if model.SIZES.default:
        return row
    return Missing(row.name, f"written for {Sizes().contestants} contestants and {Sizes().judges} judges, "
                             f"not {model.SIZES.contestants} and {model.SIZES.judges}")


@dataclasses.dataclass
class Run:
    """What a row's check looks at: the folder the program ran in, what
    date.txt gets in the case, in the build's text, and that text; and
    standard error, for a row whose notices are known only once it ran."""
    folder: str
    lines: bytes
    text: Text
    stderr: bytes = b""

    def path(self, *names):
        return os.path.join(self.folder, *names)


@dataclasses.dataclass
class Case:
    """One run of the program and what it must give: standard output as the
    dialogue writes it, date.txt, the exit status and the whole of standard
    error; then the row's own check. A row names only what differs from the
    standard session run through pipes."""
    name: str
    dialogue: object = dataclasses.field(default_factory=standard)  # a model.Session, or Lines
    status: int = 0
    stderr: str = ""             # None: not compared
    check_file: bool = True      # date.txt compared with what the dialogue writes
    fails: str = None            # date.txt fails with this message: 写入成功 not said, its
                                 # lines shown after it, status 1, date.txt left to the row's
                                 # check (a Session only)
    setup: object = None         # setup(folder), before the run
    teardown: object = None      # teardown(folder), after the checks, whatever happened
    check: object = None         # check(Run) returns what else is wrong
    preexec: object = None       # runs in the child, before the program
    user: tuple = None           # (uid, gid, groups) to run as, where we are root
    folder_mode: int = None      # the folder's mode for whoever runs the program
    trace: list = None           # a command the program runs under (strace)
    sysctl: dict = None          # kernel settings for the run, restored after it
    stdout: str = "pipe"         # a kind of STDOUT_KINDS
    stdin: str = "pipe"          # a kind of STDIN_KINDS
    stderr_to: str = "pipe"      # "full": a full disk
    merged: bool = False         # standard error goes where standard output goes

    def __post_init__(self):
        if self.fails is not None:
            assert self.status == 0 and self.stderr == "", f"{self.name}: fails sets the status and standard error itself"
            # What date.txt would have held follows the failure, whole.
            self.status, self.stderr, self.check_file = 1, self.fails + unsaved(self.dialogue.file), False
            self.dialogue = dataclasses.replace(self.dialogue, written=False)

    @property
    def steps(self):
        return self.dialogue.steps

    @property
    def lines(self):
        """What date.txt gets in the dialogue, whether or not it is compared."""
        return self.dialogue.file

    def run(self, runner):
        runner.case(self)


@dataclasses.dataclass
class Result:
    status: int
    out: bytes
    err: bytes
    peak: int = None  # KiB of the program's own memory at its peak, where measured


@contextlib.contextmanager
def torn_down(case, folder):
    """The case's teardown once all else is done, whatever happened."""
    try:
        yield
    finally:
        if case.teardown:
            case.teardown(folder)


class Runner:
    """Runs rows and keeps what their checks found wrong."""
    def __init__(self, options):
        self.options = options
        self.failed = []  # (the check's name, what differs), since the row began
        self.program = os.path.abspath(options.program)
        self.wrapper = list(options.wrapper)
        self.text = options.text
        self.peak = os.path.abspath(options.peak) if options.peak else None
        self.private = tempfile.mkdtemp()
        os.chmod(self.private, 0o755)

    def close(self):
        shutil.rmtree(self.private)

    def check(self, name, ok, detail=""):
        """One check of a row: a failed one is kept with what differs."""
        if not ok:
            self.failed.append((name, detail))
        return ok

    def verdict(self, row):
        """Runs the row; None when all its checks held, else what they
        found wrong as they said it (the check named, where it is not the row)."""
        self.failed = []
        row.run(self)
        if not self.failed:
            return None
        said = [(name, detail or "failed") for name, detail in self.failed]
        return "\n".join(detail if name == row.name else f"{name}: {detail}" for name, detail in said)

    def run(self, stdin, workdir, case=None, aside=None, feed=None, measure=False, timeout=None):
        """Runs the program with stdin (bytes), or what feed() yields, for
        input; returns its Result. A run the wrapper never started is run
        again (see never_started). measure: the program's peak memory."""
        case = case or Case("")
        for attempt in range(4):
            result = self.run_once(stdin, workdir, feed, case, aside, measure, timeout or self.options.timeout)
            if attempt == 3 or case.stdout != "pipe" or not never_started(self.wrapper, result.status, result.out):
                return result
            print(f"run again: {self.wrapper[0]} never started it "
                  f"(status {result.status}, stderr {result.err[-200:]!r})")

    def program_for(self, case):
        """The program, or a copy that another user may run, wherever the build is."""
        if not (case.user and ROOT):
            return self.program
        program = os.path.join(self.private, os.path.basename(self.program))
        if not os.path.exists(program):
            shutil.copy(self.program, program)
        return program

    def run_once(self, stdin, workdir, feed, case, aside, measure, timeout):
        out, closing, stdout_reader, log = STDOUT_KINDS[case.stdout](aside or workdir)
        stdin_arg, more, slow = STDIN_KINDS[case.stdin](workdir)
        closing += more
        err = subprocess.STDOUT if case.merged else subprocess.PIPE
        if case.stderr_to == "full":
            err = full_output(aside or workdir)
            closing.append(err)
        user = case.user if ROOT else None

        def child():
            if case.stdin == "closed":
                os.close(0)
            if user:
                uid, gid, groups = user
                os.setgroups(groups)
                os.setgid(gid)
                os.setuid(uid)
            if case.preexec:
                case.preexec()

        command = (case.trace or []) + self.wrapper + [self.program_for(case)]
        report = os.path.join(workdir, ".peak")
        if measure and self.peak:
            command = [self.peak, "--own", report] + command
        proc = start(command, cwd=workdir, stdin=stdin_arg, stdout=out, stderr=err, preexec_fn=child)
        for fd in closing:
            fd.close() if hasattr(fd, "close") else os.close(fd)
        result = {}

        def writer():
            if slow is not None:  # a line at a time, as a slow operator types
                with os.fdopen(slow, "wb", buffering=0) as w:
                    try:
                        for line in stdin.splitlines(keepends=True):
                            w.write(line)
                            time.sleep(0.005)
                    except BrokenPipeError:
                        pass
                return
            if proc.stdin is None:
                return
            try:
                if feed:
                    for chunk in feed():
                        proc.stdin.write(chunk)
                else:
                    proc.stdin.write(stdin)
            except (BrokenPipeError, ValueError):
                pass
            finally:
                try:
                    proc.stdin.close()
                except BrokenPipeError:
                    pass

        def reader(stream, key):
            result[key] = stream.read() if stream else b""

        threads = [threading.Thread(target=writer, daemon=True),
                   threading.Thread(target=reader, args=(stdout_reader or proc.stdout, "out"),
                                    daemon=True),
                   threading.Thread(target=reader, args=(proc.stderr, "err"), daemon=True)]
        for t in threads:
            t.start()
        finish(proc, timeout)
        for t in threads[1:]:
            t.join()
        if stdout_reader:
            stdout_reader.close()
        if log:
            result["out"] = open(log, "rb").read()
        peak = None
        if os.path.exists(report):
            peak = int(open(report).read())
            os.remove(report)
        return Result(proc.returncode, result["out"], result["err"], peak)

    def case(self, case):
        """Runs one case in a fresh folder and checks all it gives."""
        text = self.text
        steps = case.steps
        lines = text.written(case.lines or "")
        with tempfile.TemporaryDirectory() as d, tempfile.TemporaryDirectory() as aside, torn_down(case, d):
            try:
                with kernel_settings(case.sysctl):
                    if case.setup:
                        case.setup(d)
                    # The folder's mode applies to whoever runs the program:
                    # another user where we are root, else ourselves.
                    if case.folder_mode is not None or (case.user and ROOT):
                        os.chmod(d, case.folder_mode if case.folder_mode is not None else 0o777)
                    result = self.run(text.typed(typed(steps)), d, case=case, aside=aside)
            except TimeoutError as e:
                os.chmod(d, 0o700)
                return self.check(case.name, False, str(e))
            want = (logged(steps) if case.merged else shown(steps)) if case.stdout in SHOWN_KINDS else ""
            problems = text.compare("stdout", result.out, text.written(want))
            if result.status != case.status:
                problems.append(f"status {result.status}, want {case.status}")
            if case.check_file and case.lines is not None:
                path = os.path.join(d, "date.txt")
                got = open(path, "rb").read() if os.path.isfile(path) else None
                problems += text.compare("date.txt", got, lines)
            if case.stderr is not None:
                problems += text.compare("stderr", result.err, text.written(case.stderr))
            if case.check:
                try:
                    problems += case.check(Run(d, lines, text, result.err))
                except OSError as e:  # what the check looks for is not there
                    problems.append(f"check: {e}")
            os.chmod(d, 0o700)
        self.check(case.name, not problems, "\n".join(problems))
