"""Fixtures that rows of several tables share: an earlier date.txt, a link
to it, and checks of what the folder holds after the run.

A setup takes the folder the program will run in; a check takes the
harness's Run and returns a list of what is wrong, empty when all holds."""
import fcntl
import os
import shutil
import stat
import subprocess
import tempfile

EARLIER = "7 Old\n8 Older\n9 Oldest\n"
OTHER = 65534  # another user, who runs or owns what a case needs
OTHER_USER = (OTHER, OTHER, [])  # as Case.user: uid, gid, groups


def earlier(mode=None, name="date.txt"):
    """A setup: an earlier date.txt (or name) holding EARLIER, with mode."""
    def setup(d):
        path = os.path.join(d, name)
        with open(path, "w") as f:
            f.write(EARLIER)
        if mode is not None:
            os.chmod(path, mode)
    return setup


def linked(d):
    """date.txt, a link to link2, a link to real/data.txt: an earlier file of mode 0640."""
    os.mkdir(os.path.join(d, "real"))
    earlier(0o640, os.path.join("real", "data.txt"))(d)
    os.symlink("link2", os.path.join(d, "date.txt"))
    os.symlink("real/data.txt", os.path.join(d, "link2"))


def traced(log):
    """The calls a run's strace wrote to log, removed once read."""
    try:
        with open(log) as calls:
            return calls.read()
    finally:
        os.remove(log)


def acl_supported():
    """Whether a file of ours takes an ACL here."""
    with tempfile.NamedTemporaryFile() as f:
        return subprocess.run(["setfacl", "-m", "u:0:r", f.name], capture_output=True).returncode == 0


def flags_supported():
    """Whether a file here takes chattr's A, d and S (as root)."""
    if not (os.geteuid() == 0 and shutil.which("chattr") and shutil.which("lsattr")):
        return False
    with tempfile.NamedTemporaryFile(dir=tempfile.gettempdir()) as f:
        return subprocess.run(["chattr", "+AdS", f.name], capture_output=True).returncode == 0


def with_flags(d):
    earlier()(d)
    subprocess.run(["chattr", "+AdS", os.path.join(d, "date.txt")], check=True)


def flags_of(path):
    out = subprocess.run(["lsattr", "-d", path], capture_output=True, text=True, check=True).stdout
    return set(out.split()[0]) - {"-"}


def flags_kept(run):
    got = flags_of(run.path("date.txt"))
    return [] if {"A", "d", "S"} <= got else [f"date.txt has the flags {''.join(sorted(got))}, want A, d and S"]


def hard_linked(d):
    """date.txt holding EARLIER, with a second name other.txt."""
    earlier()(d)
    os.link(os.path.join(d, "date.txt"), os.path.join(d, "other.txt"))


def redirected(redirection):
    """A command the program runs under: a shell that opens its descriptors
    as redirection says, in the folder, and runs it."""
    return ["sh", "-c", f'exec "$@" {redirection}', "sh"]


def link_to(target):
    return lambda d: os.symlink(target, os.path.join(d, "date.txt"))


class WrittenOver:
    """A setup, and the check that date.txt is then the very file it made
    (the same inode, owner, group and mode) holding the new lines, and
    nothing else is left in the folder."""
    def __init__(self, make, mode=None):
        self.make, self.mode = make, mode

    def setup(self, d):
        self.make(d)
        st = os.stat(os.path.join(d, "date.txt"))
        self.was = (st.st_dev, st.st_ino, st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode))

    def check(self, run):
        st = os.stat(run.path("date.txt"))
        now = (st.st_dev, st.st_ino, st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode))
        want = self.was if self.mode is None else self.was[:4] + (self.mode,)
        problems = [] if now == want else [f"date.txt is (dev, inode, owner, group, mode) {now}, want {want}"]
        return problems + holds()(run) + alone("date.txt")(run)


def every(*checks):
    """One check of them all."""
    return lambda run: [problem for check in checks for problem in check(run)]


def alone(*names, inside=""):
    """The folder (or its subfolder inside) holds these names and no other."""
    def check(run):
        left = sorted(os.listdir(run.path(inside)))
        return [] if left == sorted(names) else [f"{inside or 'the folder'} holds {left}"]
    return check


def unchanged(mode=None):
    """The earlier date.txt byte for byte (with mode), and nothing else left in the folder."""
    def check(run):
        problems = []
        if open(run.path("date.txt"), "rb").read() != EARLIER.encode():
            problems.append("the earlier date.txt was changed")
        if mode is not None and stat.S_IMODE(os.stat(run.path("date.txt")).st_mode) != mode:
            problems.append("the earlier date.txt lost its permissions")
        return problems + alone("date.txt")(run)
    return check


def has_mode(mode, name="date.txt"):
    def check(run):
        got = stat.S_IMODE(os.stat(run.path(name)).st_mode)
        return [] if got == mode else [f"{name} has mode {got:o}, want {mode:o}"]
    return check


def holds(name="date.txt", text=None):
    """name holds text, by default what date.txt gets in the case."""
    def check(run):
        want = text.encode() if text is not None else run.lines
        return run.text.compare(name, open(run.path(name), "rb").read(), want)
    return check


def still_link_to(target):
    def check(run):
        path = run.path("date.txt")
        return [] if os.path.islink(path) and os.readlink(path) == target else \
            [f"date.txt is no longer the link to {target}"]
    return check


def read_or_none(path):
    """The bytes of the file at path, or None where there is none."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


class Locked:
    """A setup: the earlier date.txt as make leaves it, and another program
    that holds it open with a POSIX record lock over it (lockf) until the
    teardown: shared, as a reader takes one; or exclusive, as lockf(F_LOCK)
    takes the only lock it has, and a spreadsheet with the file open."""
    def __init__(self, make, exclusive=False):
        self.make = make
        self.exclusive = exclusive
        self.held = {}

    def setup(self, d):
        self.make(d)
        holder = open(os.path.join(d, "date.txt"), "r+b" if self.exclusive else "rb")
        fcntl.lockf(holder, (fcntl.LOCK_EX if self.exclusive else fcntl.LOCK_SH) | fcntl.LOCK_NB)
        self.held[d] = holder

    def teardown(self, d):
        holder = self.held.pop(d, None)
        if holder:
            holder.close()
