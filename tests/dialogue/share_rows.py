"""date.txt in folders that a team shares, run as its members (setpriv):
where a new file cannot take its place without losing its owner, group or
access, the run writes the earlier file over in place, and who may read and
write it, as the kernel answers each user, is what it was. And the new file
of a run that replaces date.txt, watched at each of its calls and killed
there, or killed at random: no one who could not read date.txt can read it."""
import dataclasses
import os
import random
import re
import shutil
import signal
import subprocess
import tempfile
import time

from dialogue.access_rows import access, spelled
from dialogue.fixtures import WrittenOver, every, unchanged
from dialogue.harness import Case, Missing
from dialogue.machine import ROOT, finish, start
from dialogue.model import standard, cannot_open, typed, unsaved, written_over, written_over_folder

LEAD = 4301    # made the share; owns the folder and the first date.txt
RUNNER = 4302  # a member of the team, who runs the program
MEMBER = 4303  # another member
OUTSIDER = 4304
TEAM = 4310    # the team's group; each user's own group is its number (private groups)
TEAM_USERS = {"lead": (LEAD, []), "runner": (RUNNER, [TEAM]), "member": (MEMBER, [TEAM]), "outsider": (OUTSIDER, [])}


class SameAccess:
    """A setup that makes the case's files, then reads who may do what with
    date.txt; a check that reads it again: the same."""
    def __init__(self, make, users):
        self.make, self.users = make, users

    def setup(self, d):
        self.make(d)
        self.before = access(os.path.join(d, "date.txt"), self.users)

    def check(self, run):
        after = access(run.path("date.txt"), self.users)
        return [] if after == self.before else [f"date.txt grants {spelled(after)}, before {spelled(self.before)}"]


def as_user(uid, groups, *command, cwd=None):
    ids = [f"--reuid={uid}", f"--regid={uid}"] + ([f"--groups={','.join(map(str, groups))}"] if groups
                                                 else ["--clear-groups"])
    subprocess.run(["setpriv", *ids, *command], cwd=cwd, check=True)


def team_share(d):
    """The lead's folder 0770, the team's by an access and a default ACL;
    the lead's first date.txt, made there as any program makes it."""
    os.chown(d, LEAD, LEAD)
    os.chmod(d, 0o770)
    subprocess.run(["setfacl", "-m", f"g:{TEAM}:rwx", "-d", "-m", f"g:{TEAM}:rwx", d], check=True)
    as_user(LEAD, [], "sh", "-c", f"umask 022; printf '7 Old\\n8 Older\\n9 Oldest\\n' > date.txt", cwd=d)


def sticky_team_folder(d):
    """A sticky folder of the team's (1770), and another member's date.txt
    there that the team may write."""
    os.chown(d, LEAD, TEAM)
    os.chmod(d, 0o1770)
    as_user(MEMBER, [TEAM], "sh", "-c", "printf '7 Old\\n8 Older\\n9 Oldest\\n' > date.txt; chgrp 4310 date.txt; "
            "chmod 660 date.txt", cwd=d)


def written_over_rows():
    rows = []
    runner = (RUNNER, RUNNER, [TEAM])
    for name, make, said, how in [
        ("a team share with a default ACL and private groups, run by a member", team_share, written_over(),
         dict(folder_mode=0o770)),
        ("another member's date.txt in a sticky team folder", sticky_team_folder, written_over_folder(),
         dict(folder_mode=0o1770, sysctl={"fs/protected_regular": "0"})),
    ]:
        over = WrittenOver(make)
        table = SameAccess(over.setup, TEAM_USERS)
        rows.append(Case(f"{name}: written over in place, no one's access changed", stderr=said,
                         setup=table.setup, user=runner, check=every(table.check, over.check), **how))
    rows.append(Case("another member's date.txt in a sticky team folder is refused where the system protects it",
                     fails=cannot_open("没有权限"), setup=sticky_team_folder, user=runner, folder_mode=0o1770,
                     sysctl={"fs/protected_regular": "2"}, check=unchanged()))
    return rows


# The group that cannot be kept: the runner owns date.txt, whose group it is
# not in; an ACL names a user with no rights; someone of the runner's own
# group would get what the new file's group gets.
OWNER = 4321       # runs the program
NAMED = 4323       # named in the ACL with no rights
OWN_GROUP = 4324   # of the runner's own group (4321)
FILE_GROUP = 4322  # date.txt's group, which the runner is not in
IN_FILE_GROUP = 4325
STRANGER = 4326
WATCHED = {"own group": (OWN_GROUP, [OWNER]), "named": (NAMED, []), "file's group": (IN_FILE_GROUP, [FILE_GROUP]),
           "stranger": (STRANGER, [])}


