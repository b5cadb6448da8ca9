"""What the program does with the file system, as strace sees it or makes
it fail: the folder's and the new file's flush, the random source, the
extended attributes, the renames, the lookups, the standard streams'
stand-ins, the path changing again and again, and the temporary file's
name."""
import copy
import errno
import os
import re
import shutil
import subprocess
import tempfile

from dialogue.datefile_rows import attributes_supported, long_target, with_acl
from dialogue.fixtures import (
    EARLIER, OTHER, WrittenOver, acl_supported, alone, earlier, every, flags_supported, has_mode, holds, linked,
    still_link_to, traced, unchanged, with_flags)
from dialogue.harness import Case, Missing
from dialogue.machine import ROOT
from dialogue.model import (
    standard, Session, cannot_create, cannot_open, cannot_write, not_kept, typed, unconfirmed, written_over)


def rows(options):
    """What the program does with the file system, as strace sees it or
    makes it fail."""
    if options.windows or not options.trace:
        return []
    if not shutil.which("strace"):
        return [Missing("the rows that watch the system calls", "strace is missing")]
    trace = TraceLog("private")
    rows = [
        Case("the folder's fsync failing with EIO leaves the new date.txt, said to be unconfirmed",
             dialogue=Session(written=False), status=1, stderr=unconfirmed("输入输出错误"),
             trace=failing_fsync("EIO")),
        Case("the folder's fsync failing with EINVAL is no failure", trace=failing_fsync("EINVAL")),
        Case("the temporary file is made private and exclusive",
             setup=earlier(0o644), trace=trace.command(), check=trace.private_temporary),
    ]
    for length in (243, 255):
        trace = TraceLog(f"name-{length}")
        rows.append(Case(f"a date.txt that links to a file of a {length}-byte name: its temporary's name fits",
                         setup=long_target(length), trace=trace.command(), check=trace.temporary_of("x" * length)))
    rows += [  # one call made to fail
        Case("the new file's fsync failing is a failed write, the earlier date.txt kept",
             fails=cannot_write("输入输出错误"), setup=earlier(), trace=injected("fsync", "EIO", when=1),
             check=unchanged()),
        Case("the new file's fsync failing leaves no date.txt where there was none",
             fails=cannot_write("输入输出错误"), trace=injected("fsync", "EIO", when=1), check=alone()),
        Case("the random source failing is named, and the earlier date.txt kept",
             fails=cannot_open("输入输出错误"), setup=earlier(), trace=injected("getrandom", "EIO"),
             check=unchanged()),
        Case("the random source failing is named, and no date.txt made where there was none",
             fails=cannot_open("输入输出错误"), trace=injected("getrandom", "EIO"), check=alone()),
        Case("the earlier file's attributes that cannot be listed (EIO) are said to be lost",
             stderr=not_kept("扩展属性", "输入输出错误"), setup=earlier(), trace=injected("flistxattr", "EIO")),
        Case("a file system without extended attributes (ENOTSUP) says nothing of them",
             setup=earlier(), trace=injected("flistxattr", "EOPNOTSUPP")),  # Linux's ENOTSUP, by strace's name
    ]
    rows += [
        # The first look at date.txt failing is told by its own reason, not
        # by what a later call made of it.
        Case("the first look at date.txt failing (EIO) is told by its own reason",
             fails=cannot_open("输入输出错误"), setup=earlier(), trace=injected("newfstatat", "EIO", when=1, path="date.txt"),
             check=unchanged()),
    ]
    if ROOT:
        # Each look at the system's protection of links lets go of what it opened.
        rows.append(Case("another user's chain of links in a sticky folder is followed within 9 descriptors",
                         setup=others_chain(6), trace=["prlimit", "--nofile=9"],
                         sysctl={"fs/protected_symlinks": "0"}, check=holds("real.txt")))
    fallback = f"系统错误（错误码 {errno.ENOLINK}：{os.strerror(errno.ENOLINK)}）"
    rows.append(Case("an errno with no words of its own is named by its number and the system's words",
                     fails=cannot_write(fallback), setup=earlier(), trace=injected("fsync", "ENOLINK", when=1),
                     check=unchanged()))
    when = call_after_create(options, "newfstatat", earlier())
    if when:
        rows.append(Case("the new file's fstat failing right after its exclusive create leaves it not behind",
                         fails=cannot_create("输入输出错误"), setup=earlier(), trace=injected("newfstatat", "EIO", when),
                         check=unchanged()))
    rows += [  # one call made to fail where a first run under strace found it
        TracedFirst(Case("the stand-in for a closed standard error failing, date.txt is refused the descriptor",
                         status=1, stderr=None, dialogue=Session(written=False), check_file=False,
                         setup=earlier(), preexec=closing_error, check=unchanged()),
                    ["-e", "trace=openat"], at_call(r'openat\(AT_FDCWD, "/", .*O_DIRECTORY', "EACCES")),
        TracedFirst(Case("the opened date.txt that cannot be examined (fstat failing with EIO) is refused",
                         fails=cannot_open("输入输出错误"), setup=earlier(), check=unchanged()),
                    ["-e", "trace=openat,fstat,newfstatat"], at_call(FSTAT, "EIO", after=OPENED_DATE)),
    ]
    log = os.path.join(tempfile.gettempdir(), f"contest-readlink-{os.getpid()}.log")
    rows += [  # the links' text
        Case("a linked date.txt is walked once: each of its two links read once",
             setup=linked, trace=["strace", "-qq", "-o", log, "-e", "trace=readlinkat,readlink"],
             check=every(links_read(log, 2), still_link_to("link2"))),
        Case("a link that cannot be read (EIO) is refused with its reason",
             fails=cannot_open("输入输出错误"), setup=linked, trace=injected("readlinkat", "EIO"),
             check=link_chain_kept),
        Case("a link read as empty is refused as a folder",
             fails=cannot_open("这是一个目录"), setup=linked, trace=injected("readlinkat", "0", how="retval"),
             check=link_chain_kept),
    ]
    rows += [  # where no name stood: the rename that may not replace
        Case("a rename that cannot refuse to replace (EINVAL) is made the plain way",
             trace=injected("renameat2", "EINVAL"), check=alone("date.txt")),
        Case("a rename that fails (EIO) leaves no date.txt and no temporary",
             fails=cannot_write("输入输出错误"), trace=injected("renameat2", "EIO"), check=alone()),
    ]
    # The path changes again and again: the check that the opened file is
    # still named date.txt made to fail, or the rename finding the name
    # taken, as often as the row says; within descriptors for the three
    # streams and a few more, and only 100 times.
    nine = ["prlimit", "--nofile=9"]
    rows += [
        TracedFirst(Case("99 changes of the path in a row, with 9 descriptors, still write date.txt",
                         setup=earlier(), trace=nine, check=alone("date.txt")),
                    NAME_LOOKS, name_check_failing(99)),
        TracedFirst(Case("100 changes of the path in a row are refused, the earlier date.txt kept",
                         fails=cannot_open("路径在打开之后被改动"), setup=earlier(), check=unchanged()),
                    NAME_LOOKS, name_check_failing(100)),
        Case("a name taken at the rename five times in a row, with 9 descriptors, is still written",
             trace=injected("renameat2", "EEXIST", when="1..5") + nine, check=alone("date.txt")),
    ]
    if ROOT:
        rows.append(TracedFirst(
            Case("another user's link in a folder that cannot be examined is refused, as in a shared one",
                 fails=cannot_open("没有权限"), setup=others_link, sysctl={"fs/protected_symlinks": "1"},
                 check=every(holds("data.txt", EARLIER), still_link_to("data.txt"))),
            ["-e", "trace=fstat,newfstatat"], at_call(FSTAT, "EIO", after=LINK_LOOKED_AT)))
    if attributes_supported():
        second = SecondAttributeRefused()
        rows.append(Case("an attribute that cannot be set is named by its own name, the others kept",
                         stderr=None, setup=second.setup, trace=injected("fsetxattr", "EPERM", when=2),
                         check=second.check))
    if attributes_supported():
        # The attribute the new file could not keep was never lost: the run
        # failed before the new file took the place.
        rows.append(Case("a loss is not told in a run that then fails",
                         fails=cannot_write("输入输出错误"), setup=with_note,
                         trace=injected("fsetxattr", "EPERM") + ["-e", "trace=fsetxattr,fsync",
                                                                 "-e", "inject=fsync:error=EIO:when=1"],
                         check=unchanged()))
    if flags_supported():
        rows.append(TracedFirst(
            Case("file flags that cannot be set are named by their letters",
                 stderr=not_kept("文件标志 SdA", "没有权限"), setup=with_flags),
            ["-e", "trace=ioctl"], at_call(r"ioctl\(\d+, FS_IOC_SETFLAGS", "EPERM")))
    if shutil.which("setfacl") and acl_supported():
        over = WrittenOver(with_acl)
        rows.append(Case("an ACL that cannot be set on a new file has the earlier file written over",
                         stderr=written_over(), setup=over.setup, check=every(over.check, acl_of_with_acl),
                         trace=injected("fsetxattr", "EPERM")))
    return rows


