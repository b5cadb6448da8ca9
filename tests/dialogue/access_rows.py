"""Who may read and write date.txt, as the kernel answers each user
(setpriv, then test -r and -w), before a run and after it: the owner, a
member of the file's group, an outsider an ACL names and one it does not.
No one gains; a loss is one the row names, with its notice. A new date.txt
grants what a file another program makes there grants. And the modes a
folder's default ACL gives a new date.txt."""
import os
import shutil
import subprocess

from dialogue.fixtures import EARLIER, WrittenOver, alone, earlier, every, has_mode, holds, unchanged
from dialogue.harness import Case, Missing
from dialogue.machine import ROOT
from dialogue.model import standard, Session, cannot_write, not_kept, unsaved, written_over
from dialogue.traced_rows import injected

TEAM = 4250      # the file's group
OWNER = 4251     # the file's owner, not of the team unless a row says so
MEMBER = 4252    # of the team
NAMED = 4253     # named in an ACL
STRANGER = 4254  # named nowhere
USERS = {"owner": (OWNER, []), "member": (MEMBER, [TEAM]), "named": (NAMED, []), "stranger": (STRANGER, [])}
ACL = "访问控制列表（ACL）"


def access(path, users=None):
    """{(user, "r" or "w")}: what each of users ({name: (uid, groups)};
    USERS where none are named) may do with path, as the kernel says."""
    got = set()
    for who, (uid, groups) in (users or USERS).items():
        ids = [f"--reuid={uid}", f"--regid={uid}"] + ([f"--groups={','.join(map(str, groups))}"]
                                                      if groups else ["--clear-groups"])
        for how in ("r", "w"):
            if subprocess.run(["setpriv", *ids, "test", f"-{how}", path]).returncode == 0:
                got.add((who, how))
    return got


def spelled(table):
    return " ".join(sorted(f"{who}:{how}" for who, how in table)) or "no one"


class Access:
    """A setup that makes the case's files, then reads the table; a check
    that reads it again: the same, less the losses the row names."""
    def __init__(self, make, loses=()):
        self.make, self.loses = make, set(loses)

    def setup(self, d):
        os.chmod(d, 0o755)
        self.make(d)
        self.before = access(os.path.join(d, "date.txt"))

    def check(self, run):
        after = access(run.path("date.txt"))
        problems = []
        if after - self.before:
            problems.append(f"gained: {spelled(after - self.before)} (before: {spelled(self.before)})")
        if self.before - after != self.loses:
            problems.append(f"lost {spelled(self.before - after)}, want {spelled(self.loses)}")
        return problems


def team_file(mode, acl=None, default=None, setgid_folder=False):
    """date.txt of OWNER and TEAM with mode and an access ACL; the folder's
    default ACL; the folder a setgid one of the team's."""
    def make(d):
        if setgid_folder:
            os.chown(d, 0, TEAM)
            os.chmod(d, 0o2775)
        path = os.path.join(d, "date.txt")
        earlier(mode)(d)
        os.chown(path, OWNER, TEAM)
        if acl:
            subprocess.run(["setfacl", "-m", acl, path], check=True)
        if default:
            subprocess.run(["setfacl", "-d", "-m", default, d], check=True)
    return make


class LikeAnotherProgram:
    """A new date.txt, made by OWNER with umask 022 in a folder of OWNER's
    it may write but not read (0311), with default, a default ACL: it grants
    what a file another program makes there grants."""
    def __init__(self, default=None):
        self.default = default

    def setup(self, d):
        os.chmod(d, 0o755)
        os.chown(d, OWNER, OWNER)
        if self.default:
            subprocess.run(["setfacl", "-d", "-m", self.default, d], check=True)

    def check(self, run):
        other = run.path("other.txt")
        subprocess.run(["setpriv", f"--reuid={OWNER}", f"--regid={OWNER}", "--clear-groups",
                        "sh", "-c", "umask 022; : > other.txt"], cwd=run.folder, check=True)
        want, got = access(other), access(run.path("date.txt"))
        os.remove(other)
        return ([] if got == want else [f"date.txt grants {spelled(got)}, another program's file {spelled(want)}"]) \
            + holds()(run)


def refused(table, why, notices=""):
    """A run that fails before the rename: the earlier date.txt byte for
    byte, its table as it was, nothing else left."""
    return dict(status=1, stderr=notices + cannot_write(why) + unsaved(standard().file), dialogue=Session(written=False),
                check_file=False,
                setup=table.setup, check=every(unchanged(), table.check))