def group_not_kept(mode, in_group):
    """date.txt of the runner's, of a group it is in (in_group) or not, with
    mode and an ACL that names a user with no rights, in the runner's folder."""
    def make(d):
        os.chown(d, OWNER, OWNER)
        os.chmod(d, 0o755)
        path = os.path.join(d, "date.txt")
        with open(path, "w") as f:
            f.write("7 Old\n8 Older\n9 Oldest\n")
        os.chown(path, OWNER, FILE_GROUP)
        os.chmod(path, mode)
        subprocess.run(["setfacl", "-m", f"u:{NAMED}:---", path], check=True)
    groups = [FILE_GROUP] if in_group else []
    return make, (OWNER, OWNER, groups)


def temporaries(d):
    return [os.path.join(d, name) for name in os.listdir(d) if ".tmp-" in name]


def exposed(d, could):
    """What a new file in d grants anyone beyond could, what date.txt granted."""
    found = []
    for path in temporaries(d):
        try:
            more = access(path, WATCHED) - could
        except FileNotFoundError:
            continue
        if more:
            found.append(f"{os.path.basename(path)} grants {spelled(more)}")
    return found


@dataclasses.dataclass
class WatchedTemporary:
    """The run held at each call from its new file's creation to its end (the
    rename, or its removal where the earlier file is written over): there,
    and once killed there, the new file grants no one who could not read
    date.txt anything. Then 300 runs killed at random moments, the same."""
    name: str
    make: object
    user: tuple
    kills: int = 300

    @property
    def steps(self):
        """What the row types, as for any row of a table: the standard session."""
        return standard().steps

    def command(self, runner, *before):
        uid, gid, groups = self.user
        ids = [f"--reuid={uid}", f"--regid={gid}"] + ([f"--groups={','.join(map(str, groups))}"] if groups
                                                     else ["--clear-groups"])
        return ["setpriv", *ids, *before, runner.program_for(Case("", user=self.user))]

    def start(self, runner, d, *before):
        proc = start(self.command(runner, *before), cwd=d, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL)
        proc.stdin.write(self.stdin)
        proc.stdin.close()
        return proc

    def fresh(self, d):
        for path in temporaries(d):
            os.remove(path)
        if os.path.exists(os.path.join(d, "date.txt")):
            os.remove(os.path.join(d, "date.txt"))
        self.make(d)

    def kill(self, proc):
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        finish(proc, 10)

    def run(self, runner):
        self.stdin = runner.text.typed(typed(standard().steps))
        bad = []
        with tempfile.TemporaryDirectory() as d:
            os.chmod(d, 0o755)
            self.make(d)
            could = access(os.path.join(d, "date.txt"), WATCHED)
            logs = tempfile.mkdtemp()
            os.chmod(logs, 0o777)
            log = os.path.join(logs, "calls")
            finish(self.start(runner, d, "strace", "-qq", "-o", log), 20)
            calls = [line for line in open(log).read().splitlines() if re.match(r"\w+\(", line)]
            shutil.rmtree(logs)
            first = next((i for i, line in enumerate(calls) if ".tmp-" in line and "O_CREAT" in line), None)
            last = next((i for i in range(len(calls) - 1, -1, -1) if ".tmp-" in calls[i]), None)
            if first is None:
                return runner.check(self.name, False, "the run made no new file")
            watched = 0
            for i in range(first, last + 1):
                call = re.match(r"(\w+)\(", calls[i]).group(1)
                when = sum(1 for line in calls[:i + 1] if line.startswith(call + "("))
                self.fresh(d)
                proc = self.start(runner, d, "strace", "-qq", "-o", "/dev/null", "-e", f"trace={call}",
                                  "-e", f"inject={call}:delay_exit=1000000:when={when}")
                time.sleep(0.4)  # well inside the second it is held after the call
                held = exposed(d, could)
                self.kill(proc)
                left = exposed(d, could)
                watched += 1
                bad += [f"held at {calls[i][:60]}: {what}" for what in held]
                bad += [f"killed at {calls[i][:60]}: {what}" for what in left]
            # Killed at random moments within a run's time.
            self.fresh(d)
            began = time.monotonic()
            finish(self.start(runner, d), 10)
            took = time.monotonic() - began
            chance = random.Random(20261225)
            for n in range(self.kills):
                self.fresh(d)
                proc = self.start(runner, d)
                time.sleep(chance.uniform(0, took))
                self.kill(proc)
                bad += [f"killed at random ({n}): {what}" for what in exposed(d, could)]
        runner.check(self.name, not bad and watched > 2, "\n".join(bad[:20]) or f"{watched} calls watched")


