"""date.txt while something else happens to it: a standard stream closed,
date.txt the program's own stream, another program writing it or removing
it inside a window that strace holds open, a reader polling it while runs
replace it, and a run killed at each of its system calls. Every time the
name holds its earlier content or all of a new one, never less, and a run
removes only what it made."""
import collections
import dataclasses
import os
import re
import resource
import select
import shutil
import stat
import subprocess
import tempfile
import threading
import time

from dialogue.datefile_rows import attributes_supported
from dialogue.fixtures import (
    EARLIER, OTHER, OTHER_USER, acl_supported, alone, earlier, every, flags_supported, hard_linked, has_mode, holds,
    link_to, read_or_none, redirected, traced, unchanged, WrittenOver)
from dialogue.harness import Case, Lines, torn_down
from dialogue.machine import ROOT, finish, kernel_settings, kill_started, start
from dialogue.model import (
    BANNER, FILE_DONE, PROMPT, standard, O, Session, cannot_open, cannot_write, failure, not_kept, shown,
    split_links, typed, unsaved, written_over, written_over_folder)
from dialogue.shared_folder_rows import as_other
from dialogue.traced_rows import calls_of


def closing(fd):
    return lambda: os.close(fd)


def closing_with_one_left():
    """Standard error closed, and descriptors limited to the three standard
    ones: a stand-in takes the closed one, and no file can then be opened."""
    os.close(2)
    resource.setrlimit(resource.RLIMIT_NOFILE, (3, 3))


def umask(mask):
    return lambda: os.umask(mask)


def default_acl(d):
    """A team's folder: new files there are the group's to write, and one
    more user's, whatever the umask."""
    subprocess.run(["setfacl", "-d", "-m", "u::rw,g::rw,o::r,u:1000:rw", d], check=True)


def acl_mask_rw(run):
    acl = subprocess.run(["getfacl", "-cpn", run.path("date.txt")], capture_output=True, text=True).stdout
    want = ["user::rw-", "user:1000:rw-", "group::rw-", "mask::rw-", "other::r--"]
    got = [line for line in acl.splitlines() if line]
    return [] if got == want else [f"date.txt's ACL is {got}, want {want}"]


def long_chain(d):
    """date.txt, a link of 2,400 bytes and more, to a link of 2,000 bytes and
    more, to a file not yet there: too long as one path, not for the system."""
    os.mkdir(os.path.join(d, "real"))
    os.symlink("./" * 999 + "target.txt", os.path.join(d, "real", "second"))
    os.symlink("./" * 1200 + "real/second", os.path.join(d, "date.txt"))


def setuid_earlier(d):
    """An earlier date.txt of root's, setuid and setgid, open to everyone, in
    a folder anyone may write."""
    earlier(0o6777)(d)


def append_only_supported():
    """Whether a folder here can be made append-only (chattr +a, as root)."""
    if not shutil.which("chattr"):
        return False
    with tempfile.TemporaryDirectory() as d:
        if subprocess.run(["chattr", "+a", d], capture_output=True).returncode != 0:
            return False
        subprocess.run(["chattr", "-a", d], check=True)
        return True


def append_only(d):
    """An earlier date.txt in a folder that takes new names and lets none go:
    the rename fails, and so do the removals of the new file and the copy."""
    earlier()(d)
    subprocess.run(["chattr", "+a", d], check=True)


def not_append_only(d):
    subprocess.run(["chattr", "-a", d], capture_output=True)


def left_named(run):
    """The new content written in place; the temporary and the copy of the
    earlier content that the folder would not let go of are named on
    standard error. Then the folder is an ordinary one again, for the
    harness to clear."""
    not_append_only(run.folder)
    left = sorted(set(os.listdir(run.folder)) - {"date.txt"})
    made = [name for name in left if re.fullmatch(r"date\.txt\.tmp-[A-Za-z0-9]{8}", name)]
    kept = [name for name in left if re.fullmatch(r"date\.txt\.orig-[A-Za-z0-9]{8}", name)]
    if len(made) != 1 or len(kept) != 1 or len(left) != 2:
        return [f"want one temporary and one copy left, the folder holds {left}"]
    want = (f"提示：未能删除临时文件“{made[0]}”（没有权限）。\n" + written_over_folder()
            + f"提示：“date.txt”原来的内容另存在“{kept[0]}”中。\n")
    return run.text.compare("stderr", run.stderr, run.text.written(want)) + holds(kept[0], EARLIER)(run)


