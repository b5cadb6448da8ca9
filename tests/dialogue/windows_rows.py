"""date.txt where Windows makes it fail, and what a replaced date.txt keeps
there, under Wine: a read-only file, a hidden one, a link, and one that
another program holds open."""
import os
import subprocess

from dialogue.fixtures import EARLIER, alone, earlier, every, holds, linked, unchanged
from dialogue.harness import Case
from dialogue.machine import finish, start
from dialogue.model import cannot_open, cannot_write


def rows(options):
    if not options.windows:
        return []
    rows = [
        Case("a read-only date.txt is refused, not replaced",
             fails=cannot_open("没有权限"), setup=earlier(0o444), check=unchanged()),
        Case("a hidden date.txt stays hidden", setup=hidden, check=still_hidden),
        Case("a date.txt that links on to a file stays a link, and the file gets the content",
             setup=linked, check=every(still_a_link, holds("real/data.txt"), alone("date.txt", "link2", "real"))),
    ]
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
            Case("a date.txt another program holds, sharing all but its removal, cannot be replaced: in use",
                 fails=cannot_write("文件正被另一个程序使用"), setup=sharer.setup, check=sharer.check),
        ]
    return rows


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
