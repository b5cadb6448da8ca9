"""date.txt where Windows makes it fail, and what a replaced date.txt keeps
there, under Wine: a read-only file, a hidden one, a link, one that another
program holds open or reads again and again, one that cmd's redirections
make the program's own stream, a name Windows has no words of the
program's for, a folder that lets no temporary go, and a folder whose flush
the file system refuses or fails."""
import os
import re
import shutil
import stat
import subprocess
import tempfile
import time

from dialogue.fixtures import EARLIER, OTHER, WrittenOver, alone, earlier, every, has_mode, holds, linked, unchanged
from dialogue.datefile_rows import two_sessions
from dialogue.harness import Case
from dialogue.machine import ROOT, STARTED, finish, kill_started, start
from dialogue.model import (
    standard, Session, cannot_open, cannot_write, query_line, shown, typed, unconfirmed, unsaved)
from dialogue.replacement_rows import append_only, append_only_supported, not_append_only
from dialogue.traced_rows import injected


def rows(options):
    if not options.windows:
        return []
    lost = options.created_lost
    rows = [
        Case("a date.txt without write permission is refused as read-only, not replaced",
             fails=cannot_open("文件为只读"), setup=earlier(0o444), check=unchanged()),
        Case("a date.txt with the read-only attribute is refused as read-only, not replaced",
             fails=cannot_open("文件为只读"), setup=read_only, check=unchanged()),
        Case("a hidden date.txt stays hidden", stderr=lost, setup=hidden, check=still_hidden),
        # The new file's DACL is left alone where it is already the earlier
        # one's: Wine, made to set one, widens the file's mode to 0770.
        Case("an earlier date.txt of mode 0644 keeps its mode", stderr=lost, setup=earlier(0o644), preexec=lambda: os.umask(0o022),
             check=has_mode(0o644)),
        # Its file, of mode 0640, keeps others out: it is written over in
        # place (see below).
        Case("a date.txt that links on to a file stays a link, and the file gets the content",
             stderr=WRITTEN_OVER, setup=linked, preexec=lambda: os.umask(0o022),
             check=every(still_a_link, holds("real/data.txt"), has_mode(0o640, "real/data.txt"),
                         alone("date.txt", "link2", "real"))),
    ]
    # Wine keeps no DACL of ours: a new file there is made as any (0644 under
    # umask 022), and could be opened before the earlier file's DACL is set
    # on it. Where that lets in anyone the earlier file keeps out, date.txt
    # is written over in place.
    for mode in (0o600, 0o640):
        kept = WrittenOver(earlier(mode))
        rows.append(Case(f"an earlier date.txt of mode {mode:o} is written over in place: a new file would let "
                         "others open it first", stderr=WRITTEN_OVER, setup=kept.setup,
                         preexec=lambda: os.umask(0o022), check=kept.check))
    # Windows drops a trailing dot or space from a name: the final path it
    # gives of sub/"trail." is sub/trail, another file, which must not be
    # written in its place.
    for end, what in ((".", "dot"), (" ", "space")):
        rows.append(Case(f"a date.txt linked to a name ending in a {what} is refused, the file of the name "
                         f"without it untouched", fails=cannot_open("路径在打开之后被改动"),
                         setup=trailing_link(end), check=trailing_untouched(end)))
    rows += [
        Case("a date.txt linked to a name Windows calls invalid is refused by error 123 and the system's words",
             status=1, stderr=None, dialogue=Session(written=False), check_file=False, setup=invalid_name_link,
             check=every(system_error(123), holds("sub/a*b?c", EARLIER), alone("date.txt", "sub"))),
        Case("a date.txt linked to a read-only file is refused as read-only, as the file is",
             fails=cannot_open("文件为只读"), setup=read_only_link, check=holds("real.txt", EARLIER)),
        Case("a date.txt linked to a folder is refused as a folder, as the target is",
             fails=cannot_open("这是一个目录"), setup=folder_link, check=alone("date.txt", "real")),
    ]
    if ROOT:
        rows.append(Case("an earlier date.txt of another owner is written over in place: its owner, mode and file kept",
                         stderr=WRITTEN_OVER, setup=ANOTHERS.setup, check=every(ANOTHERS.check, holds(), alone("date.txt"))))
    if ROOT and append_only_supported():
        rows.append(Case("a temporary that an append-only folder keeps after a failure is named",
                         status=1, stderr=None, dialogue=Session(written=False), check_file=False,
                         setup=append_only, teardown=not_append_only, check=temporary_named))
    rows.append(Case("a date.txt linked to a path too long for Wine to name is refused as too long, nothing changed",
                     fails=cannot_open("路径过长"), setup=long_path_link,
                     check=every(holds(LONG_PATH, EARLIER), alone("data.txt", inside=LONG_PATH.rsplit("/", 1)[0]))))
    if options.hold:
        holder, maker, sharer = Holder(options.hold), Holder(options.hold, "make"), Holder(options.hold, "share")
        rows += [
            Case("a date.txt another program holds open is refused as in use",
                 fails=cannot_open("文件正被另一个程序使用"), setup=holder.setup, check=holder.check),
            Case("a date.txt another program has just made and holds is refused as in use, and stays its",
                 fails=cannot_open("文件正被另一个程序使用"), setup=maker.setup, check=maker.check),
            # Its creation time was never lost: the new file never took its place.
            Case("a date.txt another program holds, sharing all but its removal, cannot be replaced: in use",
                 fails=cannot_write("文件正被另一个程序使用"), setup=sharer.setup, check=sharer.check),
        ]
    if options.trace and shutil.which("strace"):
        # Wine flushes a folder with an fsync of its own descriptor, which
        # strace makes fail, that call alone: Wine gives Windows' error
        # for the errno (EINVAL an invalid parameter, EOPNOTSUPP not
        # supported, EACCES access denied, EIO its own pick).
        rows += [Case(f"a folder whose flush the file system refuses ({name}) fails nothing, date.txt replaced",
                      stderr=lost, setup=earlier(), trace=folder_flush_failing(name))
                 for name in ("EINVAL", "EOPNOTSUPP", "EACCES")]
        rows.append(Case("a folder whose flush fails on the device leaves the new date.txt, said to be unconfirmed "
                         "by Windows' error", dialogue=Session(written=False), status=1, stderr=None,
                         trace=folder_flush_failing("EIO"), check=unconfirmed_by_system_error))
    rows += [
        Case("a FIFO named date.txt is refused, as on Linux where it has no reader: Wine cannot tell",
             fails=cannot_open("设备或读取端不存在"), setup=lambda d: os.mkfifo(os.path.join(d, "date.txt")),
             check=still_fifo),
        Case(f"a date.txt linked to a file of a {len(WIDE_NAME.encode())}-byte name in UTF-8: its temporary's "
             f"name fits the file system", stderr=lost, setup=wide_link, check=every(holds(WIDE_NAME), alone("date.txt", WIDE_NAME))),
    ]
    if ROOT and options.hold:
        locker = LockHolder(options.hold)
        rows.append(Case("another's date.txt that a reader holds a read lock on is refused as in use, not written "
                         "in place", fails=cannot_write("文件正被另一个程序使用"), setup=locker.setup,
                         check=locker.check))
    if ROOT and options.trace and shutil.which("strace"):
        rows.append(InPlaceTurns())
    if options.trace and shutil.which("strace"):
        rows.append(WatchedFlush())
    rows += [CmdRedirection(*row) for row in CMD_REDIRECTIONS]
    if options.reader:
        rows += [ReadMeanwhile(options.reader, 30, sharing) for sharing in ("all", "rd", "rw", "r")]
    if options.message_pipe:
        rows.append(MessagePipe(options.message_pipe))
    return rows


