"""date.txt written in place, over the earlier file itself: two runs take
turns beside a reader's lock, a kill at any call leaves no earlier lines
after new ones, a copy of the earlier content kept beside it says where it
is, each failure says what date.txt holds, a name that leads elsewhere
meanwhile is looked at again; and the new file of a replacement on shares
that give new files to another or a mode of their own, watched by another
user, and a share that ignores a change of mode."""
import dataclasses
import errno
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time

from dialogue.fixtures import (
    EARLIER, OTHER, OTHER_USER, Locked, acl_supported, alone, earlier, every, holds, read_or_none, unchanged)
from dialogue.datefile_rows import two_sessions
from dialogue.harness import Case, Missing
from dialogue.machine import ROOT, can_mount, finish, start, unmount
from dialogue.model import (
    Session, standard, cannot_write, typed, unconfirmed, unsaved, written_over,
    written_over_folder)
from dialogue.share_rows import SHARER, Share, earlier_of, fuse_usable
from dialogue.traced_rows import injected

# Longer than the new content, and shorter: a mix of either with the new
# would show.
LONGER = "".join(f"{n}00 OLDOLDOLD{n}\n" for n in range(3, 9))
SHORTER = "5 O\n"
IN_USE = "文件正被另一个程序使用"


def earlier_for_in_place(content, folder_mode):
    """date.txt root's, 0666, holding content, in a folder of root's with
    folder_mode: 0555, where the runner may make no file (no copy); 01777,
    where the runner may make one but not replace root's file."""
    def setup(d):
        with open(os.path.join(d, "date.txt"), "w") as f:
            f.write(content)
        os.chmod(os.path.join(d, "date.txt"), 0o666)
        os.chmod(d, folder_mode)
    return setup


def as_runner(program, uid=OTHER, *before):
    return ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", *before, program]


def copies(d):
    return sorted(name for name in os.listdir(d) if ".orig-" in name)


def mixed(got, earlier_content, new):
    """What is wrong with date.txt holding got: it must be the earlier
    content whole, the new whole, or a beginning of the new alone."""
    if got is None:
        return "date.txt is gone"
    if got == earlier_content or new.startswith(got):
        return None
    return f"date.txt holds {got[:80]!r}: neither the earlier nor the new content, nor a beginning of the new alone"


class TakingTurns:
    """Two runs write one date.txt in place at once, each paused before its
    cut, while a reader holds a read lock and lets go of it a moment after
    they start: date.txt is one run's content whole, and each run either
    wrote it or was refused as in use, with its lines shown."""
    name = "two runs writing date.txt in place beside a reader's lock, each paused before its cut, take turns"

    @property
    def steps(self):
        return standard().steps

    def run(self, runner):
        sessions = two_sessions()
        inputs = [runner.text.typed(typed(s.steps)) for s in sessions]
        files = [runner.text.written(s.file) for s in sessions]
        program = runner.program_for(Case("", user=OTHER_USER))
        written_said = runner.text.written(written_over_folder())
        bad = []
        for attempt in range(3):
            with tempfile.TemporaryDirectory() as d, tempfile.TemporaryDirectory() as logs:
                reader = Locked(earlier_for_in_place(LONGER, 0o555))
                reader.setup(d)
                streams = [(open(os.path.join(logs, f"{i}.out"), "wb+"), open(os.path.join(logs, f"{i}.err"), "wb+"))
                           for i in range(2)]
                pause = ["strace", "-qq", "-o", "/dev/null", "-e", "trace=ftruncate",
                         "-e", "inject=ftruncate:delay_enter=300000"]
                procs = [start(as_runner(program, OTHER, *pause), cwd=d, stdin=subprocess.PIPE, stdout=out, stderr=err)
                         for out, err in streams]
                for proc, data in zip(procs, inputs):
                    proc.stdin.write(data)
                    proc.stdin.close()
                time.sleep(0.25)
                reader.teardown(d)
                statuses = [finish(proc, runner.options.timeout) for proc in procs]
                errors = []
                for _, err in streams:
                    err.seek(0)
                    errors.append(err.read())
                got = read_or_none(os.path.join(d, "date.txt"))
                bad = []
                if got not in files:
                    bad.append(f"date.txt holds {got!r}: no one run's content whole")
                for n, (status, said) in enumerate(zip(statuses, errors)):
                    refused = runner.text.written(cannot_write(IN_USE) + unsaved(sessions[n].file))
                    if not ((status == 0 and said == written_said) or (status == 1 and said == refused)):
                        bad.append(f"run {n}: status {status}, stderr {said!r}: neither written nor refused as in use")
                if statuses == [1, 1]:
                    bad.append("both runs were refused: the reader's lock was let go within the wait")
                if os.listdir(d) != ["date.txt"]:
                    bad.append(f"the folder holds {sorted(os.listdir(d))}")
                for out, err in streams:
                    out.close()
                    err.close()
            if not bad:
                break
        runner.check(self.name, not bad, "\n".join(bad))


