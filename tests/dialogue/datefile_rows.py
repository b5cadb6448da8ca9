"""date.txt: replaced whole or refused with its reason, as a file, a link,
a FIFO or a device; what a replaced date.txt keeps; what the program does
with the file system, as strace sees it or makes it fail; and two runs
writing it at once."""
import dataclasses
import os
import re
import resource
import shutil
import signal
import stat
import subprocess
import tempfile
import threading
import time

from dialogue.fixtures import (
    EARLIER, OTHER_USER, alone, earlier, every, has_mode, holds, link_to, linked, still_link_to, unchanged)
from dialogue.harness import Case
from dialogue.machine import ROOT, can_make_devices, finish, kill_started, never_started, start, system_full_device
from dialogue.model import STANDARD, Session, cannot_open, cannot_write, query_line, typed, unconfirmed


def rows(options):
    """date.txt on every system."""
    rows = [
        Case("an earlier date.txt is replaced",
             setup=lambda d: open(os.path.join(d, "date.txt"), "w").write("old line\n" * 1000)),
        Case("date.txt that cannot be opened is reported and fails the run",
             fails=cannot_open("这是一个目录"), setup=lambda d: os.mkdir(os.path.join(d, "date.txt"))),
    ]
    if can_make_devices() or system_full_device():
        rows.append(Case("date.txt on a full disk is reported and fails the run",
                         fails=cannot_write("磁盘空间不足"), setup=full_device))
    return rows


def full_device(d):
    """date.txt as a full disk: a device node of the test's own where we
    may make one, so that a faulty build that replaced date.txt would
    replace nothing of the system's; else a link to the system's."""
    path = os.path.join(d, "date.txt")
    if can_make_devices():
        os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 7))
    else:
        os.symlink("/dev/full", path)


def posix_rows(options):
    """date.txt where a POSIX system makes it fail, and what it keeps there."""
    if options.windows:
        return []
    fifo = FifoReader()
    rows = [
        Case("a write cut short by a file-size limit leaves the earlier date.txt (SIGXFSZ ignored)",
             fails=cannot_write("文件过大"), setup=earlier(), preexec=file_size_limit(True), check=unchanged()),
        Case("a write cut short by a file-size limit leaves the earlier date.txt (ulimit -f)",
             fails=cannot_write("文件过大"), setup=earlier(), preexec=file_size_limit(False), check=unchanged()),
        Case("a new date.txt has 0666 less the umask 022", preexec=umask(0o022), check=has_mode(0o644)),
        Case("a new date.txt has 0666 less the umask 077", preexec=umask(0o077), check=has_mode(0o600)),
        Case("a new date.txt has 0666 less the umask 002", preexec=umask(0o002), check=has_mode(0o664)),
        Case("a replaced date.txt keeps its permissions",
             setup=earlier(0o604), preexec=umask(0o077), check=has_mode(0o604)),
        Case("a read-only date.txt is refused, not replaced",
             fails=cannot_open("没有权限"), setup=earlier(0o444), user=OTHER_USER, check=unchanged(0o444)),
        Case("a date.txt in a folder the operator may not write is refused",
             fails=cannot_open("没有权限"), setup=earlier(0o666), user=OTHER_USER, folder_mode=0o555,
             check=unchanged()),
        Case("a date.txt that links on to a file stays a link, and the file gets the content",
             setup=linked, check=still_linked),
        Case("a link in a subfolder is followed from that subfolder",
             setup=linked_from_subfolder,
             check=every(holds("real/data.txt"), alone("date.txt", "real"), alone("data.txt", "link", inside="real"))),
        Case("a date.txt that links to a file not yet there creates it",
             setup=dangling, check=alone("new.txt", inside="real")),
        Case("a dangling link whose new target cannot be written leaves nothing behind",
             fails=cannot_write("文件过大"), setup=dangling, preexec=file_size_limit(True),
             check=every(alone(inside="real"), still_link_to("real/new.txt"))),
        Case("a date.txt that links to a file of a 250-byte name replaces it",
             setup=long_target, check=every(holds(LONG_NAME), alone("date.txt", LONG_NAME))),
        Case("a date.txt that links to itself is refused",
             fails=cannot_open("符号链接层数过多或成环"), setup=link_to("date.txt")),
        Case("a FIFO with no reader is refused at once",
             fails=cannot_open("设备或读取端不存在"), setup=lambda d: os.mkfifo(os.path.join(d, "date.txt")),
             check=still_fifo),
        Case("a FIFO with a reader gets the lines, with standard input non-blocking",
             check_file=False, stdin="nonblocking", setup=fifo.setup, check=fifo.check),
    ]
    if ROOT:
        rows.append(Case("a device of the test's own takes the lines, with standard input non-blocking",
                         check_file=False, stdin="nonblocking", setup=null_device, check=still_device))
    rows += [
        Case("a date.txt with a second name is split, and says so",
             stderr="提示：“date.txt”另有别的名字（硬链接），它们仍是原来的内容。\n", setup=hard_linked,
             check=every(holds("other.txt", EARLIER), holds("date.txt"))),
        Case("a date.txt leading to /dev/stdout gets the lines in the dialogue, through a pipe",
             Session(shown_file=True), check_file=False, setup=link_to("/dev/stdout"),
             check=still_link_to("/dev/stdout")),
        Case("a date.txt leading to /dev/stdout gets the lines in the dialogue, into a log",
             Session(shown_file=True), check_file=False, stdout="log", setup=link_to("/dev/stdout"),
             check=still_link_to("/dev/stdout")),
        Case("a date.txt leading to /dev/stderr gets the lines there",
             stderr=STANDARD.file, check_file=False, setup=link_to("/dev/stderr"),
             check=still_link_to("/dev/stderr")),
        Case("pre-made temporary names for the run's process do not block it",
             preexec=premade_temporaries, check=holds()),
    ]
    return rows