WRITTEN_OVER = "提示：“date.txt”换成新文件会失去原有的所有者、属组或访问权限，已直接写在原文件上。\n"


class Anothers:
    """An earlier date.txt of another user's (Wine names its owner
    ANONYMOUS), which no new file of ours can be: it must stay the very
    file, with its owner and mode, and take the content."""
    def __init__(self):
        self.before = {}

    def setup(self, d):
        path = os.path.join(d, "date.txt")
        earlier(0o646)(d)
        os.chown(path, OTHER, OTHER)
        self.before[d] = os.stat(path)

    def check(self, run):
        was, now = self.before.pop(run.folder), os.stat(run.path("date.txt"))
        kept = [(what, getattr(was, f), getattr(now, f)) for what, f in
                (("file", "st_ino"), ("owner", "st_uid"), ("group", "st_gid"), ("mode", "st_mode"))]
        return [f"date.txt's {what} was {a}, is {b}" for what, a, b in kept if a != b]


ANOTHERS = Anothers()


def invalid_name_link(d):
    """date.txt -> sub/a*b?c: a name Windows cannot hold."""
    os.mkdir(os.path.join(d, "sub"))
    earlier(name=os.path.join("sub", "a*b?c"))(d)
    os.symlink("sub/a*b?c", os.path.join(d, "date.txt"))


