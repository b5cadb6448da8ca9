"""Running the program: its processes, the kinds of standard stream it gets,
the rows' Case, the Runner that runs a case and compares what it gives, and
the failure reports, decoded in the build's encoding."""
import atexit
import dataclasses
import difflib
import fcntl
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time

from dialogue.model import STANDARD, encode, logged, shown, typed

ROOT = os.geteuid() == 0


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
    def keep(self):
        """Bytes of a name the build keeps."""
        return 7 if self.encoding == "GBK" else 10

    @property
    def text(self):
        return Text(self.encoding, self.crlf)


class Text:
    """The build's text: GBK or UTF-8, with CR LF line ends where Windows
    writes them; and what differs between two outputs, in readable lines."""
    def __init__(self, encoding, crlf):
        self.encoding, self.crlf = encoding, crlf
        self.codec = "gbk" if encoding == "GBK" else "utf-8"

    def written(self, text):
        """text as the program writes it, on a stream or in date.txt."""
        return encode(text, self.encoding, self.crlf)

    def typed(self, text):
        """text as the operator types it."""
        return encode(text, self.encoding, False)

    def lines(self, data):
        """data decoded, split at the build's line ends; a byte that does not
        decode, and any other control character but a tab, is shown escaped."""
        text = data.decode(self.codec, "backslashreplace")
        return [line.translate(VISIBLE) for line in text.split("\r\n" if self.crlf else "\n")]

    def compare(self, what, got, want):
        """No problem where got is want; else one: a few lines of unified
        diff around the first difference, wanted lines marked - and got +."""
        if got == want:
            return []
        if got is None:
            return [f"{what} is missing"]
        old, new = self.lines(want), self.lines(got)
        first = next((i for i, (a, b) in enumerate(zip(old, new)) if a != b), min(len(old), len(new)))
        start = max(0, first - 3)
        old, new = clipped(old[start:first + 6], new[start:first + 6], first - start)
        hunk = list(difflib.unified_diff(old, new, "wanted", "got", n=3, lineterm=""))[:16]
        hunk = [re.sub(r"^@@ -(\d+)(,\d+)? \+(\d+)", lambda m: f"@@ -{int(m[1]) + start}{m[2] or ''}"
                       f" +{int(m[3]) + start}", line) for line in hunk]
        if not hunk:  # the lines read the same; the bytes do not
            hunk = [f"wanted {want[-120:]!r}", f"got    {got[-120:]!r}"]
        return [f"{what} differs from line {first + 1}:\n" + "\n".join(hunk)]


VISIBLE = {c: f"\\x{c:02x}" for c in [*range(0, 9), *range(10, 32), 0x7f]}
VISIBLE.update({ord("\r"): "\\r", ord("\n"): "\\n"})


def clipped(old, new, at, width=60):
    """Long lines cut to what shows the difference: the first differing pair
    around its first differing character, the rest at its start."""
    def cut(line, start):
        return ("…" if start else "") + line[start:start + 2 * width] + \
            ("…" if len(line) > start + 2 * width else "")
    column = 0
    if at < len(old) and at < len(new):
        a, b = old[at], new[at]
        column = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    start = max(0, column - width)
    return ([cut(line, start if i == at else 0) for i, line in enumerate(old)],
            [cut(line, start if i == at else 0) for i, line in enumerate(new)])


@dataclasses.dataclass
class Lines:
    """A dialogue given step by step, where it is no Session of the model:
    the steps and what date.txt holds after them (None: not compared)."""
    steps: list
    file: str = None
    written: bool = True


@dataclasses.dataclass
class Run:
    """What a row's check looks at: the folder the program ran in, what
    date.txt gets in the case, in the build's text, and that text."""
    folder: str
    lines: bytes
    text: Text

    def path(self, *names):
        return os.path.join(self.folder, *names)