def file_size_limit(ignore_signal):
    def child():
        resource.setrlimit(resource.RLIMIT_FSIZE, (10, 10))
        if ignore_signal:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    return child


def umask(mask):
    return lambda: os.umask(mask)


def still_linked(run):
    problems = [] if os.readlink(run.path("date.txt")) == "link2" else ["date.txt is no longer the link"]
    return problems + every(alone("date.txt", "link2", "real"), alone("data.txt", inside="real"),
                            has_mode(0o640, "real/data.txt"))(run)


def linked_from_subfolder(d):
    os.mkdir(os.path.join(d, "real"))
    earlier(name=os.path.join("real", "data.txt"))(d)
    os.symlink("real/link", os.path.join(d, "date.txt"))
    os.symlink("data.txt", os.path.join(d, "real", "link"))


def dangling(d):
    """date.txt a link to real/new.txt, which is not there."""
    os.mkdir(os.path.join(d, "real"))
    os.symlink("real/new.txt", os.path.join(d, "date.txt"))


LONG_NAME = "x" * 250


def long_target(d):
    earlier(name=LONG_NAME)(d)
    os.symlink(LONG_NAME, os.path.join(d, "date.txt"))


def still_fifo(run):
    return [] if stat.S_ISFIFO(os.stat(run.path("date.txt")).st_mode) else ["date.txt is no longer the FIFO"]


class FifoReader:
    """date.txt as a FIFO whose reader is slow: the pipe is full when the
    program comes to write, and the reader drains it a moment later."""
    FILL = 65536 - 8

    def setup(self, d):
        path = os.path.join(d, "date.txt")
        os.mkfifo(path)
        self.read_end = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        self.write_end = os.open(path, os.O_WRONLY)  # held, so that the reader sees no early end
        os.write(self.write_end, b"p" * self.FILL)
        self.got = b""
        self.thread = threading.Thread(target=self.drain, daemon=True)
        self.thread.start()

    def drain(self):
        """Reads all the program writes: to the end, once the check lets go of its own end."""
        time.sleep(0.5)
        os.set_blocking(self.read_end, True)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            chunk = os.read(self.read_end, 65536)
            if not chunk:
                break
            self.got += chunk

    def check(self, run):
        os.close(self.write_end)
        self.thread.join()
        os.close(self.read_end)
        want = b"p" * self.FILL + run.lines
        return [] if self.got == want else [f"the FIFO's reader got {self.got[-80:]!r}"]


def null_device(d):
    os.mknod(os.path.join(d, "date.txt"), 0o666 | stat.S_IFCHR, os.makedev(1, 3))


def still_device(run):
    return [] if stat.S_ISCHR(os.lstat(run.path("date.txt")).st_mode) else ["date.txt is no longer the device"]


def hard_linked(d):
    earlier()(d)
    os.link(os.path.join(d, "date.txt"), os.path.join(d, "other.txt"))


def premade_temporaries():
    for n in range(1000):
        open(f"date.txt.tmp-{os.getpid()}-{n}", "w").close()


