"""date.txt: replaced whole or refused with its reason, as a file, a link,
a FIFO or a device, in the places a name can lead; what a replaced
date.txt keeps; and two runs writing it at once. What strace sees or makes
fail is in traced_rows."""
import dataclasses
import errno
import os
import resource
import signal
import stat
import subprocess
import tempfile
import threading
import time

from dialogue.fixtures import (
    EARLIER, OTHER, OTHER_USER, Locked, alone, earlier, every, hard_linked, has_mode, holds, link_to,
    flags_kept, flags_supported, linked, redirected, still_link_to, unchanged, with_flags, WrittenOver)
from dialogue.harness import Case, Missing
from dialogue.machine import (
    ROOT, can_make_devices, can_mount, finish, kill_started, never_started, start, system_full_device, unmount)
from dialogue.model import (
    standard, Session, cannot_create, cannot_open, cannot_write, query_line, split_links, typed, written_over,
    written_over_folder)


def rows(options):
    """date.txt on every system."""
    rows = [
        Case("an earlier date.txt is replaced", stderr=options.created_lost,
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
    over_unwritable = WrittenOver(earlier(0o666))
    read_locked = Locked(earlier(0o666))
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
        Case("a writable date.txt in a folder the operator may not write is written over in place, the folder said",
             stderr=written_over_folder(), setup=over_unwritable.setup, user=OTHER_USER, folder_mode=0o555,
             check=over_unwritable.check),
        Case("a date.txt a reader holds a read lock on all through the run, to be written in place, is refused "
             "as in use, the earlier kept",
             fails=cannot_write("文件正被另一个程序使用"), setup=read_locked.setup, teardown=read_locked.teardown,
             user=OTHER_USER, folder_mode=0o555, check=unchanged()),
        Case("a new date.txt in a folder the operator may not write is refused, the folder named",
             fails=cannot_create("没有权限"), user=OTHER_USER, folder_mode=0o555, check=alone()),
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
             setup=long_target(len(LONG_NAME)), check=every(holds(LONG_NAME), alone("date.txt", LONG_NAME))),
        Case("a date.txt that links to itself is refused",
             fails=cannot_open("符号链接层数过多或成环"), setup=link_to("date.txt")),
        Case("a chain of 40 links, the system's limit, is followed to its file",
             setup=chain(40), check=chain_left(40)),
        Case("a chain of 41 links is refused as a loop",
             fails=cannot_open("符号链接层数过多或成环"), setup=chain(41), check=chain_left(41, EARLIER)),
        # Lookups that fail: each a failure with its own reason, nothing written.
        Case("a dangling link that ends in / is refused as a folder",
             fails=cannot_open("这是一个目录"), setup=link_to("missing/"),
             check=every(still_link_to("missing/"), alone("date.txt"))),
        # What it refused closes nothing of the program's: its input, typed
        # slowly, is still read after it.
        Case("a dangling link that ends in / leaves standard input open",
             fails=cannot_open("这是一个目录"), setup=link_to("missing/"), stdin="nonblocking"),
        Case("a link whose last part is over 255 bytes is refused as too long",
             fails=cannot_open("路径过长"), setup=link_to("x" * 256), check=alone("date.txt")),
        Case("a link whose text is 4,095 bytes long is followed", setup=longest_link,
             check=every(holds(LONGEST_TARGET), still_link_to(LONGEST_LINK), alone("date.txt", LONGEST_TARGET))),
        Case("/proc reached through a link to a folder leads to standard output, a log: the lines in place",
             Session(shown_file=True), check_file=False, stdout="log", setup=through_proc_folder,
             check=every(still_link_to("p/1"), alone("date.txt", "p"))),
        Case("a date.txt leading to /dev/fd/3, opened 3>>log, gets the lines after what the log holds",
             check_file=False, setup=fd_3_log, trace=redirected("3>>log"),
             check=every(holds("log", EARLIER + standard().file), still_link_to("/dev/fd/3"), alone("date.txt", "log"))),
        Case("a date.txt leading to /dev/stderr, descriptor 3 open elsewhere, gets the lines on standard error",
             stderr=standard().file, check_file=False, setup=link_to("/dev/stderr"), trace=redirected("3>other"),
             check=every(holds("other", ""), still_link_to("/dev/stderr"))),
        Case("a FIFO with no reader is refused at once",
             fails=cannot_open("设备或读取端不存在"), setup=lambda d: os.mkfifo(os.path.join(d, "date.txt")),
             check=still_fifo),
        Case("a FIFO with a reader gets the lines, with standard input non-blocking",
             check_file=False, stdin="nonblocking", setup=fifo.setup, check=fifo.check),
    ]
    if options.trace:  # not under the leak checker, which needs descriptors of its own
        # Each link followed lets go of the folder it stood in.
        rows += [Case(f"a chain of 30 {kind} links is followed within 12 descriptors",
                      setup=chain(30, absolute), preexec=descriptors(12), check=chain_left(30, absolute=absolute))
                 for kind, absolute in (("relative", False), ("absolute", True))]
    if ROOT:
        rows += [
            Case("a link into a folder the operator may not search is refused",
                 fails=cannot_open("没有权限"), setup=unsearchable, user=OTHER_USER,
                 check=every(holds("locked/data.txt", EARLIER), still_link_to("locked/data.txt"))),
            Case("a device of the test's own takes the lines, with standard input non-blocking",
                 check_file=False, stdin="nonblocking", setup=null_device, check=still_device),
            Case("a save that fails shows the lines date.txt would have held, whole, and ends the run with status 1",
                 fails=cannot_open("没有权限"), setup=earlier(0o444), user=OTHER_USER, folder_mode=0o555,
                 check=unchanged(0o444)),
            Case("a folder the operator may search and write but not list gets the new date.txt",
                 setup=others_earlier, user=OTHER_USER, folder_mode=0o333,
                 check=every(has_mode(0o640), alone("date.txt"))),
        ]
    if flags_supported():
        rows.append(Case("the file flags a user may set (chattr +A +d +S) are kept", setup=with_flags,
                         check=flags_kept))
    else:
        rows.append(Missing("the file flags kept", "they need root, chattr, lsattr and a file system with flags"))
    if can_mount():
        no_inodes = NoInodesLeft()
        rows += [
            Case("a bind-mounted date.txt is refused as a mount point, nothing left behind",
                 fails=cannot_write("这是一个挂载点，不能替换"), setup=bind_mounted, teardown=unbind,
                 check=every(unchanged(), bound_untouched)),
            Case("a temporary file that cannot be made (no inodes left) touches nothing else in the folder",
                 fails=cannot_create("磁盘空间不足"), setup=no_inodes.setup, teardown=unmount, check=no_inodes.check),
            Case("an extended attribute of 64 KiB, the most a value may hold, is kept whole",
                 setup=largest_attribute, teardown=unmount, check=attribute_is(LARGEST, "user.largest")),
        ]
    else:
        rows.append(Missing("the rows on mounted files and folders", "mount is missing or not permitted"))
    if attributes_supported():
        rows.append(Case("a user attribute with an empty value is kept, with no notice",
                         setup=with_attribute(b""), check=attribute_is(b"")))
    else:
        rows.append(Missing("the row on a user attribute", "the file system has no user extended attributes"))
    rows += [
        Case("a date.txt with a second name is split, and says so",
             stderr=split_links(), setup=hard_linked,
             check=every(holds("other.txt", EARLIER), holds("date.txt"))),
        Case("a date.txt leading to /dev/stdout gets the lines in the dialogue, through a pipe",
             Session(shown_file=True), check_file=False, setup=link_to("/dev/stdout"),
             check=still_link_to("/dev/stdout")),
        Case("a date.txt leading to /dev/stdout gets the lines in the dialogue, into a log",
             Session(shown_file=True), check_file=False, stdout="log", setup=link_to("/dev/stdout"),
             check=still_link_to("/dev/stdout")),
        Case("a date.txt leading to /dev/stderr gets the lines there",
             stderr=standard().file, check_file=False, setup=link_to("/dev/stderr"),
             check=still_link_to("/dev/stderr")),
        Case("temporary files that killed runs left are neither in the way nor removed",
             setup=left_temporaries, check=every(holds(), temporaries_left)),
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


def descriptors(limit):
    return lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))