def watched_rows():
    rows = []
    for name, mode, in_group, kills in [("its group not kept, with an ACL", 0o640, False, 300),
                                        ("its group not kept, the group may write, with an ACL", 0o660, False, 100),
                                        ("its group kept, with an ACL", 0o640, True, 100)]:
        make, user = group_not_kept(mode, in_group)
        rows.append(WatchedTemporary(f"a date.txt of the runner's, {name}: its new file, watched at each call "
                                     f"and killed there or at random {kills} times, grants no one more",
                                     make, user, kills))
    return rows


# A share that fixes every file's mode (as vfat, exfat, ntfs-3g and CIFS's
# file_mode do), and one whose new files belong to another (as NFS's
# all_squash), each a bindfs mount over the row's folder of a folder beside it.
SHARER = 65534  # the user who runs the program there


def fuse_usable():
    if not (ROOT and shutil.which("bindfs") and os.path.exists("/dev/fuse")):
        return False
    with tempfile.TemporaryDirectory() as d:
        source, place = os.path.join(d, "source"), os.path.join(d, "place")
        os.mkdir(source)
        os.mkdir(place)
        if subprocess.run(["bindfs", source, place], capture_output=True).returncode != 0:
            return False
        return subprocess.run(["umount", place], capture_output=True).returncode == 0


class Share:
    """The folder a bindfs mount (options) of the folder beside it, where
    before(source) puts what stands there before the mount."""
    def __init__(self, options, before=None):
        self.options, self.before = options, before

    def setup(self, d):
        from dialogue.machine import mount_recorded
        source = d + ".share"
        os.mkdir(source)
        os.chmod(source, 0o777)
        if self.before:
            self.before(source)
        mount_recorded(["bindfs", *self.options, source, d], d)

    def teardown(self, d):
        from dialogue.machine import unmount_recorded
        try:
            unmount_recorded(d)
        finally:
            shutil.rmtree(d + ".share", ignore_errors=True)


def earlier_of(uid, mode):
    def before(source):
        path = os.path.join(source, "date.txt")
        with open(path, "w") as f:
            f.write("7 Old\n8 Older\n9 Oldest\n")
        os.chown(path, uid, uid)
        os.chmod(path, mode)
    return before


def shown(mode, owner=None):
    """date.txt, as the share shows it, holds the lines with mode (and owner)."""
    def check(run):
        st = os.stat(run.path("date.txt"))
        got = (st.st_mode & 0o7777, st.st_uid)
        want = (mode, st.st_uid if owner is None else owner)
        return [] if got == want else [f"date.txt shows mode {got[0]:o} and owner {got[1]}, want {want[0]:o}, {want[1]}"]
    return check


def share_rows():
    if not fuse_usable():
        return [Missing("the rows on shares (bindfs)", "bindfs, /dev/fuse or the right to mount them is missing")]
    fixed = ["-u", str(SHARER), "-p", "0755", "--chmod-ignore", "--xattr-none"]
    others = ["--create-as-mounter"]
    user = (SHARER, SHARER, [])
    rows = []
    for name, share, check, stderr in [
        ("a first date.txt on a share that fixes every mode", Share(fixed), shown(0o755), ""),
        ("a later date.txt on a share that fixes every mode", Share(fixed, earlier_of(SHARER, 0o644)), shown(0o755),
         ""),
        ("a first date.txt on a share whose new files belong to another", Share(others), shown(0o644, 0), ""),
        ("a later date.txt of one's own on a share whose new files belong to another, written over",
         Share(others, earlier_of(SHARER, 0o644)), shown(0o644, SHARER), written_over()),
        ("a later date.txt on a share whose new files belong to another, which made it",
         Share(others + ["--create-with-perms=0666"], earlier_of(0, 0o666)), shown(0o666, 0), ""),
    ]:
        rows.append(Case(name, stderr=stderr, setup=share.setup, teardown=share.teardown, user=user,
                         preexec=lambda: os.umask(0o022), check=check))
    return rows


def rows(options):
    if options.windows:
        return []
    if not ROOT or not shutil.which("setfacl") or not shutil.which("setpriv"):
        return [Missing("the rows of shared folders run as their members", "they need root, setfacl and setpriv")]
    rows = written_over_rows()
    if options.trace and shutil.which("strace"):
        rows += watched_rows()
    else:
        rows.append(Missing("the new file watched at each call", "strace is missing or --no-trace was given"))
    return rows + share_rows()