def syncfs_seen(log):
    def check(run):
        calls = traced(log)
        return [] if re.search(r"syncfs\(\d+\)\s+= 0", calls) else [f"no syncfs in: {calls[-300:]!r}"]
    return check


def the_whole_dialogue(run):
    """date.txt holds the whole dialogue, its lines in their place."""
    want = run.text.written(shown(Session(shown_file=True).steps))
    return run.text.compare("date.txt", open(run.path("date.txt"), "rb").read(), want) + alone("date.txt")(run)


def holding(data):
    """A setup and a check: date.txt holding these bytes, before and after."""
    def setup(d):
        with open(os.path.join(d, "date.txt"), "wb") as f:
            f.write(data)

    def check(run):
        return ([] if open(run.path("date.txt"), "rb").read() == data else ["date.txt was changed"]) + \
            alone("date.txt")(run)
    return setup, check


def through_unreadable(d):
    """date.txt -> a/link -> ../b/data.txt, an earlier file of the other
    user's: a, the other user's, may be searched and written but not read."""
    for name, mode in (("a", 0o300), ("b", 0o755)):
        os.mkdir(os.path.join(d, name))
        os.chown(os.path.join(d, name), OTHER, OTHER)
        os.chmod(os.path.join(d, name), mode)
    os.symlink("../b/data.txt", os.path.join(d, "a", "link"))
    earlier(0o640, os.path.join("b", "data.txt"))(d)
    os.chown(os.path.join(d, "b", "data.txt"), OTHER, OTHER)
    os.symlink("a/link", os.path.join(d, "date.txt"))


def folder_fsynced(log):
    """The new file and its folder flushed each on its own (fsync), not the
    whole file system (syncfs)."""
    def check(run):
        calls = traced(log)
        fsyncs = re.findall(r"^fsync\(\d+\)\s+= 0", calls, re.M)
        return [] if len(fsyncs) == 2 and "syncfs" not in calls else [f"want two fsyncs and no syncfs: {calls!r}"]
    return check


def both_names_kept(run):
    """date.txt and other.txt both still hold EARLIER, and nothing else is there."""
    return every(holds("date.txt", EARLIER), holds("other.txt", EARLIER), alone("date.txt", "other.txt"))(run)