def unsearchable(d):
    """date.txt a link to locked/data.txt, an earlier file in a folder that
    others may read and write but not search."""
    os.mkdir(os.path.join(d, "locked"))
    earlier(name=os.path.join("locked", "data.txt"))(d)
    os.chmod(os.path.join(d, "locked"), 0o666)
    os.symlink("locked/data.txt", os.path.join(d, "date.txt"))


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


def long_target(length):
    """date.txt a link to an earlier file of a name of length bytes."""
    def setup(d):
        earlier(name="x" * length)(d)
        os.symlink("x" * length, os.path.join(d, "date.txt"))
    return setup


def chain(links, absolute=False):
    """date.txt the first of links links, each to the next, the last to
    data.txt; each by its whole path, where absolute."""
    def setup(d):
        earlier(name="data.txt")(d)
        names = chain_names(links)
        for name, to in zip(names, names[1:] + ["data.txt"]):
            os.symlink(os.path.join(d, to) if absolute else to, os.path.join(d, name))
    return setup


def chain_names(links):
    return ["date.txt"] + [f"link{n}" for n in range(2, links + 1)]


def chain_left(links, text=None, absolute=False):
    """Every link of the chain still the link it was, and data.txt holding
    text (by default the case's lines), with nothing else in the folder."""
    def check(run):
        names = chain_names(links)
        broken = [name for name, to in zip(names, names[1:] + ["data.txt"])
                  if not os.path.islink(run.path(name))
                  or os.readlink(run.path(name)) != (run.path(to) if absolute else to)]
        return ([f"links no longer as they were: {broken}"] if broken else []) + \
            every(holds("data.txt", text), alone("data.txt", *names))(run)
    return check