def others_chain(links):
    """In a sticky folder anyone may write, date.txt and links more links of
    another user's, each to the next, the last to real.txt, root's."""
    def setup(d):
        os.chmod(d, 0o1777)
        earlier(name="real.txt")(d)
        names = ["date.txt"] + [f"l{n}" for n in range(1, links)] + ["real.txt"]
        for name, target in zip(names, names[1:]):
            subprocess.run(["setpriv", f"--reuid={OTHER}", f"--regid={OTHER}", "--clear-groups",
                            "ln", "-s", target, os.path.join(d, name)], check=True)
    return setup


def links_read(log, times):
    def check(run):
        calls = [line for line in traced(log).splitlines() if line.startswith("readlink")]
        return [] if len(calls) == times else [f"the links were read {len(calls)} times, want {times}: {calls}"]
    return check


def with_note(d):
    earlier()(d)
    os.setxattr(os.path.join(d, "date.txt"), "user.note", b"kept")


def acl_of_with_acl(run):
    acl = subprocess.run(["getfacl", "-cn", run.path("date.txt")], capture_output=True, text=True).stdout
    return [] if f"user:{OTHER}:rw-" in acl else [f"date.txt lost its ACL: {acl!r}"]


def injected(call, value, when=None, how="error", path=None):
    """strace, making call fail with the errno value (or return value, how
    "retval"): every time, or only the when-th (a number, or strace's
    first..last+step); of the calls on path alone, where given."""
    quiet = ["-e", "quiet=attach,exit,path-resolution", "-P", path] if path else ["-qq"]
    return ["strace", *quiet, "-o", "/dev/null", "-e", f"trace={call}",
            "-e", f"inject={call}:{how}={value}" + (f":when={when}" if when else "")]