def said(run):
    """Standard error as text, its line ends "\\n"."""
    return run.stderr.decode(run.text.encoding, "replace").replace("\r\n", "\n")


def system_error(code):
    """Standard error says that date.txt could not be opened, for the
    Windows error code by its number, with the system's words where it has
    any, and nothing else but the lines it would have held."""
    def check(run):
        want = failed_save(rf"错误：无法打开文件“date\.txt”：系统错误（错误码 {code}(：[^\n（）]+)?）。\n")
        return [] if re.fullmatch(want, said(run)) else [f"stderr is {said(run)!r}, want {want!r}"]
    return check


def folder_flush_failing(errno_name):
    """strace, making the flush of the run's folder fail with errno_name."""
    return injected("fsync", errno_name, path=".")


def unconfirmed_by_system_error(run):
    """Standard error says, and says alone, that the new content may not be
    on the disk, for a Windows error by its number (and words)."""
    want = re.escape(unconfirmed("@")).replace("@", r"系统错误（错误码 \d+(：[^\n（）]+)?）")
    return [] if re.fullmatch(want, said(run)) else [f"stderr is {said(run)!r}, want {want!r}"]


def read_only_link(d):
    """date.txt -> real.txt, which may not be written."""
    earlier(0o444, "real.txt")(d)
    os.symlink("real.txt", os.path.join(d, "date.txt"))


def folder_link(d):
    os.mkdir(os.path.join(d, "real"))
    os.symlink("real", os.path.join(d, "date.txt"))


def temporary_named(run):
    """The one temporary the folder kept is named, once, on standard error,
    which ends with the failure to write date.txt (and the lines it would
    have held); then the folder is an
    ordinary one again, for the harness to clear. (Wine opens a file for
    its removal in a folder that refuses removal: the rename refused there
    reads as in use.)"""
    not_append_only(run.folder)
    left = sorted(set(os.listdir(run.folder)) - {"date.txt"})
    problems = [] if len(left) == 1 and re.fullmatch(r"date\.txt\.tmp-[A-Za-z0-9]{8}", left[0]) else \
        [f"want one temporary left, the folder holds {left}"]
    err = said(run)
    notices = re.findall(r"提示：未能删除临时文件“([^”]*)”（[^）]+）。\n", err)
    if notices != left:
        problems.append(f"the temporaries named are {notices}, want {left}: stderr {err!r}")
    if not re.search(failed_save(r"错误：无法写入文件“date\.txt”：[^\n]+。\n") + "$", err):
        problems.append(f"stderr does not end with the failure to write date.txt: {err!r}")
    return problems + holds("date.txt", EARLIER)(run)


def read_only(d):
    earlier()(d)
    attrib("+r", d)


