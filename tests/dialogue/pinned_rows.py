"""Behaviours pinned by what a user sees of them: the new file changed by
another program between two of the run's calls (strace holds the run a
second after the first), a call that fails or writes nothing, a sticky
date.txt, and a link whose last part is longer than a name may be. Each
row says who may read and write date.txt, what the run said, its status
and what date.txt holds, rather than which way the run took."""
import os
import re
import shutil
import stat
import subprocess
import time

from dialogue.access_rows import access, spelled
from dialogue.fixtures import EARLIER, acl_supported, alone, earlier, every, has_mode, still_link_to, unchanged
from dialogue.harness import Case, Missing
from dialogue.machine import ROOT
from dialogue.model import Session, standard, cannot_open, cannot_write, unsaved, written_over
from dialogue.replacement_rows import UMASK_022, HeldWindow
from dialogue.traced_rows import FSTAT, OPENED_DATE, TracedFirst, at_call, calls_of

OWNER = 5000     # owns the earlier date.txt, in its own group 5000
GROUP = 5001     # the group another program gives the new file
MEMBER = 5003    # of GROUP
LIMITED = 5002   # named by the earlier file's ACL, with less than everyone else
STRANGER = 5004
USERS = {"owner": (OWNER, [OWNER]), "member": (MEMBER, [GROUP]), "limited": (LIMITED, []),
         "stranger": (STRANGER, [])}
HELD = 1000000   # microseconds strace holds the run after the call


def others_earlier(mode):
    """An earlier date.txt of OWNER's with mode, in a folder anyone may search."""
    def setup(d):
        os.chmod(d, 0o755)
        earlier(mode)(d)
        os.chown(os.path.join(d, "date.txt"), OWNER, OWNER)
    return setup


def held_after(call, when=None, held=HELD):
    """strace's filter and delay: the run held (a second) once the when-th
    call of call has returned, or each of them."""
    return ["-e", f"trace={call}", "-e", f"inject={call}:delay_exit={held}" + (f":when={when}" if when else "")]


class Meddler:
    """Another program (root) that waits for the run's new file to be ready(path),
    then, settle seconds later, changes it (change(path)); its setup reads
    who may do what with date.txt first, and its check reads it again (the
    same), sees that it acted, and compares standard error with stderr."""
    def __init__(self, make, ready, change, stderr, settle=0):
        self.make, self.ready, self.change, self.stderr, self.settle = make, ready, change, stderr, settle

    def setup(self, d):
        self.make(d)
        self.acted = False
        self.before = access(os.path.join(d, "date.txt"), USERS)

    def meanwhile(self, race, d):
        until = time.monotonic() + 10
        while time.monotonic() < until:
            for name in os.listdir(d):
                path = os.path.join(d, name)
                try:
                    if ".tmp-" in name and self.ready(path):
                        time.sleep(self.settle)
                        self.change(path)
                        self.acted = True
                        return
                except FileNotFoundError:
                    pass
            time.sleep(0.002)

    def check(self, d, err, text):
        problems = [] if self.acted else ["the other program never found the new file ready"]
        after = access(os.path.join(d, "date.txt"), USERS)
        if after != self.before:
            problems.append(f"date.txt grants {spelled(after)}, before {spelled(self.before)}")
        return problems + text.compare("stderr", err, text.written(self.stderr))


def owned(uid, mode):
    """ready: the new file has uid as its owner and mode."""
    def ready(path):
        st = os.stat(path)
        return st.st_uid == uid and stat.S_IMODE(st.st_mode) == mode
    return ready


def chowned(uid, gid, mode=None):
    def change(path):
        os.chown(path, uid, gid)
        if mode is not None:
            os.chmod(path, mode)
    return change


def has_acl(path):
    try:
        return bool(os.getxattr(path, "system.posix_acl_access"))
    except OSError:
        return False


def acl_set(text):
    return lambda path: subprocess.run(["setfacl", "--set", text, path], check=True)


def widened(mode):
    return lambda path: os.chmod(path, mode)


def present(path):
    return True


