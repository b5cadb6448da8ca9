"""date.txt where Windows makes it fail, and what a replaced date.txt keeps
there, under Wine: a read-only file, a hidden one, a link, one that another
program holds open or reads again and again, and one that cmd's
redirections make the program's own stream."""
import os
import subprocess
import tempfile

from dialogue.fixtures import EARLIER, alone, earlier, every, has_mode, holds, linked, unchanged
from dialogue.harness import Case
from dialogue.machine import finish, kill_started, start
from dialogue.model import STANDARD, Session, cannot_open, cannot_write, shown, typed, unsaved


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
        Case("a date.txt that links on to a file stays a link, and the file gets the content",
             stderr=lost, setup=linked, check=every(still_a_link, holds("real/data.txt"), alone("date.txt", "link2", "real"))),
    ]
    # Windows drops a trailing dot or space from a name: the final path it
    # gives of sub/"trail." is sub/trail, another file, which must not be
    # written in its place.
    for end, what in ((".", "dot"), (" ", "space")):
        rows.append(Case(f"a date.txt linked to a name ending in a {what} is refused, the file of the name "
                         f"without it untouched", fails=cannot_open("路径在打开之后被改动"),
                         setup=trailing_link(end), check=trailing_untouched(end)))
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
    rows += [CmdRedirection(*row) for row in CMD_REDIRECTIONS]
    if options.reader:
        rows.append(ReadMeanwhile(options.reader, 30))
    return rows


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


# cmd opens a redirection's file sharing it for reading only: the program
# must know its own stream before anything opens date.txt for writing.
# (redirection, what date.txt holds before, status, standard error,
# whether the lines are on standard output, what date.txt holds after).
OWN_INPUT = cannot_open("它是本程序的标准输入")
CMD_REDIRECTIONS = [
    ("> date.txt", None, 0, "", "into date.txt"),
    (">> date.txt", EARLIER, 0, "", "into date.txt"),
    ("2> date.txt", None, 0, "", "the lines"),
    ("< date.txt", "input", 1, OWN_INPUT + unsaved(STANDARD.file), "the input"),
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
        typed_in = text.typed(typed(STANDARD.steps))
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
            problems += text.compare("stderr", err, text.written(self.stderr))
            if proc.returncode != self.status:
                problems.append(f"status {proc.returncode}, want {self.status}")
            left = sorted(os.listdir(d))
            if left != ["date.txt", "in.txt"]:
                problems.append(f"the folder holds {left}")
        runner.check(self.name, not problems, "\n".join(problems))


class ReadMeanwhile:
    """A reader that opens date.txt again and again, sharing it every way,
    as a viewer does, while runs replace it one after another: it never
    finds it locked by the program, missing or empty."""

    def __init__(self, program, runs):
        self.program, self.runs = program, runs
        self.name = f"a reader sharing date.txt every way, while {runs} runs replace it, never finds it locked"

    def run(self, runner):
        lines = runner.text.typed(typed(STANDARD.steps))
        statuses = []
        with tempfile.TemporaryDirectory() as d:
            earlier()(d)
            reader = start(["wine", self.program, "date.txt", "all"], cwd=d, stdin=subprocess.PIPE,
                           stdout=subprocess.PIPE)
            said = reader.stdout.readline()
            in_use = runner.text.written(cannot_write("文件正被另一个程序使用"))
            for _ in range(self.runs):
                result = runner.run(lines, d)
                # Wine refuses a rename over a file any program holds open, the
                # reader's look among them: under load a run may wait out its
                # second and say so. Windows itself renames over it.
                statuses.append(0 if result.status == 1 and result.err.endswith(in_use) else result.status)
            reader.stdin.close()
            finish(reader, 30)
            counts = reader.stdout.read().decode().split()
            left = sorted(os.listdir(d))
        seen = dict(zip(counts[::2], map(int, counts[1::2])))
        ok = said.startswith(b"reading") and seen.get("looks", 0) > 0 and \
            all(seen.get(k, 1) == 0 for k in ("locked", "missing", "empty", "other")) and set(statuses) == {0} \
            and left == ["date.txt"]
        runner.check(self.name, ok, f"the reader saw {seen} ({said!r}); statuses {statuses}; the folder holds {left}")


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
