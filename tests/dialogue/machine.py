"""What the suite may do on this machine and what it must put back: who it
runs as, the devices it may make, the processes it starts, and the kernel
settings a row changes."""
import atexit
import fcntl
import functools
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

ROOT = os.geteuid() == 0


def can_make_devices():
    """Device nodes of the test's own may be made: a case that writes a
    device never touches one of the system's."""
    return ROOT and hasattr(os, "mknod")


def system_full_device():
    """The system's /dev/full, where it is the device it should be."""
    return os.path.exists("/dev/full") and stat.S_ISCHR(os.stat("/dev/full").st_mode)


@functools.lru_cache(maxsize=None)
def can_mount():
    """Whether the suite may mount here (as root, with mount and the right
    to use it): a bind mount of a file of its own, tried once."""
    if not (ROOT and shutil.which("mount") and shutil.which("umount")):
        return False
    with tempfile.TemporaryDirectory() as d:
        source, place = os.path.join(d, "source"), os.path.join(d, "place")
        for path in (source, place):
            open(path, "w").close()
        if subprocess.run(["mount", "--bind", source, place], capture_output=True).returncode != 0:
            return False
        return subprocess.run(["umount", place], capture_output=True).returncode == 0


def unmount(path):
    """Unmounts what is mounted at path, if anything is."""
    where = os.path.realpath(path)
    with open("/proc/self/mountinfo") as f:
        if any(line.split()[4] == where for line in f):
            subprocess.run(["umount", where], check=True)


def full_output(aside):
    """A full disk for a stream: a device node of the test's own where we
    may make one, else the system's /dev/full."""
    if not can_make_devices():
        return open("/dev/full", "wb")
    path = os.path.join(aside, "full")
    os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 7))
    return open(path, "wb")


# Every process group the suite started, killed should the suite end first.
STARTED = set()


def kill_started():
    for group in list(STARTED):
        try:
            os.killpg(group, signal.SIGKILL)
        except OSError:
            pass
    STARTED.clear()


atexit.register(kill_started)


def ended_by(signum, _frame):
    """A suite told to end (TERM, HUP) ends at once, whatever row it is in,
    leaving nothing it started, no setting it changed and nothing mounted."""
    restore_settings()
    kill_started()
    unmount_own()
    os._exit(128 + signum)


signal.signal(signal.SIGTERM, ended_by)
signal.signal(signal.SIGHUP, ended_by)


def start(command, **how):
    """Starts a process in a group of its own, so that it and everything it
    starts can be killed at once."""
    proc = subprocess.Popen(command, start_new_session=True, **how)
    STARTED.add(proc.pid)
    return proc


def finish(proc, timeout):
    """Waits for proc; kills its whole group when its time is up."""
    deadline = time.monotonic() + timeout
    while True:
        pid, status, _ = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            break
        if time.monotonic() > deadline:
            os.killpg(proc.pid, signal.SIGKILL)
            os.wait4(proc.pid, 0)
            STARTED.discard(proc.pid)
            raise TimeoutError(f"no end within {timeout} s")
        time.sleep(0.002)
    STARTED.discard(proc.pid)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return proc.returncode


def never_started(wrapper, status, out):
    """The program writes its banner to standard output before anything
    else: a failed run under a wrapper that wrote nothing there was never
    started by the wrapper (Wine, at times, and with WINEDEBUG=-all it says
    little or nothing of why)."""
    return bool(wrapper) and status != 0 and not out


# The kernel's protections are one setting for the whole machine: a row that
# sets one holds this lock from saving it to restoring it, so that suites run
# side by side leave the machine as they found it. While it holds the lock,
# the lock's file keeps what they were: a suite killed before it could put
# them back leaves them there, and the next to take the lock puts them back
# first.
SETTINGS_LOCK = "/run/lock/contest-protected.lock"
PENDING = {}  # settings changed and not yet restored, restored at exit whatever ends the suite
JOURNAL = []  # the lock's file, while this suite holds it


def put_back(settings):
    for key, value in settings.items():
        with open(f"/proc/sys/{key}", "w") as f:
            f.write(value)


def restore_settings():
    put_back(PENDING)
    PENDING.clear()
    for journal in JOURNAL:
        journal.truncate(0)
        journal.flush()


atexit.register(restore_settings)