def gain_refused(who, bits):
    """Standard error where a first date.txt would give who bits: said, refused, the lines shown."""
    return (f"提示：新的“date.txt”会让{who}多出{bits}的权限，多于它可以给的。\n"
            + cannot_write("新文件给的权限多于可以给的，它保持原样") + unsaved(standard().file))


def meddled_rows(options):
    """The earlier file's proof (run as root on OWNER's date.txt), held once
    the new file has what the earlier one had (after each fchmod, or each
    attribute set); and a first date.txt's, held once it has looked at
    what it made."""
    rows = []
    for name, mode, change, said in [
        # Owned by the runner and given execute: more than root had.
        ("given to root and group 5001 with mode 0744", 0o644, chowned(0, GROUP, 0o744), written_over()),
        # Root may read and write it, as it could the earlier file: no more.
        ("given to root and group 5001, its mode left 0666", 0o666, chowned(0, GROUP), ""),
    ]:
        meddler = Meddler(others_earlier(mode), owned(OWNER, mode), change, said)
        rows.append(HeldWindow(f"another user's date.txt whose new file is {name} before the proof: "
                               f"{'written over' if said else 'replaced'}, no one's access changed",
                               hold=held_after("fchmod"), before=[], setup=meddler.setup,
                               meanwhile=meddler.meanwhile, status=0, want="lines", mode=mode, at=0,
                               check=meddler.check))
    if shutil.which("setfacl") and acl_supported():
        def limited(d):
            os.chmod(d, 0o755)
            earlier(0o644)(d)
            subprocess.run(["setfacl", "-m", f"u:{LIMITED}:-", os.path.join(d, "date.txt")], check=True)
        meddler = Meddler(limited, has_acl, acl_set(f"u::rw,u:{STRANGER}:r,g::r,m::r,o::r"), written_over())
        rows.append(HeldWindow("a date.txt whose ACL leaves a user less than everyone else, the new file's ACL "
                               "replaced without that user before the proof: written over, no one's access changed",
                               hold=held_after("fsetxattr"), before=[], setup=meddler.setup,
                               meanwhile=meddler.meanwhile, status=0, want="lines", mode=0o644, at=0,
                               check=meddler.check))
    # Where none stood: held once create's look at the new file has returned.
    calls = calls_of(options, lambda d: None, "openat,newfstatat", UMASK_022)
    made = next((n for n, line in enumerate(calls) if ".tmp-" in line), len(calls))
    looked = sum(1 for line in calls[:made + 2] if line.startswith("newfstatat("))
    first = [("given others' execute (0645) under the umask 022", None, 0o645, gain_refused("其他用户", "执行"))]
    if shutil.which("setfacl") and acl_supported():
        first.append(("widened to 0644 where the folder's default ACL gives new files 0600",
                      lambda d: subprocess.run(["setfacl", "-d", "-m", "u::rw,g::-,o::-", d], check=True), 0o644,
                      gain_refused("属组的成员", "读")))
    for name, make, mode, said in first:
        def check(d, err, text, said=said):
            return text.compare("stderr", err, text.written(said))
        rows.append(HeldWindow(f"a first date.txt {name} before the proof is refused, who would gain what said",
                               hold=held_after("newfstatat", looked, 2 * HELD), before=UMASK_022, setup=make,
                               meanwhile=lambda race, d, mode=mode: meddle_first(d, mode), status=1, want=None,
                               left=(), at=0, check=check))
    return rows


def meddle_first(d, mode):
    """The new file given mode once it stands and the run is held: the look
    that follows its create comes within a moment, then two seconds' hold."""
    Meddler(None, present, widened(mode), "", settle=0.5).meanwhile(None, d)


def owned_by(uid, gid):
    def check(run):
        st = os.stat(run.path("date.txt"))
        return [] if (st.st_uid, st.st_gid) == (uid, gid) else \
            [f"date.txt is {st.st_uid}:{st.st_gid}, want {uid}:{gid}"]
    return check