def rows(options):
    """Cases of one run each."""
    if options.windows:
        return []
    split = every(holds(), holds("other.txt", EARLIER), alone("date.txt", "other.txt"))
    # A standard stream closed at the start gets a stand-in, so that date.txt
    # never takes its place: nothing meant for the stream goes into a file.
    rows = [
        Case("standard error closed: a hard-linked date.txt is split, no notice goes into either name",
             status=1, stderr=None, setup=hard_linked, preexec=closing(2), check=split),
        Case("standard output closed: a hard-linked date.txt is split, the dialogue goes into neither name",
             status=1, stderr=split_links() + failure("无法写入", "标准输出", "文件描述符无效（未打开）"),
             stdout="full", setup=hard_linked, preexec=closing(1), check=split),
        Case("standard input closed: a hard-linked date.txt and its other name are untouched",
             Lines(O(BANNER) + O(PROMPT)), status=1,
             stderr=failure("无法读取", "标准输入", "文件描述符无效（未打开）"), stdin="closed",
             setup=hard_linked, check=both_names_kept),
        Case("a date.txt that links into a folder not there is refused as not there",
             fails=cannot_open("路径不存在"), setup=link_to("nodir/x"), check=alone("date.txt")),
        Case("date.txt that leads to a closed standard error is refused, not written to its stand-in",
             status=1, stderr=None, dialogue=Session(written=False), check_file=False,
             setup=link_to("/proc/self/fd/2"), preexec=closing(2), check=alone("date.txt")),
        Case("date.txt that leads to a closed standard output fails as the closed stream, not as a folder",
             status=1, stderr=cannot_open("文件描述符无效（未打开）") + unsaved(standard().file)
             + failure("无法写入", "标准输出", "文件描述符无效（未打开）"),
             dialogue=Session(written=False), check_file=False, stdout="full", setup=link_to("/dev/stdout"),
             preexec=closing(1), check=alone("date.txt")),
        Case("date.txt that leads to a descriptor not open is refused as not there",
             fails=cannot_open("路径不存在"), setup=link_to("/proc/self/fd/3"), check=alone("date.txt")),
        Case("date.txt that is the program's own standard input is refused",
             fails=cannot_open("它是本程序的标准输入"), setup=link_to("/dev/stdin"),
             check=alone("date.txt")),
        Case("a link chain too long as one path, not for the system, is followed",
             setup=long_chain, check=every(holds("real/target.txt"), alone("second", "target.txt", inside="real"))),
    ]
    # date.txt one of the program's own streams, opened by the shell: its
    # output, whichever way it was opened for writing, gets the lines in
    # their place; its input, even opened for writing too, is refused; and a
    # stream that was opened only for reading is no output.
    typed_in, kept_in = holding(options.text.typed(typed(standard().steps)))
    rows += [
        Case("date.txt that is the program's own standard output (>date.txt) gets the lines in their place",
             check_file=False, stdout="redirected", trace=redirected(">date.txt"), check=the_whole_dialogue),
        Case("date.txt that is the program's own standard output, opened 1<>date.txt, gets the whole dialogue",
             check_file=False, stdout="redirected", setup=earlier(), trace=redirected("1<>date.txt"),
             check=the_whole_dialogue),
        Case("date.txt that is the program's own standard input, opened 0<>date.txt, is refused",
             fails=cannot_open("它是本程序的标准输入"), setup=typed_in, trace=redirected("0<>date.txt"),
             check=kept_in),
        Case("date.txt opened 1<date.txt is no output of the program's: replaced, standard output failing",
             status=1, stderr=failure("无法写入", "标准输出", "文件描述符无效（未打开）"), stdout="redirected",
             setup=earlier(), trace=redirected("1<date.txt"), check=alone("date.txt")),
    ]
    if options.trace:  # not under the leak checker, which needs descriptors of its own
        rows.append(Case("standard error closed and one descriptor left: date.txt never takes the stream's place",
                         status=1, stderr=None, dialogue=Session(written=False), check_file=False,
                         setup=earlier(), preexec=closing_with_one_left, check=unchanged()))
    if shutil.which("setfacl") and acl_supported():
        rows.append(Case("a new date.txt in a folder with a default ACL gets what the ACL gives, not the umask",
                         setup=default_acl, preexec=umask(0o077), check=acl_mask_rw))
    if ROOT and append_only_supported():
        rows.append(Case("a folder that takes new names but lets none go takes the content in place, and names what "
                         "it kept", stderr=None, setup=append_only, teardown=not_append_only, check=left_named))
    if ROOT:
        # The system takes both bits from a file that another user writes.
        over = WrittenOver(setuid_earlier, mode=0o777)
        rows.append(Case("a setuid and setgid date.txt whose owner cannot be kept is written over, and loses both bits",
                         stderr=written_over(), setup=over.setup, user=OTHER_USER, folder_mode=0o777,
                         check=over.check))
        if options.trace:
            log = os.path.join(tempfile.gettempdir(), f"contest-syncfs-{os.getpid()}.log")
            rows.append(Case("a folder that may be written but not read is flushed with its file system",
                             user=OTHER_USER, folder_mode=0o333,
                             trace=["strace", "-f", "-qq", "-o", log, "-e", "trace=syncfs"],
                             check=syncfs_seen(log)))
            log = os.path.join(tempfile.gettempdir(), f"contest-fsync-{os.getpid()}.log")
            rows.append(Case("a chain through a folder that may not be read flushes the last folder, which may",
                             user=OTHER_USER, setup=through_unreadable, check_file=False,
                             trace=["strace", "-qq", "-o", log, "-e", "trace=fsync,syncfs"],
                             check=every(holds("b/data.txt"), has_mode(0o640, "b/data.txt"), folder_fsynced(log))))
    return rows


