"""date.txt in a folder other users share, as root: the kernel's
protections hold for a link or a FIFO another user planted (each row sets
its protection for the run, under the harness's lock), and a team's group
and a file's ACL stay."""
import os
import shutil
import subprocess

from dialogue.fixtures import (
    EARLIER, OTHER, OTHER_USER, WrittenOver, acl_supported, alone, earlier, every, has_mode, holds, unchanged)
from dialogue.harness import Case, Missing
from dialogue.machine import ROOT
from dialogue.model import cannot_open, written_over, written_over_folder

TEAM = 4242  # a group the other user belongs to


def rows(options):
    if options.windows or not ROOT:
        return []
    others_in_sticky, team_over = WrittenOver(others_file), WrittenOver(team_file)
    rows = [
        Case("a link another user planted in a sticky shared folder is refused",
             fails=cannot_open("没有权限"), setup=planted_link, sysctl={"fs/protected_symlinks": "1"},
             check=victim_untouched),
        Case("a link another user planted in a sticky shared folder is followed where the system follows it",
             setup=planted_link, sysctl={"fs/protected_symlinks": "0"}, check=victim_written),
        Case("a FIFO another user planted in a sticky shared folder is refused",
             fails=cannot_open("没有权限"), setup=planted_fifo, sysctl={"fs/protected_fifos": "1"}),
        Case("a link to another user's folder inside a path is followed, as the system follows it",
             setup=folder_link_in_path, sysctl={"fs/protected_symlinks": "1"}, user=OPERATOR,
             check=every(holds("shared/theirs/date.txt"), alone("date.txt", "shared"))),
        # Only its owner may replace it there: it is written over, where the
        # system lets anyone open it so.
        Case("another user's writable date.txt in a sticky folder is written over in place, the folder said",
             stderr=written_over_folder(), setup=others_in_sticky.setup, user=OTHER_USER, folder_mode=0o1777,
             sysctl={"fs/protected_regular": "0"}, check=others_in_sticky.check),
        Case("another user's writable date.txt in a sticky folder is refused where the system protects it",
             fails=cannot_open("没有权限"), setup=others_file, user=OTHER_USER, folder_mode=0o1777,
             sysctl={"fs/protected_regular": "1"}, check=unchanged()),
        Case("a team's date.txt is written over for a member who may not keep its owner",
             stderr=written_over(), setup=team_over.setup, user=(OTHER, OTHER, [TEAM]),
             check=every(team_kept, team_over.check)),
    ]
    if shutil.which("setfacl") and acl_supported():
        rows.append(Case("a date.txt's ACL and extended attributes are kept", setup=with_acl, check=acl_kept))
    else:
        rows.append(Missing("the ACL case of a shared folder", "setfacl is missing or the file system has no ACLs"))
    return rows


OPERATOR = (1000, 1000, [])  # one more user, who runs the program where OTHER planted something


def folder_link_in_path(d):
    """In a sticky shared folder, a folder of another user's and that
    user's link to it; date.txt leads through the link as a folder."""
    os.chmod(d, 0o755)
    shared = os.path.join(d, "shared")
    os.mkdir(shared)
    os.chmod(shared, 0o1777)
    as_other("mkdir", "-m", "777", os.path.join(shared, "theirs"))
    as_other("ln", "-s", os.path.join(shared, "theirs"), os.path.join(shared, "evil"))
    os.symlink(os.path.join(shared, "evil", "date.txt"), os.path.join(d, "date.txt"))


def as_other(*command):
    subprocess.run(["setpriv", f"--reuid={OTHER}", f"--regid={OTHER}", "--clear-groups", *command],
                   check=True)


def victim(d):
    """A file of root's outside the shared folder."""
    return d + ".victim"


def planted_link(d):
    os.chmod(d, 0o1777)
    with open(victim(d), "w") as f:
        f.write(EARLIER)
    as_other("ln", "-s", victim(d), os.path.join(d, "date.txt"))


def victim_untouched(run):
    got = open(victim(run.folder)).read()
    os.remove(victim(run.folder))
    return [] if got == EARLIER else ["the file the planted link names was written"]


def victim_written(run):
    got = open(victim(run.folder), "rb").read()
    os.remove(victim(run.folder))
    return [] if got == run.lines else [f"the file the planted link names holds {got!r}"]


def planted_fifo(d):
    os.chmod(d, 0o1777)
    as_other("mkfifo", os.path.join(d, "date.txt"))


def others_file(d):
    """A date.txt anyone may write, of a user other than the folder's owner
    and the one who runs the program."""
    earlier(0o666)(d)
    os.chown(os.path.join(d, "date.txt"), THIRD, THIRD)


THIRD = 4260


def team_file(d):
    earlier(0o664)(d)
    os.chown(os.path.join(d, "date.txt"), 0, TEAM)


def team_kept(run):
    st = os.stat(run.path("date.txt"))
    problems = [] if st.st_gid == TEAM else [f"date.txt has group {st.st_gid}, want {TEAM}"]
    return problems + has_mode(0o664)(run)


def with_acl(d):
    earlier(0o640)(d)
    path = os.path.join(d, "date.txt")
    subprocess.run(["setfacl", "-m", f"u:{OTHER}:rw", path], check=True)
    os.setxattr(path, "user.note", b"judged")


def acl_kept(run):
    path = run.path("date.txt")
    acl = subprocess.run(["getfacl", "-cn", path], capture_output=True, text=True).stdout
    problems = [] if f"user:{OTHER}:rw-" in acl else [f"date.txt lost its ACL: {acl!r}"]
    try:
        note = os.getxattr(path, "user.note")
    except OSError as e:
        note = e
    return problems + ([] if note == b"judged" else [f"user.note is {note!r}"]) + holds()(run)