@dataclasses.dataclass
class Case:
    """One run of the program and what it must give: standard output as the
    dialogue writes it, date.txt, the exit status and the whole of standard
    error; then the row's own check. A row names only what differs from the
    standard session run through pipes."""
    name: str
    dialogue: object = STANDARD  # a model.Session, or Lines
    status: int = 0
    stderr: str = ""             # None: not compared
    check_file: bool = True      # date.txt compared with what the dialogue writes
    fails: str = None            # date.txt fails with this message: 写入成功 not said,
                                 # status 1, date.txt left to the row's check
    setup: object = None         # setup(folder), before the run
    check: object = None         # check(Run) returns what else is wrong
    preexec: object = None       # runs in the child, before the program
    user: tuple = None           # (uid, gid, groups) to run as, where we are root
    folder_mode: int = None      # the folder's mode for that user
    trace: list = None           # a command the program runs under (strace)
    sysctl: dict = None          # kernel settings for the run, restored after it
    stdout: str = "pipe"         # a kind of STDOUT_KINDS
    stdin: str = "pipe"          # a kind of STDIN_KINDS
    stderr_to: str = "pipe"      # "full": a full disk
    merged: bool = False         # standard error goes where standard output goes

    def __post_init__(self):
        if self.fails is not None:
            assert self.status == 0 and self.stderr == "", f"{self.name}: fails says both"
            self.status, self.stderr, self.check_file = 1, self.fails, False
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


# Every process group the suite started, killed should the suite end first.
STARTED = set()


def kill_started():
    for group in list(STARTED):
        try:
            os.killpg(group, signal.SIGKILL)
        except OSError:
            pass
    STARTED.clear()


atexit.register(kill_started)
signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))


def start(command, **how):
    """Starts a process in a group of its own, so that it and everything it
    starts can be killed at once."""
    proc = subprocess.Popen(command, start_new_session=True, **how)
    STARTED.add(proc.pid)
    return proc


def finish(proc, timeout):
    """Waits for proc; kills its whole group when its time is up."""
    deadline = time.monotonic() + timeout
    while True:
        pid, status, _ = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            break
        if time.monotonic() > deadline:
            os.killpg(proc.pid, signal.SIGKILL)
            os.wait4(proc.pid, 0)
            STARTED.discard(proc.pid)
            raise TimeoutError(f"no end within {timeout} s")
        time.sleep(0.002)
    STARTED.discard(proc.pid)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return proc.returncode


def never_started(wrapper, status, out):
    """The program writes its banner to standard output before anything
    else: a failed run under a wrapper that wrote nothing there was never
    started by the wrapper (Wine, at times, and with WINEDEBUG=-all it says
    little or nothing of why)."""
    return bool(wrapper) and status != 0 and not out


# The kernel's protections are one setting for the whole machine: a row that
# sets one holds this lock from saving it to restoring it, so that suites run
# side by side leave the machine as they found it.
SETTINGS_LOCK = "/run/lock/contest-protected.lock"
PENDING = {}  # settings changed and not yet restored, restored at exit whatever ends the suite


def restore_settings():
    for key, value in list(PENDING.items()):
        with open(f"/proc/sys/{key}", "w") as f:
            f.write(value)
        del PENDING[key]


atexit.register(restore_settings)


class kernel_settings:
    """Sets kernel settings (a dict of /proc/sys keys) for a while, under
    the lock, and puts back what they were."""
    def __init__(self, settings):
        self.settings = settings or {}

    def __enter__(self):
        if not self.settings:
            return
        folder = os.path.dirname(SETTINGS_LOCK)
        self.lock = open(SETTINGS_LOCK if os.path.isdir(folder) else
                         os.path.join(tempfile.gettempdir(), os.path.basename(SETTINGS_LOCK)), "a")
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        try:
            for key, value in self.settings.items():
                with open(f"/proc/sys/{key}") as f:
                    PENDING.setdefault(key, f.read())
                with open(f"/proc/sys/{key}", "w") as f:
                    f.write(value)
        except BaseException:
            self.__exit__()
            raise

    def __exit__(self, *_):
        if not self.settings:
            return
        try:
            restore_settings()
        finally:
            self.lock.close()  # and with it the lock