class TracedFirst:
    """A case whose strace needs the place of a call in the run, which the
    C library and the loader shift with calls of their own: the case is run
    once under strace, watching the calls probe names, and then again under
    the command that trace(calls) makes of the calls that first run made."""
    def __init__(self, case, probe, trace):
        self.case, self.probe, self.trace = case, probe, trace
        self.name = case.name

    @property
    def steps(self):
        """What the case types, as for any row of a table."""
        return self.case.steps

    def run(self, runner):
        case = self.case
        with tempfile.TemporaryDirectory() as d, tempfile.TemporaryDirectory() as aside:
            log = os.path.join(aside, "calls")
            first = copy.copy(case)
            first.trace = ["strace", "-qq", "-o", log, *self.probe] + (case.trace or [])
            if case.setup:
                case.setup(d)
            runner.run(runner.text.typed(typed(case.steps)), d, case=first)
            calls = [line for line in open(log).read().splitlines() if re.match(r"\w+\(", line)]
            os.chmod(d, 0o700)
        trace = self.trace(calls)
        if trace is None:
            return runner.check(self.name, False, f"the first run made no such call: {calls[-20:]}")
        final = copy.copy(case)
        final.trace = trace + (case.trace or [])
        runner.case(final)


FSTAT = r"(fstat\(|newfstatat\(){fd}, "  # fstat of descriptor fd, by either call
OPENED_DATE = r'openat\(AT_FDCWD, "date\.txt", .* = (\d+)$'
LINK_LOOKED_AT = r'newfstatat\((\d+), "date\.txt", \{st_mode=S_IFLNK'  # in its folder, held open


def at_call(pattern, errno_name, after=None):
    """A trace for TracedFirst: the first call that pattern matches made to
    fail with errno_name; with after, the first after the call that after
    matches, whose descriptor (its first group) fills pattern's {fd}."""
    def trace(calls):
        start, fd = 0, None
        if after:
            found = next((i for i, line in enumerate(calls) if re.search(after, line)), None)
            if found is None:
                return None
            start, fd = found + 1, re.search(after, calls[found]).group(1)
        wanted = re.compile(pattern.format(fd=fd) if fd else pattern)
        found = next((i for i in range(start, len(calls)) if wanted.match(calls[i])), None)
        if found is None:
            return None
        call = re.match(r"(\w+)\(", calls[found]).group(1)
        return injected(call, errno_name, when=sum(1 for line in calls[:found + 1] if line.startswith(call + "(")))
    return trace


NAME_LOOKS = ["-P", "date.txt", "-e", "trace=newfstatat"]  # the looks at date.txt by its name


def name_check_failing(times):
    """A trace for TracedFirst, over NAME_LOOKS: the check that the opened
    file is still named date.txt, the last of a replacement's looks at the
    name, fails (ENOENT) in each of the first times replacements."""
    def trace(calls):
        every = len(calls)
        return injected("newfstatat", "ENOENT", when=f"{every}..{every * times}+{every}", path="date.txt")
    return trace


def closing_error():
    os.close(2)


def link_chain_kept(run):
    """linked's chain as it was, its file holding EARLIER."""
    return every(holds("real/data.txt", EARLIER), still_link_to("link2"), alone("date.txt", "link2", "real"))(run)