def trailing_link(end):
    """date.txt -> sub/trail plus end, beside another file sub/trail."""
    def setup(d):
        os.mkdir(os.path.join(d, "sub"))
        earlier(name=os.path.join("sub", "trail" + end))(d)
        with open(os.path.join(d, "sub", "trail"), "w") as f:
            f.write("another file\n")
        os.symlink("sub/trail" + end, os.path.join(d, "date.txt"))
    return setup


def trailing_untouched(end):
    def check(run):
        other = open(run.path("sub", "trail"), "rb").read()
        return holds(os.path.join("sub", "trail" + end), EARLIER)(run) + \
            ([] if other == b"another file\n" else [f"sub/trail now holds {other!r}"]) + \
            alone("date.txt", "sub")(run) + alone("trail", "trail" + end, inside="sub")(run)
    return check


# Where a save fails, standard error may show after the failure the lines
# date.txt would have held, whole.
def shown_lines():
    """The lines date.txt would have held, as standard error shows them where it could not be written."""
    return "以下是本应写入“date.txt”的内容，请另行保存：\n" + standard().file


def failed_save(failure):
    """A pattern of standard error that ends with failure, then perhaps the lines."""
    return failure + "(" + re.escape(shown_lines()) + ")?"


# cmd opens a redirection's file sharing it for reading only: the program
# must know its own stream before anything opens date.txt for writing.
# (redirection, what date.txt holds before, status, standard error,
# whether the lines are on standard output, what date.txt holds after).
OWN_INPUT = cannot_open("它是本程序的标准输入")
CMD_REDIRECTIONS = [
    ("> date.txt", None, 0, "", "into date.txt"),
    (">> date.txt", EARLIER, 0, "", "into date.txt"),
    ("2> date.txt", None, 0, "", "the lines"),
    ("< date.txt", "input", 1, OWN_INPUT + unsaved(standard().file), "the input"),
]