def rows(options):
    if options.windows:
        return []
    if not ROOT or not shutil.which("setfacl") or not shutil.which("setpriv"):
        return [Missing("the access rows", "they need root, setfacl and setpriv")]
    plain, named = "u::rw,g::r,o::-", f"u:{NAMED}:rw"
    rows = []
    cases = [  # (name, Access, how the row runs)
        ("no ACL", Access(team_file(0o640)), {}),
        ("an access ACL", Access(team_file(0o640, acl=named)), {}),
        ("a default ACL on the folder only", Access(team_file(0o660, default=f"{named},g::rx", setgid_folder=True)),
         {}),
        ("an access ACL and a default ACL", Access(team_file(0o640, acl=f"u:{NAMED}:r", default=f"u:{STRANGER}:rw")),
         {}),
        ("run by the owner", Access(team_file(0o640, acl=named)), dict(user=(OWNER, OWNER, [TEAM]), folder_mode=0o777)),
    ]
    if options.trace and shutil.which("strace"):
        cases += [
            # The access ACL is kept by its name where the attributes cannot be listed.
            ("the attributes cannot be listed (EIO)", Access(team_file(0o640, acl=named)),
             dict(trace=injected("flistxattr", "EIO"), stderr=not_kept("扩展属性", "输入输出错误"))),
        ]
    for name, table, how in cases:
        rows.append(Case(f"access to date.txt: {name}", setup=table.setup, check=table.check, **how))
    # Where a new file cannot keep the owner, the group or the ACL, the
    # earlier file is written over: no one loses or gains anything.
    over = [  # (name, date.txt, how the row runs)
        ("a setgid team folder, run by a member", team_file(0o664, setgid_folder=True),
         dict(user=(MEMBER, MEMBER, [TEAM]), folder_mode=0o2775)),
    ]
    if options.trace and shutil.which("strace"):
        over += [
            ("an ACL that cannot be set (ENOSPC)", team_file(0o640, acl=named),
             dict(trace=injected("fsetxattr", "ENOSPC"))),
            ("an ACL that cannot be set where the folder gives one",
             team_file(0o640, acl=named, default=f"u:{STRANGER}:rw"), dict(trace=injected("fsetxattr", "ENOSPC"))),
            ("an owner that cannot be kept", team_file(0o640, acl=named), dict(trace=injected("fchown", "EPERM", when=1))),
            ("neither owner nor group can be kept, no ACL", team_file(0o660), dict(trace=injected("fchown", "EPERM"))),
            ("neither owner nor group can be kept, an ACL", team_file(0o640, acl=named),
             dict(trace=injected("fchown", "EPERM"))),
        ]
    for name, make, how in over:
        written = WrittenOver(make)
        table = Access(written.setup)
        rows.append(Case(f"access to date.txt: {name}: written over in place", stderr=written_over(),
                         setup=table.setup, check=every(table.check, written.check), **how))
    if options.trace and shutil.which("strace"):
        refusals = [  # what would give more is refused before the rename
            ("the mode cannot be set", team_file(0o640), injected("fchmod", "EIO"), "输入输出错误", ""),
            ("the folder's ACL cannot be removed", team_file(0o660, default=f"{named}"),
             injected("fremovexattr", "EIO"), "输入输出错误", ""),
            # The ACLs read back at the proof, the earlier file's and the new one's.
            ("what it grants cannot be read back", team_file(0o640), injected("fgetxattr", "EIO", when=2),
             "输入输出错误", ""),
            ("what the new file grants cannot be read back", team_file(0o640), injected("fgetxattr", "EIO", when=3),
             "输入输出错误", ""),
        ]
        for name, make, trace, why, notices in refusals:
            rows.append(Case(f"access to date.txt: {name}, refused", trace=trace, **refused(Access(make), why, notices)))
    for name, default in (("no default ACL", None), ("a default ACL", "u::rw,g::-,o::-")):
        like = LikeAnotherProgram(default)
        rows.append(Case(f"a new date.txt in a folder held for writing only, {name}: as another program's file",
                         setup=like.setup, check=like.check, user=(OWNER, OWNER, []), folder_mode=0o311,
                         preexec=lambda: os.umask(0o022)))
    for default, mode in (("u::rw,g::r,o::r", 0o644), ("u::rw,g::rw,o::rwx", 0o666), (f"{plain},{named},m::rw", 0o660),
                          ("u::rwx,g::rx,o::x", 0o640)):
        rows.append(Case(f"a new date.txt in a folder whose default ACL is {default} has mode {mode:o}",
                         setup=lambda d, default=default: subprocess.run(["setfacl", "-d", "-m", default, d],
                                                                         check=True),
                         preexec=lambda: os.umask(0o077), check=every(has_mode(mode), alone("date.txt"))))
    return rows