def traced_rows(options):
    """What the program does with the file system, as strace sees it or
    makes it fail."""
    if options.windows or not options.trace:
        return []
    if not shutil.which("strace"):
        print("strace is missing: the rows that watch the system calls are left out")
        return []
    trace = TraceLog()
    return [
        Case("the folder's fsync failing with EIO leaves the new date.txt, said to be unconfirmed",
             dialogue=Session(written=False), status=1, stderr=unconfirmed("输入输出错误"),
             trace=failing_fsync("EIO")),
        Case("the folder's fsync failing with EINVAL is no failure", trace=failing_fsync("EINVAL")),
        Case("the temporary file is made private and exclusive",
             setup=earlier(0o644), trace=trace.command(), check=trace.private_temporary),
    ]


def failing_fsync(errno_name):
    """The second fsync, the folder's, fails with errno_name."""
    return ["strace", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e", f"inject=fsync:error={errno_name}:when=2"]


class TraceLog:
    """The program's openat calls, as strace sees them."""
    def __init__(self):
        self.log = os.path.join(tempfile.gettempdir(), f"contest-trace-{os.getpid()}")

    def command(self):
        return ["strace", "-qq", "-f", "-o", self.log, "-e", "trace=openat"]

    def private_temporary(self, run):
        lines = open(self.log).read().splitlines()
        os.remove(self.log)
        made = [line for line in lines if ".tmp-" in line]
        if len(made) != 1:
            return [f"want one temporary file made, strace shows {made}"]
        problems = [] if "O_EXCL" in made[0] and made[0].rstrip().split(", ")[-1].startswith("0600)") else \
            [f"the temporary file is not made exclusive and private: {made[0]}"]
        name = re.search(r'"([^"]*\.tmp-[^"]*)"', made[0]).group(1)
        if re.fullmatch(r"date\.txt\.tmp-\d+-\d+", name):
            problems.append(f"the temporary name {name} can be guessed")
        return problems + has_mode(0o644)(run) + holds()(run)


@dataclasses.dataclass
class TwoAtOnce:
    """Two sessions at once in one folder, again and again: date.txt is
    always one run's whole content, and nothing else is left beside it."""
    pairs: int

    @property
    def name(self):
        return f"two sessions at once, {self.pairs} times: date.txt is always one run's"

    def run(self, runner):
        sessions = [Session(appended=(11, "Z")),
                    Session(appended=(-1234567890, "Amyamy"), query="8",
                            found=[query_line(8, "Ann", 100, 10, 10, "10.00")])]
        inputs = [runner.text.typed(typed(s.steps)) for s in sessions]
        files = [runner.text.written(s.file) for s in sessions]
        bad, unstarted = [], 0
        with tempfile.TemporaryDirectory() as d, tempfile.TemporaryDirectory() as logs:
            # Each run's streams go to files: a helper that Wine starts may hold a pipe open.
            names = [os.path.join(logs, f"run{i}") for i in range(2)]
            n = 0
            while n < self.pairs and not bad:
                streams = [(open(name + ".out", "wb+"), open(name + ".err", "wb+")) for name in names]
                procs = [start(runner.wrapper + [runner.program], cwd=d, stdin=subprocess.PIPE,
                               stdout=out, stderr=err) for out, err in streams]
                for proc, data in zip(procs, inputs):
                    proc.stdin.write(data)
                    proc.stdin.close()
                try:
                    statuses = [finish(proc, runner.options.timeout) for proc in procs]
                except TimeoutError as e:
                    kill_started()
                    bad.append(f"pair {n}: {e}")
                    break
                shown, errors = [], []
                for out, err in streams:
                    out.seek(0)
                    err.seek(0)
                    shown.append(out.read())
                    errors.append(err.read())
                    out.close()
                    err.close()
                if any(never_started(runner.wrapper, status, out) for status, out in zip(statuses, shown)):
                    unstarted += 1
                    if unstarted <= 3:
                        continue
                got = open(os.path.join(d, "date.txt"), "rb").read()
                if statuses != [0, 0] or got not in files or os.listdir(d) != ["date.txt"]:
                    bad.append(f"pair {n}: status {statuses}, stderr {errors}, stdout ending "
                               f"{[out[-120:] for out in shown]}, date.txt {got!r}, folder {os.listdir(d)}")
                n += 1
        if unstarted:
            print(f"two sessions at once: {unstarted} pair(s) run again, a run never started by {runner.wrapper[0]}")
        runner.check(self.name, not bad, "\n".join(bad))


def concurrent_rows(options):
    return [TwoAtOnce(options.pairs)] if options.pairs else []