LONGEST_TARGET = "longest.txt"
LONGEST_LINK = "./" * ((4095 - len(LONGEST_TARGET)) // 2) + LONGEST_TARGET  # 4,095 bytes: PATH_MAX less its NUL


def longest_link(d):
    earlier(name=LONGEST_TARGET)(d)
    os.symlink(LONGEST_LINK, os.path.join(d, "date.txt"))


def through_proc_folder(d):
    """date.txt -> p/1, p -> /proc/self/fd: the program's standard output,
    reached through a link to one of /proc's folders."""
    os.symlink("/proc/self/fd", os.path.join(d, "p"))
    os.symlink("p/1", os.path.join(d, "date.txt"))


def fd_3_log(d):
    """A log holding EARLIER, and date.txt leading to descriptor 3."""
    earlier(name="log")(d)
    os.symlink("/dev/fd/3", os.path.join(d, "date.txt"))


def others_earlier(d):
    """An earlier date.txt of mode 0640, the other user's own."""
    earlier(0o640)(d)
    os.chown(os.path.join(d, "date.txt"), OTHER, OTHER)


def bound(d):
    """The file bound onto date.txt, outside the folder."""
    return d + ".bound"


def bind_mounted(d):
    earlier()(d)
    earlier(name=bound(d))(d)
    subprocess.run(["mount", "--bind", bound(d), os.path.join(d, "date.txt")], check=True)


def unbind(d):
    try:
        unmount(os.path.join(d, "date.txt"))
    finally:
        if os.path.exists(bound(d)):
            os.remove(bound(d))


def bound_untouched(run):
    return [] if open(bound(run.folder)).read() == EARLIER else ["the file bound onto date.txt was changed"]


LARGEST = bytes(range(256)) * 256  # 64 KiB


def largest_attribute(d):
    """An earlier date.txt whose user attribute is of the largest size, in a
    file system of the folder's own that takes one so large (tmpfs)."""
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "contest-largest-attribute", d], check=True)
    with_attribute(LARGEST, "user.largest")(d)


class NoInodesLeft:
    """The folder a small file system of its own, every inode taken: by an
    earlier date.txt and by empty files that fill it."""
    def setup(self, d):
        subprocess.run(["mount", "-t", "tmpfs", "-o", "nr_inodes=16,size=1m", "contest-no-inodes", d], check=True)
        earlier()(d)
        self.fills = []
        while True:
            name = f"fill{len(self.fills)}"
            try:
                open(os.path.join(d, name), "w").close()
            except OSError as e:
                if e.errno != errno.ENOSPC:
                    raise
                break
            self.fills.append(name)

    def check(self, run):
        grown = [name for name in self.fills if os.path.getsize(run.path(name)) != 0]
        return every(holds("date.txt", EARLIER), alone("date.txt", *self.fills))(run) + \
            ([f"files that were empty now hold something: {grown}"] if grown else [])


def attributes_supported():
    """Whether a file of ours takes a user extended attribute here."""
    with tempfile.NamedTemporaryFile() as f:
        try:
            os.setxattr(f.name, "user.contest", b"")
        except OSError:
            return False
        return True


def with_attribute(value, name="user.note"):
    """An earlier date.txt with the user attribute name set to value."""
    def setup(d):
        earlier()(d)
        os.setxattr(os.path.join(d, "date.txt"), name, value)
    return setup


def attribute_is(value, name="user.note"):
    def check(run):
        try:
            got = os.getxattr(run.path("date.txt"), name)
        except OSError as e:
            got = e
        return holds()(run) + ([] if got == value else [f"date.txt's {name} is {got!r}, want {value!r}"])
    return check


def with_acl(d):
    """An earlier date.txt whose one extended attribute is its ACL."""
    earlier(0o640)(d)
    subprocess.run(["setfacl", "-m", f"u:{OTHER}:rw", os.path.join(d, "date.txt")], check=True)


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


LEFT = [f"date.txt.tmp-{n:08d}" for n in range(1000)]


def left_temporaries(d):
    """A thousand temporary files, as killed runs leave them."""
    for name in LEFT:
        open(os.path.join(d, name), "w").close()


def temporaries_left(run):
    left = sorted(n for n in os.listdir(run.folder) if n != "date.txt")
    return [] if left == LEFT else [f"the left temporaries are now {len(left)}: {left[:3]}…"]


def two_sessions():
    """Two sessions whose date.txt differ, for two runs at once: the second
    longer, with a query of its own."""
    return [Session(appended=(11, "Z")),
            Session(appended=(-1234567890, "Amyamy"), query="8", found=[query_line(8, "Ann", 100, 10, 10, "10.00")])]


@dataclasses.dataclass
class TwoAtOnce:
    """Two sessions at once in one folder, again and again: date.txt is
    always one run's whole content, and nothing else is left beside it."""
    pairs: int

    @property
    def name(self):
        return f"two sessions at once, {self.pairs} times: date.txt is always one run's"

    def run(self, runner):
        sessions = two_sessions()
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