def read_journal(journal):
    """The settings a killed suite left in the lock's file, as it found them."""
    journal.seek(0)
    return dict(line.split("=", 1) for line in journal.read().split("\0") if "=" in line)


def write_journal(journal):
    journal.truncate(0)
    journal.write("\0".join(f"{key}={value}" for key, value in PENDING.items()))
    journal.flush()
    os.fsync(journal.fileno())


def settings_lock():
    folder = os.path.dirname(SETTINGS_LOCK)
    return open(SETTINGS_LOCK if os.path.isdir(folder) else
                os.path.join(tempfile.gettempdir(), os.path.basename(SETTINGS_LOCK)), "a+")


def put_back_left():
    """At the start: what a killed suite left changed, put back, unless a
    suite that runs now holds the lock (and will put back its own)."""
    if not ROOT:
        return
    with settings_lock() as lock:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            return
        put_back(read_journal(lock))
        lock.truncate(0)


put_back_left()


class kernel_settings:
    """Sets kernel settings (a dict of /proc/sys keys) for a while, under
    the lock, and puts back what they were."""
    def __init__(self, settings):
        self.settings = settings or {}

    def __enter__(self):
        if not self.settings:
            return
        self.lock = settings_lock()
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        JOURNAL.append(self.lock)
        try:
            put_back(read_journal(self.lock))  # what a killed suite changed
            for key, value in self.settings.items():
                with open(f"/proc/sys/{key}") as f:
                    PENDING.setdefault(key, f.read())
            write_journal(self.lock)
            for key, value in self.settings.items():
                with open(f"/proc/sys/{key}", "w") as f:
                    f.write(value)
        except BaseException:
            self.__exit__()
            raise

    def __exit__(self, *_):
        if not self.settings:
            return
        try:
            restore_settings()
        finally:
            JOURNAL.remove(self.lock)
            self.lock.close()  # and with it the lock


# What a row mounts is written down, with the suite's process, in the
# mounts' file before it is mounted, and struck out once it is unmounted:
# a row unmounts its own whatever happens (teardown), a suite ended by a
# signal or at exit unmounts all of its own, and one that was killed
# outright leaves them in the file, for the next suite to unmount.
MOUNTS = "/run/lock/contest-mounts"


def mounts_file():
    folder = os.path.dirname(MOUNTS)
    return open(MOUNTS if os.path.isdir(folder) else
                os.path.join(tempfile.gettempdir(), os.path.basename(MOUNTS)), "a+")


def edit_mounts(change):
    """Rewrites the mounts' file, [(pid, place)], as change says, under its lock."""
    with mounts_file() as f:
        fcntl.flock(f, fcntl.LOCK_EX)
        f.seek(0)
        entries = [tuple(line.split(" ", 1)) for line in f.read().split("\0") if " " in line]
        kept = change([(int(pid), place) for pid, place in entries])
        f.truncate(0)
        f.write("\0".join(f"{pid} {place}" for pid, place in kept))
        f.flush()


def is_mounted(place):
    where = os.path.realpath(place)
    with open("/proc/self/mountinfo") as f:
        return any(line.split()[4] == where for line in f)


def lazy_unmount(place):
    """Unmounts place, if anything is mounted there; one still in use is
    taken away all the same (umount -l)."""
    if is_mounted(place):
        if subprocess.run(["umount", place], capture_output=True).returncode != 0:
            subprocess.run(["umount", "-l", place], capture_output=True)


def mount_recorded(command, place):
    """Mounts at place with command (mount, bindfs), written down first."""
    edit_mounts(lambda entries: entries + [(os.getpid(), os.path.realpath(place))])
    subprocess.run(command, check=True, capture_output=True)


def unmount_recorded(place):
    where = os.path.realpath(place)
    try:
        lazy_unmount(where)
    finally:
        edit_mounts(lambda entries: [(pid, p) for pid, p in entries if p != where])


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True


def unmount_left():
    """At the start: what a suite killed outright left mounted."""
    def change(entries):
        for pid, place in entries:
            if not alive(pid):
                lazy_unmount(place)
        return [(pid, place) for pid, place in entries if alive(pid)]
    if ROOT:
        edit_mounts(change)


def unmount_own():
    def change(entries):
        for pid, place in entries:
            if pid == os.getpid():
                lazy_unmount(place)
        return [(pid, place) for pid, place in entries if pid != os.getpid()]
    if ROOT:
        edit_mounts(change)


unmount_left()
atexit.register(unmount_own)

