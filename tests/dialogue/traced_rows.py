"""What the program does with the file system, as strace sees it or makes
it fail: the folder's and the new file's flush, the random source, the
extended attributes, and the temporary file's name."""
import errno
import os
import re
import shutil
import subprocess
import tempfile

from dialogue.datefile_rows import attributes_supported, long_target, with_acl
from dialogue.fixtures import acl_supported, alone, earlier, has_mode, holds, unchanged
from dialogue.harness import Case
from dialogue.model import STANDARD, Session, cannot_open, cannot_write, not_kept, typed, unconfirmed


def rows(options):
    """What the program does with the file system, as strace sees it or
    makes it fail."""
    if options.windows or not options.trace:
        return []
    if not shutil.which("strace"):
        print("strace is missing: the rows that watch the system calls are left out")
        return []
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
    fallback = f"系统错误（错误码 {errno.ENOLINK}：{os.strerror(errno.ENOLINK)}）"
    rows.append(Case("an errno with no words of its own is named by its number and the system's words",
                     fails=cannot_write(fallback), setup=earlier(), trace=injected("fsync", "ENOLINK", when=1),
                     check=unchanged()))
    when = call_after_create(options, "newfstatat", earlier())
    if when:
        rows.append(Case("the new file's fstat failing right after its exclusive create leaves it not behind",
                         fails=cannot_open("输入输出错误"), setup=earlier(), trace=injected("newfstatat", "EIO", when),
                         check=unchanged()))
    if attributes_supported():
        second = SecondAttributeRefused()
        rows.append(Case("an attribute that cannot be set is named by its own name, the others kept",
                         stderr=None, setup=second.setup, trace=injected("fsetxattr", "EPERM", when=2),
                         check=second.check))
    if shutil.which("setfacl") and acl_supported():
        rows.append(Case("an ACL that cannot be set is named as an ACL",
                         stderr=not_kept("访问控制列表（ACL）", "没有权限"), setup=with_acl,
                         trace=injected("fsetxattr", "EPERM")))
    return rows


def injected(call, errno_name, when=None):
    """strace, making call fail with errno_name: every time, or only the when-th."""
    return ["strace", "-qq", "-o", "/dev/null", "-e", f"trace={call}",
            "-e", f"inject={call}:error={errno_name}" + (f":when={when}" if when else "")]


def calls_of(options, setup, calls):
    """The program's calls of calls (strace's filter), as strace shows them,
    in a standard session after setup."""
    with tempfile.TemporaryDirectory() as d:
        setup(d)
        log = os.path.join(tempfile.gettempdir(), f"contest-calls-{os.getpid()}")
        subprocess.run(["strace", "-qq", "-o", log, "-e", f"trace={calls}", os.path.abspath(options.program)],
                       cwd=d, input=options.text.typed(typed(STANDARD.steps)), capture_output=True)
        lines = open(log).read().splitlines()
        os.remove(log)
        return lines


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
        lines = open(self.log).read().splitlines()
        os.remove(self.log)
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