class CmdRedirection:
    """A session run by Wine's cmd with date.txt one of its streams."""

    def __init__(self, redirection, before, status, stderr, after):
        self.redirection, self.before, self.status, self.stderr, self.after = \
            redirection, before, status, stderr, after
        self.name = f"cmd /c \"contest.exe {redirection}\": status {status}, date.txt holds {after}"

    def run(self, runner):
        text, into = runner.text, self.after == "into date.txt"
        session = Session(shown_file=into, written=self.status == 0)
        typed_in = text.typed(typed(standard().steps))
        dialogue = text.written(shown(session.steps))
        want = {"into date.txt": (EARLIER.encode() if self.before else b"") + dialogue,
                "the lines": text.written(session.file), "the input": typed_in}[self.after]
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "date.txt")
            if self.before is not None:
                with open(path, "wb") as f:
                    f.write(typed_in if self.before == "input" else self.before.encode())
            with open(os.path.join(d, "in.txt"), "wb") as f:
                f.write(typed_in)
            program = "Z:" + runner.program.replace("/", "\\")
            source = "" if self.redirection.startswith("<") else " < in.txt"
            proc = start(["wine", "cmd", "/c", f"{program}{source} {self.redirection}"], cwd=d,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                out, err = proc.communicate(timeout=runner.options.timeout)
            except subprocess.TimeoutExpired:
                kill_started()
                return runner.check(self.name, False, "timed out")
            problems = text.compare("date.txt", open(path, "rb").read(), want)
            if self.after != "into date.txt":
                problems += text.compare("stdout", out, dialogue)
            if self.redirection.startswith("2>"):
                err = b""  # standard error went into date.txt
            if self.stderr and err == text.written(self.stderr + shown_lines()):
                err = text.written(self.stderr)
            problems += text.compare("stderr", err, text.written(self.stderr))
            if proc.returncode != self.status:
                problems.append(f"status {proc.returncode}, want {self.status}")
            left = sorted(os.listdir(d))
            if left != ["date.txt", "in.txt"]:
                problems.append(f"the folder holds {left}")
        runner.check(self.name, not problems, "\n".join(problems))


class ReadMeanwhile:
    """A reader that opens date.txt again and again, sharing it as sharing
    says (read_loop.cpp), as a viewer does, while runs replace it one after
    another: it never finds it missing or empty, and nothing is left
    beside it. A reader sharing every way never finds it locked by the
    program, and where the system renames with POSIX semantics (Windows 10
    1607 and later, on NTFS) no run fails beside it.

    One that does not share writing meets every program's open for writing,
    this one's too, and one that does not share removal meets the rename:
    each is waited for, about a second, and a run may wait it out and say
    so, as in use. Where the system has no POSIX rename (Windows before,
    other file systems, Wine), the rename is refused while any reader holds
    the file, even one that shares its removal: there a run beside the
    reader sharing every way may wait it out too."""

    def __init__(self, program, runs, sharing):
        self.program, self.runs, self.sharing = program, runs, sharing
        self.every_way = sharing == "all"
        self.name = f"a reader sharing date.txt {SHARINGS[sharing]}, while {runs} runs replace it, " + \
            ("never finds it locked" if self.every_way else "never finds it missing or empty")

    def run(self, runner):
        lines = runner.text.typed(typed(standard().steps))
        statuses = []
        with tempfile.TemporaryDirectory() as d:
            earlier()(d)
            reader = start(["wine", self.program, "date.txt", self.sharing], cwd=d, stdin=subprocess.PIPE,
                           stdout=subprocess.PIPE)
            said = reader.stdout.readline()
            never_fails = self.every_way and said.startswith(b"reading, posix rename")
            in_use = [runner.text.written(fail("文件正被另一个程序使用") + lines)
                      for fail in (cannot_open, cannot_write) for lines in ("", shown_lines())]
            for _ in range(self.runs):
                result = runner.run(lines, d)
                waited_out = result.status == 1 and any(result.err.endswith(end) for end in in_use)
                statuses.append(0 if waited_out and not never_fails else result.status)
            reader.stdin.close()
            finish(reader, 30)
            counts = reader.stdout.read().decode().split()
            left = sorted(os.listdir(d))
        seen = dict(zip(counts[::2], map(int, counts[1::2])))
        kinds = ("missing", "empty", "other") + (("locked",) if self.every_way else ())
        ok = said.startswith(b"reading") and seen.get("looks", 0) > 0 and \
            all(seen.get(k, 1) == 0 for k in kinds) and set(statuses) == {0} and left == ["date.txt"]
        runner.check(self.name, ok, f"the reader saw {seen} ({said!r}); statuses {statuses}; the folder holds {left}")


class MessagePipe:
    """A session whose input comes in messages of a message-mode pipe: one
    longer than a read takes (message_pipe.cpp puts 32 KiB of spaces before
    the first half), an empty one, and the rest. Each read takes on where
    the last stopped, an empty message ends nothing, and the run is the
    standard session's."""
    name = ("input from a message-mode pipe, a message longer than a read and an empty one, is read whole: "
            "the standard session")

    def __init__(self, program):
        self.program = program

    def run(self, runner):
        text = runner.text
        with tempfile.TemporaryDirectory() as d:
            program = "Z:" + runner.program.replace("/", "\\")
            proc = start(["wine", self.program, program], cwd=d, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
            try:
                out, err = proc.communicate(text.typed(typed(standard().steps)), timeout=runner.options.timeout)
            except subprocess.TimeoutExpired:
                kill_started()
                return runner.check(self.name, False, "timed out")
            path = os.path.join(d, "date.txt")
            saved = open(path, "rb").read() if os.path.exists(path) else b"(none)"
            problems = text.compare("stdout", out, text.written(shown(standard().steps))) + \
                text.compare("stderr", err, b"") + text.compare("date.txt", saved, text.written(standard().file))
            if proc.returncode != 0:
                problems.append(f"status {proc.returncode}, want 0")
        runner.check(self.name, not problems, "\n".join(problems))


SHARINGS = {"all": "every way", "rd": "for reading and removal", "rw": "for reading and writing",
            "r": "for reading only"}


# A file 312 characters deep: Wine cannot give its final path (it answers
# that the buffer is too small, whatever its size), so it is refused with
# that named, and nothing is made or changed.
LONG_PATH = "/".join(["d" * 60] * 5) + "/data.txt"


def long_path_link(d):
    os.makedirs(os.path.join(d, os.path.dirname(LONG_PATH)))
    earlier(name=LONG_PATH)(d)
    os.symlink(LONG_PATH, os.path.join(d, "date.txt"))


def attrib(*arguments):
    """Windows' own attrib, run under Wine in the folder given last."""
    *flags, folder = arguments
    return subprocess.run(["wine", "cmd", "/c", "attrib", *flags, "date.txt"], cwd=folder,
                          capture_output=True).stdout.decode("gbk", "replace")


def hidden(d):
    earlier()(d)
    attrib("+h", d)


def still_hidden(run):
    shown = attrib(run.folder)
    return ([] if "H" in shown.split("Z:")[0] else [f"date.txt is no longer hidden: {shown!r}"]) \
        + holds()(run)


def still_a_link(run):
    return [] if os.path.islink(run.path("date.txt")) else ["date.txt is no longer the link"]


# 80 characters of three bytes each in UTF-8: 84 UTF-16 units, 244 bytes.
WIDE_NAME = "中" * 80 + ".txt"


def wide_link(d):
    earlier(name=WIDE_NAME)(d)
    os.symlink(WIDE_NAME, os.path.join(d, "date.txt"))


def still_fifo(run):
    return [] if stat.S_ISFIFO(os.stat(run.path("date.txt")).st_mode) else ["date.txt is no longer the FIFO"]


class LockHolder:
    """Another user's date.txt, written in place, which another Windows
    program reads holding a read lock over it all through the run."""
    def __init__(self, program):
        self.program = program

    def setup(self, d):
        ANOTHERS.setup(d)
        self.proc = start(["wine", self.program, "date.txt", "lock"], cwd=d, stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE)
        self.said = self.proc.stdout.readline()

    def check(self, run):
        self.proc.stdin.close()
        finish(self.proc, 30)
        said = [] if self.said.startswith(b"held") else [f"the holder said {self.said!r}"]
        return said + ANOTHERS.check(run) + unchanged()(run)


class InPlaceTurns:
    """Two runs write another user's date.txt in place at once, each paused
    two seconds after its write (Wine's server cuts the file; the write is
    the run's own call), as a descheduled process may be:
    date.txt is one run's content whole, and each run wrote it or was
    refused as in use, its lines shown."""
    name = "two runs writing another's date.txt in place at once, each paused after its write, take turns"

    @property
    def steps(self):
        return standard().steps

    def run(self, runner):
        sessions = two_sessions()
        pause = ["strace", "-f", "-e", "quiet=attach,exit,path-resolution", "-o", "/dev/null", "-P", "date.txt",
                 "-e", "trace=write", "-e", "inject=write:delay_exit=2000000"]
        with tempfile.TemporaryDirectory() as d, tempfile.TemporaryDirectory() as logs:
            os.chmod(d, 0o755)
            ANOTHERS.setup(d)
            ANOTHERS.before.pop(d)
            names = [os.path.join(logs, f"run{i}") for i in range(2)]
            streams = [(open(name + ".out", "wb+"), open(name + ".err", "wb+")) for name in names]
            procs = [start(pause + runner.wrapper + [runner.program], cwd=d, stdin=subprocess.PIPE, stdout=out,
                           stderr=err) for out, err in streams]
            for proc, session in zip(procs, sessions):
                proc.stdin.write(runner.text.typed(typed(session.steps)))
                proc.stdin.close()
            statuses = [finish(proc, runner.options.timeout) for proc in procs]
            errors = []
            for out, err in streams:
                err.seek(0)
                errors.append(err.read())
                out.close()
                err.close()
            got = open(os.path.join(d, "date.txt"), "rb").read()
            bad = [] if got in [runner.text.written(s.file) for s in sessions] else \
                [f"date.txt holds {got!r}: no one run's content whole"]
            for n, (status, said) in enumerate(zip(statuses, errors)):
                written = runner.text.written(WRITTEN_OVER)
                refused = runner.text.written(cannot_write("文件正被另一个程序使用") + unsaved(sessions[n].file))
                if not ((status == 0 and said == written) or (status == 1 and said == refused)):
                    bad.append(f"run {n}: status {status}, stderr {said!r}: neither written nor refused as in use")
            if 0 not in statuses:
                bad.append("neither run wrote date.txt")
            if sorted(os.listdir(d)) != ["date.txt"]:
                bad.append(f"the folder holds {sorted(os.listdir(d))}")
        runner.check(self.name, not bad, "\n".join(bad))


class WatchedFlush:
    """A date.txt of mode 0600, whose run is paused two seconds at its first
    flush (Wine's FlushFileBuffers is the run's own fsync), as a
    descheduled process may be, while the folder is looked at again and
    again throughout: no file beside date.txt ever holds a byte while it
    grants anyone more than date.txt does. A new file made there as any
    program makes one (0644) would have."""
    name = "a date.txt of mode 0600, its run paused at its first flush: no file beside it holds a byte and grants more"

    @property
    def steps(self):
        return standard().steps

    def run(self, runner):
        pause = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync",
                 "-e", "inject=fsync:delay_exit=2000000:when=1"]
        seen = set()
        with tempfile.TemporaryDirectory() as d:
            os.chmod(d, 0o755)
            earlier(0o600)(d)
            proc = start(pause + runner.wrapper + [runner.program], cwd=d, stdin=subprocess.PIPE,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=lambda: os.umask(0o022))
            proc.stdin.write(runner.text.typed(typed(standard().steps)))
            proc.stdin.close()
            looks, deadline = 0, time.monotonic() + runner.options.timeout
            while proc.poll() is None and time.monotonic() < deadline:
                looks += 1
                for entry in os.scandir(d):
                    if entry.name == "date.txt":
                        continue
                    try:
                        st = entry.stat(follow_symlinks=False)
                    except FileNotFoundError:
                        continue
                    if st.st_size > 0 and st.st_mode & 0o077:
                        seen.add(f"{entry.name} held {st.st_size} bytes with mode {stat.S_IMODE(st.st_mode):o}")
                time.sleep(0.001)
            if proc.returncode is None:
                finish(proc, 0)
            STARTED.discard(proc.pid)
            status = proc.returncode
            got = open(os.path.join(d, "date.txt"), "rb").read()
            bad = sorted(seen)
            if status != 0:
                bad.append(f"the run ended with status {status}")
            if got != runner.text.written(standard().file):
                bad.append(f"date.txt holds {got!r}")
            if sorted(os.listdir(d)) != ["date.txt"]:
                bad.append(f"the folder holds {sorted(os.listdir(d))}")
        runner.check(self.name, not bad, "\n".join(bad) or f"{looks} looks")


class Holder:
    """Another Windows program that holds date.txt open, sharing it with no
    one: an earlier date.txt, or one it makes itself."""
    SAVED = "held by another program\r\n"

    def __init__(self, program, how=None):
        self.program, self.how = program, how  # how: None, "make" or "share", as hold.cpp takes it
        self.make = how == "make"

    def setup(self, d):
        if not self.make:
            earlier()(d)
        self.proc = start(["wine", self.program, "date.txt"] + ([self.how] if self.how else []), cwd=d,
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.said = self.proc.stdout.readline()

    def check(self, run):
        self.proc.stdin.close()
        finish(self.proc, 30)
        said = [] if self.said.startswith(b"held") else [f"the holder said {self.said!r}"]
        if not self.make:
            return said + unchanged()(run)
        got = open(run.path("date.txt"), "rb").read()
        return said + ([] if got == self.SAVED.encode() else [f"the holder's date.txt now holds {got!r}"]) \
            + alone("date.txt")(run)