def can_make_devices():
    """Device nodes of the test's own may be made: a case that writes a
    device never touches one of the system's."""
    return ROOT and hasattr(os, "mknod")


def system_full_device():
    """The system's /dev/full, where it is the device it should be."""
    return os.path.exists("/dev/full") and stat.S_ISCHR(os.stat("/dev/full").st_mode)


def full_output(aside):
    """A full disk for a stream: a device node of the test's own where we
    may make one, else the system's /dev/full."""
    if not can_make_devices():
        return open("/dev/full", "wb")
    path = os.path.join(aside, "full")
    os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 7))
    return open(path, "wb")


# Standard output of each kind: (what the child gets, what we close once it
# runs, what we read the output from, where the output is kept).
def stdout_pipe(aside):
    return subprocess.PIPE, [], None, None


def stdout_closed(aside):
    read_end, write_end = os.pipe()
    os.close(read_end)
    return write_end, [write_end], None, None


def stdout_nonblocking(aside):
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)  # the child shares this file description
    return write_end, [write_end], os.fdopen(read_end, "rb"), None


def stdout_full(aside):
    f = full_output(aside)
    return f, [f], None, None


def stdout_log(aside):
    path = os.path.join(aside, "log")
    f = open(path, "wb")
    return f, [f], None, path


STDOUT_KINDS = {"pipe": stdout_pipe, "closed": stdout_closed, "nonblocking": stdout_nonblocking,
                "full": stdout_full, "log": stdout_log}
SHOWN_KINDS = ("pipe", "nonblocking", "log")  # the kinds we read the dialogue from


# Standard input of each kind: (what the child gets, what we close once it
# runs, the end we feed slowly, or None to feed through a pipe).
def stdin_pipe(workdir):
    return subprocess.PIPE, [], None


def stdin_directory(workdir):
    fd = os.open(workdir, os.O_RDONLY)
    return fd, [fd], None


def stdin_closed(workdir):
    return subprocess.DEVNULL, [], None  # and closed in the child


def stdin_nonblocking(workdir):
    read_end, write_end = os.pipe()
    os.set_blocking(read_end, False)  # the child shares this file description
    return read_end, [read_end], write_end


STDIN_KINDS = {"pipe": stdin_pipe, "directory": stdin_directory, "closed": stdin_closed,
               "nonblocking": stdin_nonblocking}


@dataclasses.dataclass
class Result:
    status: int
    out: bytes
    err: bytes
    peak: int = None  # KiB of the program's own memory at its peak, where measured


class Runner:
    def __init__(self, options, report):
        self.options = options
        self.report = report
        self.program = os.path.abspath(options.program)
        self.wrapper = list(options.wrapper)
        self.text = options.text
        self.peak = os.path.abspath(options.peak) if options.peak else None
        self.private = tempfile.mkdtemp()
        os.chmod(self.private, 0o755)

    def close(self):
        shutil.rmtree(self.private)

    def check(self, name, ok, detail=""):
        return self.report.check(name, ok, detail)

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
        with tempfile.TemporaryDirectory() as d, tempfile.TemporaryDirectory() as aside:
            try:
                with kernel_settings(case.sysctl):
                    if case.setup:
                        case.setup(d)
                    if case.user and ROOT:
                        os.chmod(d, case.folder_mode or 0o777)
                    result = self.run(text.typed(typed(steps)), d, case=case, aside=aside)
            except TimeoutError as e:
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
                    problems += case.check(Run(d, lines, text))
                except OSError as e:  # what the check looks for is not there
                    problems.append(f"check: {e}")
            if case.user:
                os.chmod(d, 0o700)
        self.check(case.name, not problems, "\n".join(problems))