class Race:
    """The standard session and the program, for rows that start runs themselves."""
    def __init__(self, runner):
        self.runner = runner
        self.stdin = runner.text.typed(typed(standard().steps))
        self.lines = runner.text.written(standard().file)
        self.earlier = runner.text.written(EARLIER)

    def command(self, *before):
        return [*before, *self.runner.wrapper, self.runner.program]

    def start(self, folder, *before, stdout=subprocess.DEVNULL, stderr=None):
        """Starts the session in folder under before (strace, prlimit), its
        input all given."""
        proc = start(self.command(*before), cwd=folder, stdin=subprocess.PIPE, stdout=stdout, stderr=stderr)
        proc.stdin.write(self.stdin)
        proc.stdin.close()
        return proc

    def run(self, folder, *before, stdout=subprocess.DEVNULL, during=None, timeout=None):
        """Runs the session in folder under before; during() runs meanwhile.
        Returns the status and standard error."""
        with tempfile.TemporaryFile() as err:
            proc = self.start(folder, *before, stdout=stdout, stderr=err)
            if during:
                during()
            status = finish(proc, timeout or self.runner.options.timeout * 4)
            err.seek(0)
            return status, err.read()


@dataclasses.dataclass
class HeldWindow:
    """A run is held for a second inside its replacement (strace); meanwhile
    another program does something to date.txt. Then what the folder holds
    is checked."""
    name: str
    hold: list          # strace's filter and delay
    before: list        # prlimit and the like, inside strace, so that strace is not limited
    setup: object       # setup(folder)
    meanwhile: object   # meanwhile(race, folder), inside the window
    status: int
    want: str           # "earlier", "lines" or a text date.txt holds; None: no date.txt
    left: tuple = ("date.txt",)  # what the folder holds afterwards
    at: float = 0.4              # seconds into the run that meanwhile begins
    mode: int = None             # the mode date.txt (or where it leads) has afterwards, where it is checked
    check: object = None         # check(folder, stderr, the build's Text): what else is wrong
    sysctl: dict = None          # kernel settings for the run, restored after it
    teardown: object = None      # teardown(folder), after the checks, whatever happened

    def run(self, runner):
        race = Race(runner)
        with tempfile.TemporaryDirectory() as d, torn_down(self, d):
            if self.setup:
                self.setup(d)
            timer = threading.Timer(self.at, self.meanwhile, [race, d])
            with kernel_settings(self.sysctl):
                status, err = race.run(d, "strace", "-qq", "-o", "/dev/null", *self.hold, *self.before,
                                       during=timer.start)
                timer.join()
            got = read_or_none(os.path.join(d, "date.txt"))
            want = None if self.want is None else \
                {"lines": race.lines, "earlier": race.earlier}.get(self.want, self.want.encode())
            left = sorted(os.listdir(d))
            mode = stat.S_IMODE(os.stat(os.path.join(d, "date.txt")).st_mode) if got is not None else None
            problems = self.check(d, err, runner.text) if self.check else []
            runner.check(self.name, status == self.status and got == want and left == sorted(self.left) and
                         (self.mode is None or mode == self.mode) and not problems,
                         f"status {status} (want {self.status}); date.txt holds {got!r}, want {want!r}; "
                         f"mode {mode and oct(mode)} (want {self.mode and oct(self.mode)}); "
                         f"the folder holds {left}; stderr {err.decode(runner.text.codec, 'replace')}; {problems}")


def writing(name, text):
    """Another program writes text to name, inside the window."""
    def meanwhile(race, d):
        with open(os.path.join(d, name), "w") as f:
            f.write(text)
    return meanwhile


def making_then_writing(name, text):
    """Another program makes name, empty, inside the window, and writes text
    to it a while later, as a program that saves slowly."""
    def meanwhile(race, d):
        with open(os.path.join(d, name), "w") as f:
            time.sleep(1.5)
            f.write(text)
    return meanwhile


def immutable_folder_link(d):
    """date.txt, a link to sub/target, which is not there, in a folder sub
    that takes no new file (chattr +i)."""
    os.mkdir(os.path.join(d, "sub"))
    os.symlink("sub/target", os.path.join(d, "date.txt"))
    subprocess.run(["chattr", "+i", os.path.join(d, "sub")], check=True)


def mutable_again(d):
    if os.path.isdir(os.path.join(d, "sub")):
        subprocess.run(["chattr", "-i", os.path.join(d, "sub")], check=True)