def others_link(d):
    """date.txt another user's link, in our own folder, to our data.txt."""
    earlier(name="data.txt")(d)
    os.symlink("data.txt", os.path.join(d, "date.txt"))
    os.lchown(os.path.join(d, "date.txt"), OTHER, OTHER)


def calls_of(options, setup, calls, before=()):
    """The program's calls of calls (strace's filter), as strace shows them,
    in a standard session after setup, run under before (whose own calls
    count); none where no program is given (the rows made only for what
    they type)."""
    if not options.program or not shutil.which("strace"):
        return []
    with tempfile.TemporaryDirectory() as d:
        setup(d)
        log = os.path.join(tempfile.gettempdir(), f"contest-calls-{os.getpid()}")
        subprocess.run(["strace", "-qq", "-o", log, "-e", f"trace={calls}", *before, os.path.abspath(options.program)],
                       cwd=d, input=options.text.typed(typed(standard().steps)), capture_output=True)
        return traced(log).splitlines()


def call_after_create(options, call, setup):
    """Which of the program's calls of call (strace's when=N) comes right
    after its exclusive create of the new file, in a run after setup; None
    where there is none."""
    seen, created = 0, False
    for line in calls_of(options, setup, f"openat,{call}"):
        if line.startswith(call + "("):
            seen += 1
            if created:
                return seen
        created = "O_EXCL" in line and ".tmp-" in line
    return None


def failing_fsync(errno_name):
    """The second fsync, the folder's, fails with errno_name."""
    return injected("fsync", errno_name, when=2)


class TraceLog:
    """The program's openat calls, as strace sees them, names whole."""
    def __init__(self, tag):
        self.log = os.path.join(tempfile.gettempdir(), f"contest-trace-{os.getpid()}-{tag}")

    def command(self):
        return ["strace", "-qq", "-f", "-s", "4096", "-o", self.log, "-e", "trace=openat"]

    def temporaries(self):
        """The calls that made a temporary file; the log is gone after."""
        lines = traced(self.log).splitlines()
        return [line for line in lines if ".tmp-" in line]

    def private_temporary(self, run):
        made = self.temporaries()
        if len(made) != 1:
            return [f"want one temporary file made, strace shows {made}"]
        problems = [] if "O_EXCL" in made[0] and made[0].rstrip().split(", ")[-1].startswith("0600)") else \
            [f"the temporary file is not made exclusive and private: {made[0]}"]
        name = re.search(r'"([^"]*\.tmp-[^"]*)"', made[0]).group(1)
        if re.fullmatch(r"date\.txt\.tmp-\d+-\d+", name):
            problems.append(f"the temporary name {name} can be guessed")
        return problems + has_mode(0o644)(run) + holds()(run)

    def temporary_of(self, target):
        """A check: target got the lines, through one temporary named after
        it, shortened to fit 255 bytes with .tmp- and 8 random letters or
        digits, and nothing else is left."""
        def check(run):
            made = self.temporaries()
            if len(made) != 1:
                return [f"want one temporary file made, strace shows {made}"]
            name = re.search(r'"([^"]*\.tmp-[^"]*)"', made[0]).group(1)
            want = re.escape(target[:255 - len(".tmp-12345678")]) + r"\.tmp-[A-Za-z0-9]{8}"
            problems = [] if re.fullmatch(want, name) else \
                [f"the temporary is named …{name[-24:]!r}, {len(name)} bytes: want the target's name, "
                 f"shortened to fit 255 bytes, then .tmp- and 8 letters or digits"]
            return problems + holds(target)(run) + alone("date.txt", target)(run)
        return check



class SecondAttributeRefused:
    """An earlier date.txt with two user attributes, the second of which
    (as the file lists them) cannot be set on the new file: the notice
    names that one, and the first is kept."""
    VALUES = {"user.first": b"1", "user.second": b"2"}

    def setup(self, d):
        earlier()(d)
        path = os.path.join(d, "date.txt")
        for name, value in self.VALUES.items():
            os.setxattr(path, name, value)
        self.listed = os.listxattr(path)

    def check(self, run):
        kept, refused = self.listed[0], self.listed[1]
        what = "访问控制列表（ACL）" if refused.startswith("system.posix_acl_") else f"扩展属性 {refused}"
        problems = run.text.compare("stderr", run.stderr, run.text.written(not_kept(what, "没有权限")))
        path = run.path("date.txt")
        if kept in self.VALUES and os.getxattr(path, kept) != self.VALUES[kept]:
            problems.append(f"date.txt lost {kept}")
        if refused in os.listxattr(path):
            problems.append(f"date.txt has {refused}, which could not be set")
        return problems + holds()(run)