def failed_kept(why):
    """A failure said with the reason why, the lines shown after it, and
    the earlier content kept, byte for byte: date.txt itself, or a copy
    beside it that the notice names; date.txt with its mode and owner,
    whatever else the words tell, and anything left beside it named."""
    def check(run):
        told = run.stderr.decode(run.text.codec, "replace")
        problems = [] if re.search(f"^错误：.*{why}", told, re.M) else [f"no failure said for {why}: {told!r}"]
        if not run.stderr.endswith(run.text.written(unsaved(standard().file))):
            problems.append(f"the lines are not shown at the end: {told!r}")
        earlier_bytes, held = run.text.written(EARLIER), open(run.path("date.txt"), "rb").read()
        left = [name for name in os.listdir(run.folder) if name != "date.txt" and name not in told]
        named = [name for name in os.listdir(run.folder) if name != "date.txt" and name in told]
        if held != earlier_bytes:
            # Cut for the write in place: the earlier content must stand in
            # a copy the notice names, date.txt a beginning of the new.
            if not run.text.written(standard().file).startswith(held):
                problems.append(f"date.txt holds neither the earlier content nor a beginning of the new: {held!r}")
            if not any(open(os.path.join(run.folder, name), "rb").read() == earlier_bytes for name in named):
                problems.append("the earlier date.txt was changed, and no file named holds its content")
        if left:
            problems.append(f"left beside date.txt and not named: {left}")
        return problems + has_mode(0o644)(run) + owned_by(OWNER, OWNER)(run)
    return check


def nothing_written_over(calls):
    """A trace for TracedFirst: the owner refused to the new file (EPERM),
    so that the earlier file is written over, and that write (the first
    to date.txt's descriptor) returns 0."""
    opened = next((line for line in calls if re.search(OPENED_DATE, line)), None)
    if opened is None:
        return None
    fd = re.search(OPENED_DATE, opened).group(1)
    at = calls.index(opened)
    found = next((i for i in range(at, len(calls)) if calls[i].startswith(f"write({fd}, ")), None)
    if found is None:
        return None
    when = sum(1 for line in calls[:found + 1] if line.startswith("write("))
    return ["strace", "-qq", "-o", "/dev/null", "-e", "trace=fchown,write", "-e", "inject=fchown:error=EPERM",
            "-e", f"inject=write:retval=0:when={when}"]


def failing_rows():
    """A call that fails, or writes nothing, where the run must not count it done."""
    return [
        # The owner set, the look that proves it fails: nothing more is
        # given, and the new file does not take the place.
        TracedFirst(Case("another user's date.txt whose new file cannot be examined once its owner is set (EIO) "
                         "is refused, the earlier file kept",
                         fails=cannot_write("输入输出错误"), setup=others_earlier(0o644),
                         check=every(unchanged(0o644), owned_by(OWNER, OWNER))),
                    ["-e", "trace=fchown,fstat,newfstatat"], at_call(FSTAT, "EIO", after=r"fchown\((\d+), ")),
        # Its owner refused to the new file, the earlier file is written
        # over; the write returns 0, and nothing was written.
        TracedFirst(Case("another user's date.txt written over in place by a write that writes nothing is a failure, "
                         "the earlier content kept", status=1, stderr=None, dialogue=Session(written=False), check_file=False,
                         setup=others_earlier(0o644), check=failed_kept("输入输出错误")),
                    ["-e", "trace=openat,write,fchown", "-e", "inject=fchown:error=EPERM"], nothing_written_over),
    ]


def rows(options):
    if options.windows:
        return []
    long_link = "missing/" + "x" * 300
    rows = [
        Case("a sticky date.txt (01644) is replaced, keeping the bit, and nothing is said",
             setup=earlier(0o1644), check=every(has_mode(0o1644), alone("date.txt"))),
        Case("a link whose last part is longer than a name may be is refused as too long",
             fails=cannot_open("路径过长"), setup=lambda d: os.symlink(long_link, os.path.join(d, "date.txt")),
             check=every(still_link_to(long_link), alone("date.txt"))),
    ]
    if not options.trace:
        return rows
    if not shutil.which("strace"):
        return rows + [Missing("the rows that change or fail the new file", "strace is missing")]
    if not ROOT or not shutil.which("setpriv"):
        return rows + [Missing("the rows that change or fail the new file", "they need root and setpriv")]
    return rows + meddled_rows(options) + failing_rows()