def making_device(name):
    """Another program (root) makes name a null device of the test's own, in
    a folder that takes none but for that moment."""
    def meanwhile(race, d):
        folder = os.path.dirname(os.path.join(d, name))
        subprocess.run(["chattr", "-i", folder], check=True)
        os.mknod(os.path.join(d, name), 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        subprocess.run(["chattr", "+i", folder], check=True)
    return meanwhile


def still_a_device(name):
    def check(d, err, text):
        problems = [] if stat.S_ISCHR(os.lstat(os.path.join(d, name)).st_mode) else [f"{name} is no longer the device"]
        return problems + text.compare("stderr", err, b"")
    return check


def making(name, mode):
    """Another program makes name, of mode, holding a line of its own."""
    def meanwhile(race, d):
        path = os.path.join(d, name)
        with open(path, "w") as f:
            f.write("another program's\n")
        os.chmod(path, mode)
    return meanwhile


def others_in_sticky(d):
    """A sticky folder of root's that anyone may write, and in it date.txt,
    an earlier file of the other user's."""
    os.chmod(d, 0o1777)
    earlier()(d)
    os.chown(os.path.join(d, "date.txt"), OTHER, OTHER)


def hiding_behind_link(race, d):
    """The other user moves date.txt aside and leaves a link to it in its place."""
    as_other("mv", os.path.join(d, "date.txt"), os.path.join(d, "hidden"))
    as_other("ln", "-s", "hidden", os.path.join(d, "date.txt"))


def moving_in_empty(race, d):
    """Another program puts an empty file of its own in date.txt's place."""
    open(os.path.join(d, "placeholder"), "w").close()
    os.rename(os.path.join(d, "placeholder"), os.path.join(d, "date.txt"))


def moving_in(mode):
    """Another program puts a file of its own, of mode, in date.txt's place."""
    def meanwhile(race, d):
        path = os.path.join(d, "placeholder")
        with open(path, "w") as f:
            f.write("another program's\n")
        os.chmod(path, mode)
        os.rename(path, os.path.join(d, "date.txt"))
    return meanwhile


# The run under strace, with the umask its new files get.
UMASK_022 = ["sh", "-c", 'umask 022 && exec "$@"', "sh"]


def remove_date(race, d):
    os.unlink(os.path.join(d, "date.txt"))


def another_run(race, d):
    """A whole healthy run, inside the window."""
    race.run(d)


class KilledAtEveryCall:
    """With no earlier date.txt, the run is killed at each of its system
    calls in turn: date.txt is then missing or whole, never empty or partial."""
    name = "killed at any system call, a run leaves date.txt missing or whole"

    def run(self, runner):
        race = Race(runner)
        with tempfile.TemporaryDirectory() as d:
            log = os.path.join(d, "calls")
            work = os.path.join(d, "work")
            os.mkdir(work)
            race.run(work, "strace", "-qq", "-o", log)
            # The run left alone writes the lines: a missing date.txt below is a kill's.
            whole = read_or_none(os.path.join(work, "date.txt")) == race.lines
            calls = collections.Counter(re.match(r"(\w+)\(", line).group(1)
                                        for line in open(log) if re.match(r"\w+\(", line))
            bad = [] if whole else ["the run left alone does not write date.txt's lines"]
            for call, count in sorted(calls.items()):
                if call in ("execve", "exit_group"):
                    continue
                for when in range(1, count + 1):
                    for name in os.listdir(work):
                        os.unlink(os.path.join(work, name))
                    race.run(work, "strace", "-qq", "-o", "/dev/null", "-e", f"inject={call}:signal=KILL:when={when}")
                    got = read_or_none(os.path.join(work, "date.txt"))
                    if got is not None and got != race.lines:
                        bad.append(f"killed at {call} #{when}: date.txt holds {got!r}")
            runner.check(self.name, not bad and sum(calls.values()) > 10, "\n".join(bad) or f"calls seen: {calls}")


@dataclasses.dataclass
class PolledWhileReplaced:
    """A reader polls date.txt while runs replace it, several at once: it
    finds no date.txt until the first run's is whole, then always one
    run's whole content, never an empty or a partial file; and nothing is
    left beside it."""
    runs: int = 20

    @property
    def name(self):
        return f"{self.runs} runs at once make date.txt: a reader finds it whole or not yet there, never empty"

    def run(self, runner):
        race = Race(runner)
        with tempfile.TemporaryDirectory() as d, tempfile.TemporaryDirectory() as logs:
            path = os.path.join(d, "date.txt")
            seen = collections.Counter()
            odd = []
            done = threading.Event()

            def poll():
                whole = False
                while not done.is_set():
                    got = read_or_none(path)
                    seen[got] += 1
                    if got == race.lines:
                        whole = True
                    elif got is not None or whole:
                        odd.append(got)

            reader = threading.Thread(target=poll)
            reader.start()
            procs = []
            for i in range(self.runs):
                err = open(os.path.join(logs, f"err{i}"), "wb")
                procs.append((race.start(d, stderr=err), err))
            try:
                statuses = [finish(proc, runner.options.timeout * 4) for proc, _ in procs]
            except TimeoutError as e:
                kill_started()
                statuses = [str(e)]
            done.set()
            reader.join()
            for _, err in procs:
                err.close()
            left = sorted(os.listdir(d))
            runner.check(self.name, not odd and set(statuses) == {0} and left == ["date.txt"]
                         and seen[race.lines] > 0,
                         f"statuses {statuses}; reads that were neither whole nor before the first: "
                         f"{collections.Counter(odd)}; the folder holds {left}; {sum(seen.values())} reads")


class SavedThenHeld:
    """The session stopped at menu 7, once operation 6 has replaced an
    earlier date.txt: the program holds no descriptor but its streams."""
    name = "after operation 6 the program holds no descriptor beyond its three streams"

    def run(self, runner):
        steps = standard().steps
        stdin = runner.text.typed(typed(steps[:max(i for i, (kind, _) in enumerate(steps) if kind == "in")]))
        waiting = runner.text.written(FILE_DONE + PROMPT)
        with tempfile.TemporaryDirectory() as d:
            earlier()(d)
            proc = start([runner.program], cwd=d, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL)
            proc.stdin.write(stdin)
            proc.stdin.flush()
            out, deadline = b"", time.monotonic() + runner.options.timeout
            while not out.endswith(waiting) and time.monotonic() < deadline:
                if select.select([proc.stdout], [], [], 0.1)[0]:
                    chunk = os.read(proc.stdout.fileno(), 65536)
                    if not chunk:
                        break
                    out += chunk
            held = sorted(os.listdir(f"/proc/{proc.pid}/fd"), key=int) if out.endswith(waiting) else None
            proc.stdin.write(b"7\n")
            proc.stdin.close()
            proc.stdout.read()
            status = finish(proc, runner.options.timeout)
        runner.check(self.name, held == ["0", "1", "2"] and status == 0,
                     f"at menu 7 the program holds descriptors {held} (none: it never got there), status {status}")


def race_rows(options):
    """Rows that start runs themselves, around a window or many at once."""
    rows = [PolledWhileReplaced()]
    if options.windows or not options.trace:
        return rows
    rows += [
        HeldWindow("a failing run held at its first look keeps a date.txt that appears meanwhile",
                   hold=["-P", "date.txt", "-e", "inject=all:delay_exit=1000000:when=1"],
                   before=["prlimit", "--fsize=0"], setup=None, meanwhile=writing("date.txt", "precious\n"),
                   status=1, want="precious\n"),
        # Each removal held a second: another run replaces the link's target
        # while a failing run's cleanup has looked at it and not yet acted.
        HeldWindow("a failing run held as it cleans up keeps what another run made at a link's end",
                   hold=["-e", "inject=unlinkat:delay_enter=1000000"],
                   before=["prlimit", "--fsize=0"], setup=link_to("target"), meanwhile=another_run,
                   status=1, want="lines", left=("date.txt", "target"), at=1.4),
        HeldWindow("a failing run keeps a file another program makes at a link's end while it looks",
                   hold=["-P", "date.txt", "-e", "inject=newfstatat:delay_exit=1000000:when=2"],
                   before=["prlimit", "--fsize=0"], setup=link_to("target"),
                   meanwhile=making_then_writing("target", "another program's\n"), status=1,
                   want="another program's\n", left=("date.txt", "target")),
        HeldWindow("a date.txt removed just after it was opened is opened again",
                   hold=["-P", "date.txt", "-e", "inject=openat:delay_exit=1000000:when=1"],
                   before=[], setup=earlier(), meanwhile=remove_date, status=0, want="lines"),
        HeldWindow("a date.txt removed between the look and the open is made by the open, 0666 less the umask",
                   hold=["-P", "date.txt", "-e", "inject=newfstatat:delay_exit=1000000:when=1"],
                   before=UMASK_022, setup=earlier(0o600), meanwhile=remove_date, status=0, want="lines",
                   mode=0o644),
        HeldWindow("a date.txt swapped just after it was opened is caught by its name, its own mode kept",
                   hold=["-P", "date.txt", "-e", "inject=openat:delay_exit=1000000:when=1"],
                   before=[], setup=earlier(0o644), meanwhile=moving_in(0o600), status=0, want="lines",
                   mode=0o600),
        # A file made where a dangling link leads, after the look found
        # nothing there, is met at the rename: the run begins again and
        # replaces it as an earlier file, keeping its mode.
        HeldWindow("a file made at a dangling link's end just before the rename begins the run again",
                   hold=["-e", "inject=renameat2:delay_enter=1000000"], before=[], setup=link_to("target"),
                   meanwhile=making("target", 0o604), status=0, want="lines", left=("date.txt", "target"),
                   mode=0o604),
        HeldWindow("a file made at a dangling link's end begins the run again, the rename unable to refuse it",
                   hold=["-e", "inject=renameat2:error=EINVAL:delay_enter=1000000"], before=[],
                   setup=link_to("target"), meanwhile=making("target", 0o604), status=0, want="lines",
                   left=("date.txt", "target"), mode=0o604),
        HeldWindow("a failing run keeps an empty file another program moved into date.txt's place",
                   hold=["-P", "date.txt", "-e", "inject=newfstatat:delay_exit=1000000:when=1"],
                   before=["prlimit", "--fsize=0"], setup=earlier(), meanwhile=moving_in_empty, status=1,
                   want=""),
        KilledAtEveryCall(),
    ]
    if ROOT and flags_supported():
        # A device of the test's own appears at a dangling link's end, in a
        # folder that takes no new file (chattr +i), once the look through
        # the link found nothing: found moved, opened, and written as it is.
        rows.append(HeldWindow("a device that appears at a dangling link's end while it looks takes the lines",
                               hold=["-P", "date.txt", "-e", "inject=newfstatat:delay_exit=1000000:when=3"],
                               before=[], setup=immutable_folder_link, meanwhile=making_device("sub/target"),
                               status=0, want="", left=("date.txt", "sub"), check=still_a_device("sub/target"),
                               teardown=mutable_again))
        # Held once it has written date.txt over, before it cuts it to its
        # length: another run that writes it over meanwhile waits its turn.
        over = AnotherRunOver()
        rows.append(HeldWindow("two runs writing date.txt over in place at once leave one's lines whole",
                               hold=["-e", "trace=ftruncate", "-e", "inject=ftruncate:delay_enter=500000"],
                               before=[], setup=over.setup, meanwhile=over.meanwhile, status=0,
                               want=longer().file, at=0, check=over.check, teardown=over.teardown))
    if attributes_supported():
        made = [n for n, line in enumerate(calls_of(options, noted, "openat"), 1) if ".tmp-" in line] or [0]
        rows.append(HeldWindow("an attribute the new file got meanwhile is replaced by the earlier file's",
                               hold=["-e", "trace=openat", "-e", f"inject=openat:delay_exit=1000000:when={made[0]}"],
                               before=[], setup=noted, meanwhile=noting_temporary, status=0, want="lines",
                               check=note_kept))
        # Where none stood, the new file widened meanwhile is refused, and
        # who would have gained what is said.
        # Held once it has looked at what it made.
        calls = calls_of(options, lambda d: None, "openat,newfstatat", UMASK_022)
        made = next((n for n, line in enumerate(calls) if ".tmp-" in line), len(calls))
        looked = sum(1 for line in calls[:made + 2] if line.startswith("newfstatat("))
        rows.append(HeldWindow("a first date.txt given more meanwhile is refused, who would gain what said",
                               hold=["-e", "trace=newfstatat", "-e", f"inject=newfstatat:delay_exit=1000000:when={looked}"],
                               before=UMASK_022, setup=None, meanwhile=widening_temporary, status=1, want=None,
                               left=(), check=gain_said))
        # Where the folder's default ACL cannot be read, a new file may
        # grant no more than its owner's read and write, or what it was made
        # with: here the ACL's 0600, not the umask's 0644. Its group's read,
        # given meanwhile, is refused.
        if shutil.which("setfacl") and acl_supported():
            rows.append(HeldWindow("a first date.txt given its group's read meanwhile, the folder's default ACL unreadable, "
                                   "is refused", hold=["-e", "trace=newfstatat,fgetxattr", "-e",
                                                       f"inject=newfstatat:delay_exit=1000000:when={looked}",
                                                       "-e", "inject=fgetxattr:error=EIO:when=1"],
                                   before=UMASK_022, setup=owner_only_default,
                                   meanwhile=widening_temporary_to(0o644), status=1, want=None, left=(),
                                   check=gain_said_of("读")))
    if not options.wrapper:  # the program's own descriptors, not a wrapper's
        rows.append(SavedThenHeld())
    if ROOT:
        # Another user's link that appears once the system's own look has
        # passed is refused by the program's, as the system would refuse it.
        rows.append(HeldWindow(
            "another user's link put in date.txt's place in a sticky folder once it was opened is refused",
            hold=["-P", "date.txt", "-e", "inject=openat:delay_exit=1000000:when=1"], before=[],
            setup=others_in_sticky, meanwhile=hiding_behind_link, status=1, want="earlier",
            left=("date.txt", "hidden"), sysctl={"fs/protected_symlinks": "1", "fs/protected_regular": "0"}))
    return rows


def owner_only_default(d):
    """New files in the folder are its owner's alone, whatever the umask."""
    subprocess.run(["setfacl", "-d", "-m", "u::rw,g::-,o::-", d], check=True)


def longer():
    """The standard session with a longer appended line: a name that fits either build."""
    return Session(appended=(1234567890, "Zedzedz"))


class AnotherRunOver:
    """An earlier date.txt in a folder that takes no new file (chattr +i),
    written over in place; once the held run's lines are in it, another
    run writes it over with more lines, and must end well."""
    def setup(self, d):
        earlier()(d)
        subprocess.run(["chattr", "+i", d], check=True)

    def teardown(self, d):
        subprocess.run(["chattr", "-i", d], capture_output=True)

    def meanwhile(self, race, d):
        path, until = os.path.join(d, "date.txt"), time.monotonic() + 10
        while read_or_none(path) != race.lines and time.monotonic() < until:
            time.sleep(0.005)
        proc = start(race.command(), cwd=d, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL)
        proc.stdin.write(race.runner.text.typed(typed(longer().steps)))
        proc.stdin.close()
        self.status = finish(proc, race.runner.options.timeout * 4)

    def check(self, d, err, text):
        problems = text.compare("stderr", err, text.written(written_over_folder()))
        return problems + ([] if self.status == 0 else [f"the other run ended with status {self.status}"])


def widening_temporary_to(mode):
    def meanwhile(race, d):
        """Another program (root) gives the new file mode, while it is being made."""
        for name in os.listdir(d):
            if ".tmp-" in name:
                os.chmod(os.path.join(d, name), mode)
    return meanwhile


widening_temporary = widening_temporary_to(0o666)


def gain_said_of(bits):
    """The group's members would gain bits (in words): said, and the lines shown."""
    def check(d, err, text):
        want = (f"提示：新的“date.txt”会让属组的成员多出{bits}的权限，多于它可以给的。\n"
                + cannot_write("新文件给的权限多于可以给的，它保持原样") + unsaved(standard().file))
        return text.compare("stderr", err, text.written(want))
    return check


gain_said = gain_said_of("写")


def noted(d):
    earlier()(d)
    os.setxattr(os.path.join(d, "date.txt"), "user.note", b"earlier")


def noting_temporary(race, d):
    """Another program sets user.note on the new file, while it is being made."""
    for name in os.listdir(d):
        if ".tmp-" in name:
            os.setxattr(os.path.join(d, name), "user.note", b"meanwhile")


def note_kept(d, err, text):
    got = os.getxattr(os.path.join(d, "date.txt"), "user.note")
    return ([] if got == b"earlier" else [f"user.note is {got!r}"]) + ([f"stderr {err!r}"] if err else [])