class KilledInPlace:
    """A run writing date.txt in place, held at each of its calls from its
    turn to its end, read there by a reader, then killed there: date.txt
    is the earlier content whole, the new whole, or a beginning of the new
    alone; where it is not whole, the earlier content is whole in a copy of
    the runner's alone beside it, where the folder takes one."""
    def __init__(self, content, folder_mode, what):
        self.content, self.folder_mode = content, folder_mode
        self.name = f"a write in place over {what}, held and killed at each call: date.txt is never old and new mixed"

    @property
    def steps(self):
        return standard().steps

    def state(self, d, new):
        problems = []
        got = read_or_none(os.path.join(d, "date.txt"))
        wrong = mixed(got, self.content.encode(), new)
        if wrong:
            problems.append(wrong)
        kept = copies(d)
        for name in kept:
            st = os.stat(os.path.join(d, name))
            if st.st_uid != OTHER or st.st_mode & 0o077:
                problems.append(f"{name} is not the runner's alone: owner {st.st_uid}, mode {st.st_mode & 0o7777:o}")
        whole = got in (self.content.encode(), new)
        if self.folder_mode == 0o1777 and not whole and not any(
                read_or_none(os.path.join(d, name)) == self.content.encode() for name in kept):
            problems.append(f"date.txt holds {got!r} and no copy holds the earlier content: {kept}")
        return problems

    def run(self, runner):
        program = runner.program_for(Case("", user=OTHER_USER))
        stdin = runner.text.typed(typed(standard().steps))
        new = runner.text.written(standard().file)
        bad, watched = [], 0
        with tempfile.TemporaryDirectory() as d, tempfile.TemporaryDirectory() as logs:
            os.chmod(logs, 0o777)
            log = os.path.join(logs, "calls")

            def fresh():
                os.chmod(d, 0o755)
                for name in os.listdir(d):
                    os.remove(os.path.join(d, name))
                earlier_for_in_place(self.content, self.folder_mode)(d)

            def begin(*before):
                proc = start(as_runner(program, OTHER, *before), cwd=d, stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                proc.stdin.write(stdin)
                proc.stdin.close()
                return proc

            fresh()
            finish(begin("strace", "-qq", "-o", log), 20)
            calls = [line for line in open(log).read().splitlines() if re.match(r"\w+\(", line)]
            first = next((i for i, line in enumerate(calls) if "F_OFD_SETLK" in line or "F_SETLK" in line), None)
            if first is None:
                # A run that takes no turn: from its open of date.txt.
                first = next((i for i, line in enumerate(calls) if '"date.txt", O_WRONLY' in line), None)
            if first is None:
                return runner.check(self.name, False, "the run never opened date.txt")
            for i in range(first, len(calls)):
                call = re.match(r"(\w+)\(", calls[i]).group(1)
                if call in ("exit_group", "exit"):
                    continue
                when = sum(1 for line in calls[:i + 1] if line.startswith(call + "("))
                fresh()
                proc = begin("strace", "-qq", "-o", "/dev/null", "-e", f"trace={call}",
                             "-e", f"inject={call}:delay_exit=1000000:when={when}")
                time.sleep(0.4)
                held = self.state(d, new)
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                finish(proc, 10)
                left = self.state(d, new)
                watched += 1
                bad += [f"held at {calls[i][:70]}: {what}" for what in held]
                bad += [f"killed at {calls[i][:70]}: {what}" for what in left]
        runner.check(self.name, not bad and watched > 5, "\n".join(bad[:20]) or f"{watched} calls watched")


class Swapped:
    """A setup that starts a timer: after wait seconds, inside a pause of
    the run's, swap(d) changes what date.txt is."""
    def __init__(self, make, swap, wait=0.6):
        self.make, self.swap, self.wait = make, swap, wait

    def setup(self, d):
        self.make(d)
        self.timer = threading.Timer(self.wait, self.swap, [d])
        self.timer.start()

    def teardown(self, d):
        self.timer.cancel()
        self.timer.join()


OTHER_RUN = "9 Other\n"


def renamed_over(d):
    """Another run's rename: a new date.txt, writable by all, over the earlier."""
    path = os.path.join(d, "date.txt.other")
    with open(path, "w") as f:
        f.write(OTHER_RUN)
    os.chmod(path, 0o666)
    os.rename(path, os.path.join(d, "date.txt"))


def link_made_a_file(d):
    """The link date.txt removed, and a file put in its place."""
    os.remove(os.path.join(d, "date.txt"))
    with open(os.path.join(d, "date.txt"), "w") as f:
        f.write(OTHER_RUN)


def linked_to_data(d):
    earlier(name="data.txt")(d)
    os.symlink("data.txt", os.path.join(d, "date.txt"))


def a_file_now(run):
    problems = [] if not os.path.islink(run.path("date.txt")) else ["date.txt is still a link"]
    return problems + holds("data.txt", EARLIER)(run)


def paused(call, how="delay_exit", when=1, micros=1500000):
    return ["strace", "-qq", "-o", "/dev/null", "-e", f"trace={call}", "-e",
            f"inject={call}:{how}={micros}:when={when}"]


def failing(call, errno_name, when=1):
    return ["strace", "-qq", "-o", "/dev/null", "-e", f"trace={call}", "-e", f"inject={call}:error={errno_name}:when={when}"]


def cut_with_copy(run):
    """date.txt cut and holding nothing of the new yet (its first write to
    it refused); a copy beside it,
    named on standard error, holding the earlier content."""
    kept = copies(run.path())
    problems = []
    if len(kept) != 1:
        return [f"want one copy of the earlier content beside date.txt, the folder holds {sorted(os.listdir(run.path()))}"]
    if read_or_none(run.path(kept[0])) != LONGER.encode():
        problems.append(f"{kept[0]} does not hold the earlier content")
    said = run.text.written(f"提示：“date.txt”原来的内容另存在“{kept[0]}”中。\n"
                            "错误：直接写在“date.txt”上失败（磁盘空间不足），它现在只有新内容的开头一部分。\n"
                            + unsaved(standard().file))
    problems += run.text.compare("stderr", run.stderr, said)
    got = read_or_none(run.path("date.txt"))
    if got != b"":
        problems.append(f"date.txt holds {got!r}, want it cut to nothing")
    return problems


def failure_rows():
    unwritable = dict(user=OTHER_USER, folder_mode=0o555)
    locked = Locked(earlier_for_in_place(LONGER, 0o555))
    return [
        # The turn: only a file system without locks lets the write go on
        # without it. Its first call on date.txt is the lock.
        Case("a write in place whose lock is interrupted asks again, and a reader's lock still stops it",
             fails=cannot_write(IN_USE), setup=locked.setup, teardown=locked.teardown,
             trace=injected("fcntl", "EINTR", when=1, path="date.txt"), check=unchanged_as(LONGER), **unwritable),
        Case("a write in place whose lock fails (EIO) is refused, date.txt as it was",
             fails=cannot_write("输入输出错误"), setup=earlier_for_in_place(LONGER, 0o555),
             trace=injected("fcntl", "EIO", when=1, path="date.txt"), check=unchanged_as(LONGER), **unwritable),
        # Before any byte: what date.txt holds is the earlier content.
        Case("a write in place refused room on the disk before its first byte leaves date.txt as it was, and says so",
             fails=cannot_write("磁盘空间不足"), setup=earlier_for_in_place(SHORTER, 0o555),
             trace=failing("fallocate", "ENOSPC"), check=unchanged_as(SHORTER), **unwritable),
        Case("a write in place whose cut fails leaves date.txt as it was, and says so",
             fails=cannot_write("输入输出错误"), setup=earlier_for_in_place(LONGER, 0o555),
             trace=failing("ftruncate", "EIO"), check=unchanged_as(LONGER), **unwritable),
        # All of it written, not confirmed on the disk.
        Case("a write in place whose flush fails says date.txt holds the new content, unconfirmed",
             dialogue=Session(written=False), status=1, stderr=unconfirmed("输入输出错误"),
             setup=earlier_for_in_place(LONGER, 0o555), trace=failing("fsync", "EIO"), **unwritable),
        # Cut, and failing at its first byte: the copy is named.
        Case("a write in place that fails after its cut names the copy of the earlier content",
             dialogue=Session(written=False), status=1, stderr=None, check_file=False,
             setup=earlier_for_in_place(LONGER, 0o1777), trace=injected("write", "ENOSPC", when=1, path="date.txt"),
             check=cut_with_copy, user=OTHER_USER),
        # Done, but the copy could not be removed: it stands, and is named.
        Case("a write in place whose copy cannot be removed after it names the copy left beside date.txt",
             stderr=None, setup=earlier_for_in_place(LONGER, 0o1777), trace=failing("unlinkat", "EIO", when="1+"),
             check=copy_left_named, user=OTHER_USER),
    ]


def copy_left_named(run):
    """The new content in date.txt, and the copy of the earlier one that
    could not be removed beside it, named on standard error."""
    kept = copies(run.path())
    if len(kept) != 1:
        return [f"want the copy that could not be removed beside date.txt, the folder holds {sorted(os.listdir(run.path()))}"]
    problems = [] if read_or_none(run.path(kept[0])) == LONGER.encode() else [f"{kept[0]} does not hold the earlier content"]
    # The new file that could not be given root's owner stands too.
    left = [name for name in os.listdir(run.path()) if ".tmp-" in name]
    said = run.text.written("".join(f"提示：未能删除临时文件“{name}”（输入输出错误）。\n" for name in left)
                            + written_over() + f"提示：“date.txt”原来的内容另存在“{kept[0]}”中。\n")
    return problems + run.text.compare("stderr", run.stderr, said)


def acl_earlier(d):
    with open(os.path.join(d, "date.txt"), "w") as f:
        f.write(EARLIER)
    subprocess.run(["setfacl", "-m", f"u:{OTHER}:rw", os.path.join(d, "date.txt")], check=True)


def acl_earlier_kept(run):
    acl = subprocess.run(["getfacl", "-cn", run.path("date.txt")], capture_output=True, text=True).stdout
    problems = [] if f"user:{OTHER}:rw-" in acl else [f"date.txt lost its ACL: {acl!r}"]
    return problems + unchanged()(run)


def acl_rows():
    if not shutil.which("setfacl") or not acl_supported():
        return [Missing("the earlier ACL that cannot be read", "setfacl, or ACLs where the rows run, are missing")]
    # The earlier ACL unreadable is no loss to write in place for. Its
    # second look is the earlier file's (the first, the new file's).
    return [Case("an earlier ACL that cannot be read (EIO) fails the save, the earlier date.txt kept",
                 fails=cannot_write("输入输出错误"), setup=acl_earlier, trace=failing("fgetxattr", "EIO", when=2),
                 check=acl_earlier_kept)]


def unchanged_as(content):
    def check(run):
        got = read_or_none(run.path("date.txt"))
        problems = [] if got == content.encode() else [f"date.txt holds {got!r}, want the earlier content"]
        return problems + alone("date.txt")(run)
    return check


def moved_rows():
    # The run's second look at its file-size limit (its first is the C
    # library's, at the start) comes after its turn and before its write.
    renamed = Swapped(earlier_for_in_place(LONGER, 0o555), renamed_over)
    relinked = Swapped(linked_to_data, link_made_a_file)
    return [
        Case("a write in place whose date.txt another run renamed over before the write writes the new date.txt",
             stderr=written_over_folder(), setup=renamed.setup, teardown=renamed.teardown,
             trace=paused("prlimit64", when=2), user=OTHER_USER, folder_mode=0o555, check=alone("date.txt")),
        Case("a link turned into a file before it is read is looked at again, not refused",
             setup=relinked.setup, teardown=relinked.teardown, trace=paused("readlinkat", "delay_enter"),
             check=every(a_file_now, alone("date.txt", "data.txt"))),
    ]


def linked_into_shared(d):
    """date.txt, a link to shared/date.txt: root's, 0666, holding LONGER, in a
    sticky folder 1777 where the runner may make a copy but not replace it."""
    shared = os.path.join(d, "shared")
    os.mkdir(shared)
    earlier_for_in_place(LONGER, 0o1777)(shared)
    os.symlink("shared/date.txt", os.path.join(d, "date.txt"))


def copy_found_where_told(run):
    """The copy's name on standard error leads, from the folder the run was
    in, to the copy holding the earlier content."""
    told = re.findall(rb"[A-Za-z0-9_./-]*\.orig-[A-Za-z0-9]{8}", run.stderr)
    if not told:
        return [f"no copy named on standard error: {run.stderr[-300:]!r}"]
    where = told[0].decode()
    if read_or_none(run.path(where)) != LONGER.encode():
        return [f"the copy is named {where!r}, which the run's folder does not hold; the folder holds "
                f"{sorted(os.listdir(run.path()))}, shared/ holds {sorted(os.listdir(run.path('shared')))}"]
    return []


def linked_copy_rows():
    return [
        Case("the copy of a linked date.txt written in place is named where it is, from the run's folder",
             dialogue=dataclasses.replace(standard(), written=False), status=1, stderr=None, check_file=False,
             setup=linked_into_shared, trace=failing("fsync", "EIO", when=3), user=OTHER_USER, folder_mode=0o555,
             check=copy_found_where_told),
    ]


class Leased:
    """A setup: the earlier date.txt, and a program that holds a read lease
    on it (F_SETLEASE, as a file server holds one for its client) and lets
    go of it when the system asks, until the teardown. Where the file system
    takes no lease, the program holds nothing and says so."""
    HOLDER = ("import fcntl,os,signal,sys,time\n"
              "fd=os.open(sys.argv[1],os.O_RDONLY)\n"
              "signal.signal(signal.SIGIO,lambda *a: fcntl.fcntl(fd,fcntl.F_SETLEASE,fcntl.F_UNLCK))\n"
              "try: fcntl.fcntl(fd,fcntl.F_SETLEASE,fcntl.F_RDLCK); print('held',flush=True)\n"
              "except OSError as e: print('no lease',e.errno,flush=True)\n"
              "while True: time.sleep(1)\n")

    def __init__(self, make):
        self.make = make
        self.held = {}

    def setup(self, d):
        self.make(d)
        holder = subprocess.Popen(["/usr/bin/python3", "-c", self.HOLDER, os.path.join(d, "date.txt")],
                                  stdout=subprocess.PIPE, text=True)
        self.held[d] = holder
        holder.stdout.readline()

    def teardown(self, d):
        holder = self.held.pop(d, None)
        if holder:
            holder.kill()
            holder.wait()
            holder.stdout.close()


def viewed_rows():
    viewed = Locked(earlier(), exclusive=True)
    leased = Leased(earlier())
    return [
        Case("the owner's replacement of a date.txt a viewer holds with lockf is saved: a reader is not waited for",
             setup=viewed.setup, teardown=viewed.teardown),
        # The open asks the holder to let go, and is refused meanwhile.
        Case("a date.txt another program holds a lease on is saved once it lets go, as a file in use",
             setup=leased.setup, teardown=leased.teardown),
    ]


OUTSIDER = 4304  # another user, who watches the share's folder


def earlier_in_group(uid, gid, mode):
    def before(source):
        earlier_of(uid, mode)(source)
        os.chown(os.path.join(source, "date.txt"), uid, gid)
    return before


class WatchedShare:
    """Saves on a bindfs share, again and again, while another user reads
    every file in its folder but date.txt, and opens each as it comes to
    read it again through that descriptor once the runs are over (a change
    of mode closes no descriptor): none of them ever shows that user the
    new content, nor the earlier. trace, where given, is what each run runs
    under."""
    def __init__(self, name, options, before, runs=30, trace=(), uid=SHARER):
        self.name, self.options, self.before, self.runs, self.trace = name, options, before, runs, trace
        self.uid = uid

    @property
    def steps(self):
        return standard().steps

    def run(self, runner):
        program = runner.program_for(Case("", user=(self.uid, self.uid, [])))
        stdin = runner.text.typed(typed(standard().steps))
        base = tempfile.mkdtemp()
        os.chmod(base, 0o755)
        d = os.path.join(base, "share")
        os.mkdir(d)
        share = Share(self.options, self.before)
        share.setup(d)
        stop = os.path.join(base, "stop")
        watch = ("import os,sys\n"
                 "d,stop=sys.argv[1],sys.argv[2]\n"
                 "seen=set()\n"
                 "held={}\n"
                 "while not os.path.exists(stop):\n"
                 "    for n in os.listdir(d):\n"
                 "        if n=='date.txt': continue\n"
                 "        try:\n"
                 "            fd=os.open(os.path.join(d,n),os.O_RDONLY)\n"
                 "            b=os.pread(fd,1<<16,0)\n"
                 "        except OSError: continue\n"
                 "        if (b'Zed' in b or b'Oldest' in b) and n not in seen: seen.add(n); print(n, flush=True)\n"
                 "        if n in held: os.close(fd)\n"
                 "        else: held[n]=fd\n"
                 "for n,fd in held.items():\n"
                 "    try: b=os.pread(fd,1<<16,0)\n"
                 "    except OSError: continue\n"
                 "    if n not in seen and (b'Zed' in b or b'Oldest' in b): print(n, flush=True)\n")
        watcher = subprocess.Popen(["setpriv", f"--reuid={OUTSIDER}", f"--regid={OUTSIDER}", "--clear-groups",
                                    "/usr/bin/python3", "-c", watch, d, stop], stdout=subprocess.PIPE, text=True)
        statuses = []
        try:
            for _ in range(self.runs):
                proc = start(as_runner(program, self.uid, *self.trace), cwd=d, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
                proc.stdin.write(stdin)
                proc.stdin.close()
                statuses.append(finish(proc, runner.options.timeout))
        finally:
            open(stop, "w").close()
            seen = watcher.communicate(timeout=30)[0].split()
            left = sorted(os.listdir(d))
            share.teardown(d)
            shutil.rmtree(base, ignore_errors=True)
        bad = [f"{OUTSIDER} read the new or the earlier content in {name}" for name in seen]
        if any(statuses):
            bad.append(f"runs ended with {statuses}")
        if left != ["date.txt"]:
            bad.append(f"the share holds {left}")
        runner.check(self.name, not bad, "\n".join(bad))


def share_rows():
    if not fuse_usable():
        return [Missing("the rows on shares that give new files to another or a mode of their own (bindfs)",
                        "bindfs, /dev/fuse or the right to mount them is missing")]
    ignoring = Share(["--chmod-ignore"], earlier_of(SHARER, 0o644))
    # A FUSE share renames a file removed while open aside, which one that
    # refuses renames refuses.
    no_renames = Share(["--rename-deny"], earlier_of(0, 0o644))
    return [
        Case("a share that refuses renames takes the new content in place, and no new file is left beside it",
             stderr=written_over_folder(), setup=no_renames.setup, teardown=no_renames.teardown,
             check=every(mode_kept(0o644), alone("date.txt"))),
        WatchedShare("a share whose new files belong to another, watched by another user: the new content is never "
                     "readable beside date.txt", [f"--create-for-user={OUTSIDER}"], earlier_of(SHARER, 0o600)),
        WatchedShare("a share that gives new files mode 0644, watched by another user: the new content is never "
                     "readable beside date.txt", ["--create-with-perms=0644"], earlier_of(SHARER, 0o600)),
        # Held a moment before its change of mode, the new file is open
        # to the watcher long enough to be opened.
        WatchedShare("a share that gives new files mode 0644, watched by another user holding each file open: the "
                     "new content is never readable beside date.txt", ["--create-with-perms=0644"],
                     earlier_of(SHARER, 0o600), runs=5, trace=paused("fchmod", "delay_enter", micros=300000)),
        WatchedShare("a share whose new files belong to another, root's run watched by that user holding each file "
                     "open: the new content is never readable beside date.txt", [f"--create-for-user={OUTSIDER}"],
                     earlier_of(0, 0o600), runs=5, trace=paused("fchown", "delay_enter", when="1+", micros=300000),
                     uid=0),
        WatchedShare("a share that gives new files mode 0644, a date.txt of a group the runner is not in written in "
                     "place, watched by another user holding each file open: no copy beside it shows the earlier "
                     "content", ["--create-with-perms=0644"], earlier_in_group(SHARER, NOT_ITS_GROUP, 0o600), runs=5,
                     trace=paused("fchmod", "delay_enter", when="1+", micros=300000)),
        WatchedShare("a share that gives new files mode 0644 and ignores a change of mode, watched by another "
                     "user: the new content is never readable beside date.txt",
                     ["--create-with-perms=0644", "--chmod-ignore"], earlier_of(SHARER, 0o600)),
        Case("a share that ignores a change of mode: a reader of date.txt keeps it, written in place",
             stderr=written_over(), setup=ignoring.setup, teardown=ignoring.teardown, user=(SHARER, SHARER, []),
             preexec=lambda: os.umask(0o022), check=mode_kept(0o644)),
    ]


class FullFolder:
    """The folder a small file system of its own (tmpfs), full: the
    runner's date.txt of a group the runner is not in, and a file of
    root's filling the rest."""
    def setup(self, d):
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "contest-full", d], check=True)
        os.chown(d, OTHER, OTHER)
        os.chmod(d, 0o755)
        path = os.path.join(d, "date.txt")
        with open(path, "w") as f:
            f.write(EARLIER)
        os.chown(path, OTHER, NOT_ITS_GROUP)
        os.chmod(path, 0o640)
        with open(os.path.join(d, "fill"), "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"f" * 4096)
            except OSError as e:
                if e.errno != errno.ENOSPC:
                    raise


NOT_ITS_GROUP = 4322


def full_rows():
    if not can_mount():
        return [Missing("the write in place on a full file system", "it mounts a tmpfs, as root")]
    full = FullFolder()
    # Known before the new file holds a byte: it cannot have the group.
    return [Case("the runner's date.txt of a group it is not in, on a full file system, is written in place, no "
                 "new file written first", stderr=written_over(), setup=full.setup, teardown=unmount,
                 user=OTHER_USER, check=alone("date.txt", "fill"))]


def mode_kept(mode):
    def check(run):
        st = os.stat(run.path("date.txt"))
        return [] if st.st_mode & 0o7777 == mode else [f"date.txt has mode {st.st_mode & 0o7777:o}, want {mode:o}"]
    return check


def rows(options):
    if options.windows:
        return []
    if not ROOT or not shutil.which("setpriv"):
        return [Missing("the rows of date.txt written in place", "they need root and setpriv")]
    if not options.trace or not shutil.which("strace"):
        return [Missing("the rows of date.txt written in place", "strace is missing or --no-trace was given")]
    return ([TakingTurns()] + [KilledInPlace(content, mode, f"{what}, {where}")
                               for content, what in ((LONGER, "longer content"), (SHORTER, "shorter content"))
                               for mode, where in ((0o555, "no copy"), (0o1777, "a copy beside it"))]
            + failure_rows() + acl_rows() + moved_rows() + viewed_rows() + linked_copy_rows() + full_rows() + share_rows())
