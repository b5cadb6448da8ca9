#!/usr/bin/env python3
"""End-to-end dialogue tests: run the built program in a fresh folder with a
given standard input and compare standard output, date.txt and the exit
status byte for byte.

usage: dialogue_test.py PROGRAM ENCODING [--crlf] [--wrapper CMD] [--timeout S]
                        [--peak PEAK_RSS] [--only NAME] [--no-heavy] [--no-cut]

ENCODING is GBK or UTF-8. --crlf expects Windows text mode: line ends in
standard output and date.txt are CR LF. --wrapper runs the program through a
command (wine, valgrind).
"""
import argparse
import atexit
import dataclasses
import os
import random
import resource
import re
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# The dialogue's texts, written out here independently of the program.
BANNER = "".join(line + "\n" for line in [
    "||" + "=" * 73 + "||",
    "||" + "=" * 28 + "主菜单" + "=" * 39 + "||",
    "||" + "*" * 24 + "歌手比赛管理系统" + "*" * 33 + "||",
    "||" + "=" * 73 + "||",
    "||" + " " * 23 + "1.输入选手数据" + " " * 36 + "||",
    "||" + " " * 23 + "2.评委打分" + " " * 40 + "||",
    "||" + " " * 23 + "3.成绩排序" + " " * 40 + "||",
    "||" + " " * 23 + "4.数据查询" + " " * 40 + "||",
    "||" + " " * 23 + "5.追加学生数据" + " " * 36 + "||",
    "||" + " " * 23 + "6.写入数据文件" + " " * 36 + "||",
    "||" + " " * 23 + "7.退出系统" + " " * 40 + "||",
    "||" + "=" * 73 + "||",
    "||" + "*" * 73 + "||",
    "||" + "*" * 73 + "||",
])
PROMPT = "\n请按1-7的顺序输入序号以进行操作："
RETRY = "输入错误，请重新输入:"
ENTER = "输入三位选手的数据 (编号 姓名 eg:1 XXX)；\n"
QUERY = "你想查询的选手的数据（请输入选手编号 eg：1）："
APPEND = "请输入要追加的选手数据 (编号 姓名 eg：1 XXX):"
FILE_START = "将数据写入文件：\n\n"
FILE_DONE = "写入成功！\n\n"


def score_prompt(position):
    return f"{position}位选手的成绩 (请输入十个[0,10]数, eg：1 2 ...)："


def query_line(num, name, total, high, low, avg):
    return f"{num} 号选手{name} 总分:{total},最高分{high},最低分{low},平均分{avg}\n"


# A session is a list of steps: ("out", text) the program writes, and
# ("in", token) one token typed with the white space behind it.
def O(text):
    return [("out", text)]


def I(line, end="\n"):
    return [("in", t) for t in re.findall(r"\S+\s*", line + end)]


def typed(steps):
    """What the operator types in these steps."""
    return "".join(text for kind, text in steps if kind == "in")


def shown(steps):
    """What the program writes in these steps."""
    return "".join(text for kind, text in steps if kind == "out")


def logged(steps):
    """Standard output and standard error in one log, in the order written."""
    return "".join(text for kind, text in steps if kind in ("out", "err"))


def too_long(kept):
    return f"提示：姓名过长，已截短为“{kept}”。\n"


def cut_at_nul(kept):
    return f"提示：姓名中有空字符（NUL），只保存了它前面的“{kept}”。\n"


def menu(number, refused=()):
    steps = O(PROMPT)
    for r in refused:
        steps += I(str(r)) + O(RETRY)
    return steps + I(str(number))


STANDARD = dict(
    players=[(7, "Tom"), (8, "Ann"), (9, "Bob")],
    scores=["0 1 2 3 4 5 6 7 8 9", "10 10 10 10 10 10 10 10 10 10", "5 5 5 5 5 5 5 5 5 5"],
    ranking=[(7, "Tom", " 4.50"), (9, "Bob", " 5.00"), (8, "Ann", "10.00")],
    query="7",
    found=[query_line(7, "Tom", 45, 9, 0, " 4.50")],
    appended=(11, "Zed"),
    appended_as=None,  # the name kept, where it is shortened
    notice=None,  # what standard error says of it
)


def session(refused=None, written=True, shown_file=False, **changes):
    """A whole run from the banner to operation 7."""
    s = dict(STANDARD, **changes)
    refused = refused or {}
    steps = O(BANNER) + menu(1, refused.get(1, ())) + O(ENTER)
    for num, name in s["players"]:
        steps += I(f"{num} {name}")
    steps += menu(2, refused.get(2, ()))
    for position, line in enumerate(s["scores"], 1):
        echo = "".join(f"{int(v)}\t" for v in line.split()) + "\n"
        steps += O(score_prompt(position)) + I(line) + O(echo)
    steps += menu(3, refused.get(3, ()))
    steps += O("".join(f"{name}\t{avg}\n" for _, name, avg in s["ranking"]))
    steps += menu(4, refused.get(4, ())) + O(QUERY) + I(s["query"]) + O("".join(s["found"]))
    steps += menu(5, refused.get(5, ())) + O(APPEND) + I("%s %s" % s["appended"])
    if s["notice"]:
        steps += [("err", s["notice"])]
    file = "".join(f"{num} {name}\n" for num, name, _ in s["ranking"])
    num, name = s["appended"]
    file += f"{num} {name if s['appended_as'] is None else s['appended_as']}\n"
    steps += menu(6, refused.get(6, ())) + O(FILE_START)
    if shown_file:  # date.txt leads to the program's own standard output
        steps += O(file)
    steps += O(FILE_DONE if written else "")
    steps += menu(7, refused.get(7, ()))
    return steps, file


def failure(action, name, why):
    """A failure message, whole, as the operator reads it."""
    return f"错误：{action}“{name}”：{why}。\n"


def not_kept(what, why, name="date.txt"):
    return f"提示：“{name}”原有的{what}未能保留（{why}），文件照常写入。\n"


ENDED = "错误：输入在全部操作完成之前已结束，程序退出。\n"


@dataclasses.dataclass
class Case:
    """One run and what it must give: standard output, date.txt (None: not
    checked), the exit status and the whole of standard error."""
    name: str
    steps: list
    file: str = None
    status: int = 0
    stderr: str = ""
    setup: object = None        # setup(folder), before the run
    stdout: str = "pipe"        # a kind of STDOUT_KINDS, or a path the output goes to
    stdin: str = "pipe"         # a kind of STDIN_KINDS
    merged: bool = False        # standard error goes where standard output goes
    preexec: object = None      # runs in the child, before the program
    check: object = None        # check(folder) returns what else is wrong
    user: tuple = None          # (uid, gid, groups) to run as, where we are root
    folder_mode: int = None     # the folder's mode for that user
    trace: list = None          # a command the program runs under (strace)
    sysctl: dict = None         # kernel settings for the run, restored after it
    stderr_to: str = "pipe"     # "full": a full disk
    content: str = None         # what date.txt gets, where file is not checked


def full(name, status=0, stderr="", setup=None, file_check=True, options=None, **changes):
    steps, file = session(**changes)
    return Case(name, steps, file if file_check else None, status, stderr, setup, content=file,
                **(options or {}))


def cases(encoding, crlf=False, hold=None):
    gbk = encoding == "GBK"
    keep = 7 if gbk else 10  # bytes of name the build keeps
    rows = [
        full("standard session"),
        full("wrong menu numbers are refused until the expected one",
             refused={1: [2, 0, -1, 8, 99], 2: [1, 3, 7], 3: [2, 4], 4: [3],
                      5: [4, 6], 6: [5, 7], 7: [6, 1, 0]}),
        full("malformed numbers at the menu are refused like wrong ones",
             refused={1: ["+", "-", "++1", "--1", "+-1", "-+1", "2147483648", "-2147483649",
                          "21474836470", "-21474836480", "99999999999999999999", "1a", "7x", "0x1",
                          "1.0", "1e0", "１", "一", "x\x001", "1\x00"]}),
        full("scores outside the range are echoed as typed",
             scores=["11 -3 5 5 5 5 5 5 5 5", "+7 007 -0 0 0 0 0 0 0 0", "10 10 0 0 5 5 5 5 5 5"],
             ranking=[(8, "Ann", " 0.88"), (7, "Tom", " 5.00"), (9, "Bob", " 5.00")],
             query="7", found=[query_line(7, "Tom", 48, 11, -3, " 5.00")]),
        full("equal averages rank as the selection sort leaves them",
             scores=[" ".join(["5"] * 10), " ".join(["5"] * 10), " ".join(["1"] * 10)],
             ranking=[(9, "Bob", " 1.00"), (8, "Ann", " 5.00"), (7, "Tom", " 5.00")],
             found=[query_line(7, "Tom", 50, 5, 5, " 5.00")]),
        full("averages 2 1 1 rank as Y Z X",
             scores=[" ".join(["2"] * 10), " ".join(["1"] * 10), " ".join(["1"] * 10)],
             ranking=[(8, "Ann", " 1.00"), (9, "Bob", " 1.00"), (7, "Tom", " 2.00")],
             query="9", found=[query_line(9, "Bob", 10, 1, 1, " 1.00")]),
        full("a number nobody has finds nothing", query="12345", found=[]),
        # Entry 3 is still empty and holds 0: only the contestants are searched.
        full("a query for 0 finds nothing", query="0", found=[]),
        full("two players with one number give two lines in ranking order",
             players=[(4, "Tom"), (8, "Ann"), (4, "Bob")],
             ranking=[(4, "Tom", " 4.50"), (4, "Bob", " 5.00"), (8, "Ann", "10.00")],
             query="4", found=[query_line(4, "Tom", 45, 9, 0, " 4.50"),
                               query_line(4, "Bob", 50, 5, 5, " 5.00")],
             appended=(4, "Dan")),
        full("negative numbers and a halfway average",
             players=[(-5, "Tom"), (8, "Ann"), (9, "Bob")],
             scores=["0 10 7 6 6 6 6 6 6 6", "10 10 10 10 10 10 10 10 10 10", "-1 -1 -1 -1 -1 -1 -1 -1 -1 -2"],
             ranking=[(9, "Bob", "-1.00"), (-5, "Tom", " 6.12"), (8, "Ann", "10.00")],
             query="-5", found=[query_line(-5, "Tom", 59, 10, 0, " 6.12")],
             appended=(-2147483648, "Min")),
        full("totals and averages of 32-bit scores are exact",
             scores=[" ".join(["2147483647"] * 10), " ".join(["-2147483648"] * 10), "0 0 0 0 0 0 0 0 0 1"],
             ranking=[(8, "Ann", "-2147483648.00"), (9, "Bob", " 0.00"), (7, "Tom", "2147483647.00")],
             found=[query_line(7, "Tom", 21474836470, 2147483647, 2147483647, "2147483647.00")]),
        full("averages an eighth apart above 2^21 rank apart",
             scores=["0 3000000 " + "2097152 " * 7 + "2097153", "0 3000000" + " 2097152" * 8,
                     "0 0 0 0 0 0 0 0 0 0"],
             ranking=[(9, "Bob", " 0.00"), (8, "Ann", "2097152.00"), (7, "Tom", "2097152.12")],
             found=[query_line(7, "Tom", 3000000 + 8 * 2097152 + 1, 3000000, 0, "2097152.12")]),
        full("Chinese names, and long names keep what fits",
             players=[(1, "张三丰a"), (2, "张三丰李"), (3, "abcdefghijklmnop")],
             ranking=[(1, "张三丰a", " 4.50"), (3, "abcdefghijklmnop"[:keep], " 5.00"), (2, "张三丰", "10.00")],
             query="1", found=[query_line(1, "张三丰a", 45, 9, 0, " 4.50")],
             appended=(4, "x" * 300), appended_as="x" * keep,
             stderr=too_long("张三丰") + too_long("abcdefghijklmnop"[:keep]) + too_long("x" * keep)),
    ]
    # Several tokens on a line, a token on a later line, Windows line ends.
    steps, file = session()
    spaced = []
    for kind, text in steps:
        spaced.append((kind, text.replace("\n", "\r\n\t\v\f  ") if kind == "in" else text))
    rows.append(Case("any white space separates tokens", spaced, file))
    one_line = [(k, t.rstrip() + " " if k == "in" else t) for k, t in steps]
    rows.append(Case("the whole session typed on one line", one_line, file))

    # A token that is no number is refused wherever a number is wanted.
    junk = (O(BANNER) + O(PROMPT) + I("one") + O(RETRY) + I("1") + O(ENTER)
            + I("x") + O(RETRY) + I("7 Tom 8 Ann 9 Bob")
            + menu(2) + O(score_prompt(1)) + I("0 1 2 3 4 1.5") + O(RETRY) + I("5 6 7 8 9")
            + O("0\t1\t2\t3\t4\t5\t6\t7\t8\t9\t\n")
            + O(score_prompt(2)) + I("10 10 10 10 10 10 10 10 10 10") + O("10\t" * 10 + "\n")
            + O(score_prompt(3)) + I("5 5 5 5 5 5 5 5 5 5") + O("5\t" * 10 + "\n")
            + O(PROMPT) + I("+") + O(RETRY) + I("3") + O("Tom\t 4.50\nBob\t 5.00\nAnn\t10.00\n")
            + menu(4) + O(QUERY) + I("--7") + O(RETRY) + I("2147483648") + O(RETRY) + I("7")
            + O(query_line(7, "Tom", 45, 9, 0, " 4.50"))
            + menu(5) + O(APPEND) + I("1e3") + O(RETRY) + I("11 Zed")
            + menu(6) + O(FILE_START + FILE_DONE) + O(PROMPT) + I("7x") + O(RETRY) + I("7"))
    rows.append(Case("malformed numbers are refused and read again", junk, file))

    rows.append(full("an earlier date.txt is replaced",
                     setup=lambda d: open(os.path.join(d, "date.txt"), "w").write("old line\n" * 1000)))
    rows.append(full("date.txt that cannot be opened is reported and fails the run",
                     written=False, status=1, stderr=failure("无法打开文件", "date.txt", "这是一个目录"),
                     file_check=False, setup=lambda d: os.mkdir(os.path.join(d, "date.txt"))))
    if full_device_here() or system_full_device():
        rows.append(full("date.txt on a full disk is reported and fails the run",
                         written=False, status=1, stderr=failure("无法写入文件", "date.txt", "磁盘空间不足"),
                         file_check=False, setup=full_device))
    rows.append(Case("empty input ends the run", O(BANNER) + O(PROMPT), None, 1, ENDED))

    # Names that begin no character, or hold a NUL byte: never stored empty
    # or broken, and the notice says what was kept.
    stray = "\udc80" * 11  # bytes 0x80, which begin no character in either encoding
    for label, typed_name, kept, notice in [
            ("A and eleven stray bytes keeps A and what fits", "A" + stray, "A" + stray[:keep - 1], too_long),
            ("A NUL B keeps A", "A\0B", "A", cut_at_nul),
            ("NUL abc keeps nothing, and says so", "\0abc", "", cut_at_nul),
            ("a full field, then NUL, is cut at the NUL", "a" * keep + "\0k", "a" * keep, cut_at_nul)]:
        rows.append(full(f"a name typed as {label}",
                         appended=(5, typed_name), appended_as=kept, notice=notice(kept),
                         stderr=notice(kept)))
    rows.append(full("a 0x1A byte in a name is a byte like any other", appended=(11, "Z\x1ad")))
    rows += windows_rows(keep, hold) if crlf else posix_rows(keep)
    return rows


EARLIER = "7 Old\n8 Older\n9 Oldest\n"


def earlier(d, mode=None, name="date.txt"):
    path = os.path.join(d, name)
    with open(path, "w") as f:
        f.write(EARLIER)
    if mode is not None:
        os.chmod(path, mode)


def unchanged(d, mode=None):
    """The earlier date.txt byte for byte, and nothing else left in the folder."""
    problems = []
    if open(os.path.join(d, "date.txt"), "rb").read() != EARLIER.encode():
        problems.append("the earlier date.txt was changed")
    if mode is not None and stat.S_IMODE(os.stat(os.path.join(d, "date.txt")).st_mode) != mode:
        problems.append("the earlier date.txt lost its permissions")
    return problems + alone(d, ["date.txt"])


def alone(d, names):
    left = sorted(os.listdir(d))
    return [] if left == sorted(names) else [f"the folder holds {left}"]


def has_mode(mode, path="date.txt"):
    def check(d):
        got = stat.S_IMODE(os.stat(os.path.join(d, path)).st_mode)
        return [] if got == mode else [f"{path} has mode {got:o}, want {mode:o}"]
    return check


def file_size_limit(ignore_signal):
    def child():
        resource.setrlimit(resource.RLIMIT_FSIZE, (10, 10))
        if ignore_signal:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    return child


def umask(mask):
    return lambda: os.umask(mask)


def linked(d):
    os.mkdir(os.path.join(d, "real"))
    earlier(d, 0o640, os.path.join("real", "data.txt"))
    os.symlink("link2", os.path.join(d, "date.txt"))
    os.symlink("real/data.txt", os.path.join(d, "link2"))


def still_linked(d):
    problems = []
    if os.readlink(os.path.join(d, "date.txt")) != "link2":
        problems.append("date.txt is no longer the link")
    return problems + alone(d, ["date.txt", "link2", "real"]) + alone(os.path.join(d, "real"), ["data.txt"]) \
        + has_mode(0o640, "real/data.txt")(d)


ROOT = os.geteuid() == 0
TRACE = "--no-trace" not in sys.argv  # the rows run under strace
OTHER = 65534  # another user, who runs or owns what a case needs
TEAM = 4242    # a group that user belongs to in the shared-folder cases


def system_full_device():
    """The system's /dev/full, where it is the device it should be."""
    return os.path.exists("/dev/full") and stat.S_ISCHR(os.stat("/dev/full").st_mode)


def full_device_here():
    return ROOT and hasattr(os, "mknod")


def full_device(d):
    """date.txt as a full disk: a device node of the test's own where we
    may make one, so that a faulty build that replaced date.txt would
    replace nothing of the system's; else a link to the system's."""
    path = os.path.join(d, "date.txt")
    if full_device_here():
        os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 7))
    else:
        os.symlink("/dev/full", path)


def as_other(*command):
    subprocess.run(["setpriv", f"--reuid={OTHER}", f"--regid={OTHER}", "--clear-groups", *command],
                   check=True)


def posix_rows(keep):
    """How date.txt and the streams fail, where a POSIX system makes them fail."""
    rows = []
    refused = dict(written=False, status=1, file_check=False)
    cannot_open = lambda why: failure("无法打开文件", "date.txt", why)
    cannot_write = lambda why: failure("无法写入文件", "date.txt", why)
    for ignored in (True, False):
        rows.append(full("a write cut short by a file-size limit leaves the earlier date.txt"
                         + (" (SIGXFSZ ignored)" if ignored else " (ulimit -f)"),
                         stderr=cannot_write("文件过大"), setup=earlier,
                         options=dict(preexec=file_size_limit(ignored), check=unchanged), **refused))
    for mask, mode in [(0o022, 0o644), (0o077, 0o600), (0o002, 0o664)]:
        rows.append(full(f"a new date.txt has 0666 less the umask {mask:03o}",
                         options=dict(preexec=umask(mask), check=has_mode(mode))))
    rows.append(full("a replaced date.txt keeps its permissions",
                     setup=lambda d: earlier(d, 0o604),
                     options=dict(preexec=umask(0o077), check=has_mode(0o604))))
    other = (OTHER, OTHER, [])
    rows.append(full("a read-only date.txt is refused, not replaced",
                     stderr=cannot_open("没有权限"), setup=lambda d: earlier(d, 0o444),
                     options=dict(user=other, check=lambda d: unchanged(d, 0o444)), **refused))
    rows.append(full("a date.txt in a folder the operator may not write is refused",
                     stderr=cannot_open("没有权限"), setup=lambda d: earlier(d, 0o666),
                     options=dict(user=other, check=unchanged, folder_mode=0o555), **refused))
    rows.append(full("a date.txt that links on to a file stays a link, and the file gets the content",
                     setup=linked, options=dict(check=still_linked)))
    rows.append(full("a link in a subfolder is followed from that subfolder",
                     setup=linked_from_subfolder, options=dict(check=followed_from_subfolder)))
    rows.append(full("a date.txt that links to a file not yet there creates it",
                     setup=lambda d: (os.mkdir(os.path.join(d, "real")),
                                      os.symlink("real/new.txt", os.path.join(d, "date.txt"))),
                     options=dict(check=lambda d: alone(os.path.join(d, "real"), ["new.txt"]))))
    rows.append(full("a dangling link whose new target cannot be written leaves nothing behind",
                     stderr=cannot_write("文件过大"),
                     setup=lambda d: (os.mkdir(os.path.join(d, "real")),
                                      os.symlink("real/new.txt", os.path.join(d, "date.txt"))),
                     options=dict(preexec=file_size_limit(True),
                                  check=lambda d: alone(os.path.join(d, "real"), [])
                                  + still_link_to("real/new.txt")(d)), **refused))
    long_name = "x" * 250
    rows.append(full("a date.txt that links to a file of a 250-byte name replaces it",
                     setup=lambda d: (earlier(d, name=long_name),
                                      os.symlink(long_name, os.path.join(d, "date.txt"))),
                     options=dict(check=lambda d: holds(d, long_name) + alone(d, ["date.txt", long_name]))))
    rows.append(full("a date.txt that links to itself is refused",
                     stderr=cannot_open("符号链接层数过多或成环"),
                     setup=lambda d: os.symlink("date.txt", os.path.join(d, "date.txt")), **refused))
    rows.append(full("a FIFO with no reader is refused at once",
                     stderr=cannot_open("设备或读取端不存在"), setup=lambda d: os.mkfifo(os.path.join(d, "date.txt")),
                     options=dict(check=lambda d: [] if stat.S_ISFIFO(os.stat(os.path.join(d, "date.txt")).st_mode)
                                  else ["date.txt is no longer the FIFO"]), **refused))
    fifo = FifoReader()
    rows.append(full("a FIFO with a reader gets the lines, with standard input non-blocking",
                     setup=fifo.setup, file_check=False, options=dict(stdin="nonblocking", check=fifo.check)))
    if ROOT:
        rows.append(full("a device of the test's own takes the lines, with standard input non-blocking",
                         setup=lambda d: os.mknod(os.path.join(d, "date.txt"), 0o666 | stat.S_IFCHR,
                                                  os.makedev(1, 3)),
                         file_check=False, options=dict(stdin="nonblocking", check=still_device)))
    rows.append(full("a date.txt with a second name is split, and says so",
                     stderr="提示：“date.txt”另有别的名字（硬链接），它们仍是原来的内容。\n",
                     setup=lambda d: (earlier(d), os.link(os.path.join(d, "date.txt"), os.path.join(d, "other.txt"))),
                     options=dict(check=lambda d: holds(d, "other.txt", EARLIER) + holds(d, "date.txt"))))
    rows.append(full("a date.txt leading to /dev/stdout gets the lines in the dialogue, through a pipe",
                     shown_file=True, file_check=False, setup=link_to("/dev/stdout"),
                     options=dict(check=still_link_to("/dev/stdout"))))
    rows.append(full("a date.txt leading to /dev/stdout gets the lines in the dialogue, into a log",
                     shown_file=True, file_check=False, setup=link_to("/dev/stdout"),
                     options=dict(stdout="log", check=still_link_to("/dev/stdout"))))
    steps, file = session()
    rows.append(Case("a date.txt leading to /dev/stderr gets the lines there", steps, None, 0, file,
                     setup=link_to("/dev/stderr"), check=still_link_to("/dev/stderr")))
    rows.append(full("pre-made temporary names for the run's process do not block it",
                     options=dict(preexec=premade_temporaries, check=lambda d: holds(d, "date.txt"))))
    if TRACE and shutil.which("strace"):
        rows += traced_rows(cannot_write)
    elif TRACE:
        print("strace is missing: the rows that watch the system calls are left out")
    if ROOT:
        rows += shared_folder_rows(refused, cannot_open)

    steps, file = session()
    rows.append(Case("a non-blocking input fed slowly waits for its input",
                     steps, file, stdin="nonblocking"))
    flood_steps, file = session(refused={1: [0] * 50000})
    rows.append(Case("a non-blocking output that fills waits for its reader",
                     flood_steps, file, stdout="nonblocking"))
    rows.append(Case("an input that fails (a directory) is named with its reason",
                     O(BANNER) + O(PROMPT), None, 1, failure("无法读取", "标准输入", "这是一个目录"),
                     stdin="directory"))
    rows += stream_rows(keep, "文件描述符无效（未打开）")

    steps, file = session(appended=(11, "x" * 300), appended_as="x" * keep, notice=too_long("x" * keep))
    rows.append(Case("both streams into one log read in the order written", steps, None, 0,
                     stdout="log", merged=True))
    return rows


def traced_rows(cannot_write):
    """What the program does with the file system, as strace sees it or
    makes it fail."""
    rows = []
    for why, ok in [("EIO", False), ("EINVAL", True)]:
        rows.append(full(f"the folder's fsync failing with {why}"
                         + (" is no failure" if ok else " is a failed write"),
                         written=ok, status=0 if ok else 1, stderr="" if ok else cannot_write("输入输出错误"),
                         file_check=ok,
                         options=dict(trace=["strace", "-qq", "-o", "/dev/null", "-e", "trace=fsync",
                                             "-e", f"inject=fsync:error={why}:when=2"])))
    trace = TraceLog()
    rows.append(full("the temporary file is made private and exclusive",
                     setup=lambda d: earlier(d, 0o644),
                     options=dict(trace=trace.command(), check=trace.private_temporary)))
    return rows


def stream_rows(keep, closed_input):
    """Standard streams that fail, named with their reasons."""
    rows = []
    steps, file = session()
    rows.append(Case("a closed output pipe is a failed write: reported, date.txt still written",
                     steps, file, 1, failure("无法写入", "标准输出", "管道已关闭"), stdout="closed"))
    if full_device_here() or system_full_device():
        rows.append(Case("standard output that cannot be written fails the run", steps, file, 1,
                         failure("无法写入", "标准输出", "磁盘空间不足"), stdout="full"))
        steps, file = session(appended=(11, "x" * 300), appended_as="x" * keep)
        rows.append(Case("standard error that cannot be written fails the run, date.txt written",
                         steps, file, 1, None, stderr_to="full"))
    rows.append(Case("a closed standard input is named with its reason", O(BANNER) + O(PROMPT), None, 1,
                     failure("无法读取", "标准输入", closed_input), stdin="closed"))
    return rows


def shared_folder_rows(refused, cannot_open):
    """date.txt in a folder other users share: the system's protections
    hold, and a team's group and a file's ACL stay."""
    rows = []

    def victim(d):  # a file of root's outside the shared folder
        return d + ".victim"

    def planted_link(d):
        os.chmod(d, 0o1777)
        with open(victim(d), "w") as f:
            f.write(EARLIER)
        as_other("ln", "-s", victim(d), os.path.join(d, "date.txt"))

    def victim_untouched(d):
        got = open(victim(d)).read()
        os.remove(victim(d))
        return [] if got == EARLIER else ["the file the planted link names was written"]

    rows.append(full("a link another user planted in a sticky shared folder is refused",
                     stderr=cannot_open("没有权限"), setup=planted_link,
                     options=dict(sysctl={"fs/protected_symlinks": "1"}, check=victim_untouched), **refused))

    def planted_fifo(d):
        os.chmod(d, 0o1777)
        as_other("mkfifo", os.path.join(d, "date.txt"))

    rows.append(full("a FIFO another user planted in a sticky shared folder is refused",
                     stderr=cannot_open("没有权限"), setup=planted_fifo,
                     options=dict(sysctl={"fs/protected_fifos": "1"}), **refused))

    def team_file(d):
        earlier(d, 0o664)
        os.chown(os.path.join(d, "date.txt"), 0, TEAM)

    def team_kept(d):
        st = os.stat(os.path.join(d, "date.txt"))
        problems = [] if st.st_gid == TEAM else [f"date.txt has group {st.st_gid}, want {TEAM}"]
        return problems + has_mode(0o664)(d)

    rows.append(full("a team's date.txt keeps its group for a member who may not keep its owner",
                     stderr=not_kept("所有者", "没有权限"), setup=team_file,
                     options=dict(user=(OTHER, OTHER, [TEAM]), check=team_kept)))

    def with_acl(d):
        earlier(d, 0o640)
        path = os.path.join(d, "date.txt")
        subprocess.run(["setfacl", "-m", f"u:{OTHER}:rw", path], check=True)
        os.setxattr(path, "user.note", b"judged")

    def acl_kept(d):
        path = os.path.join(d, "date.txt")
        acl = subprocess.run(["getfacl", "-cn", path], capture_output=True, text=True).stdout
        problems = [] if f"user:{OTHER}:rw-" in acl else [f"date.txt lost its ACL: {acl!r}"]
        try:
            note = os.getxattr(path, "user.note")
        except OSError as e:
            note = e
        return problems + ([] if note == b"judged" else [f"user.note is {note!r}"]) + holds(d, "date.txt")

    if shutil.which("setfacl") and acl_supported():
        rows.append(full("a date.txt's ACL and extended attributes are kept",
                         setup=with_acl, options=dict(check=acl_kept)))
    else:
        print("ACL case skipped: setfacl is missing or the file system has no ACLs")
    return rows


def acl_supported():
    with tempfile.NamedTemporaryFile() as f:
        return subprocess.run(["setfacl", "-m", "u:0:r", f.name], capture_output=True).returncode == 0


def linked_from_subfolder(d):
    os.mkdir(os.path.join(d, "real"))
    earlier(d, name=os.path.join("real", "data.txt"))
    os.symlink("real/link", os.path.join(d, "date.txt"))
    os.symlink("data.txt", os.path.join(d, "real", "link"))


def followed_from_subfolder(d):
    return holds(d, "real/data.txt") + alone(d, ["date.txt", "real"]) \
        + alone(os.path.join(d, "real"), ["data.txt", "link"])


def holds(d, name, text=None):
    """name holds text, by default what date.txt gets in the case being run."""
    want = text.encode() if text is not None else Runner.expected_file
    got = open(os.path.join(d, name), "rb").read()
    return [] if got == want else [f"{name} holds {got[:80]!r}"]


def link_to(target):
    return lambda d: os.symlink(target, os.path.join(d, "date.txt"))


def still_link_to(target):
    def check(d):
        path = os.path.join(d, "date.txt")
        return [] if os.path.islink(path) and os.readlink(path) == target else \
            [f"date.txt is no longer the link to {target}"]
    return check


def still_device(d):
    return [] if stat.S_ISCHR(os.lstat(os.path.join(d, "date.txt")).st_mode) else \
        ["date.txt is no longer the device"]


def premade_temporaries():
    for n in range(1000):
        open(f"date.txt.tmp-{os.getpid()}-{n}", "w").close()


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
        time.sleep(0.5)
        os.set_blocking(self.read_end, True)
        want = self.FILL + len(Runner.expected_file)
        deadline = time.monotonic() + 20
        while len(self.got) < want and time.monotonic() < deadline:
            self.got += os.read(self.read_end, 65536)

    def check(self, d):
        os.close(self.write_end)
        self.thread.join()
        os.close(self.read_end)
        want = b"p" * self.FILL + Runner.expected_file
        return [] if self.got == want else [f"the FIFO's reader got {self.got[-80:]!r}"]


class TraceLog:
    """The program's openat calls, as strace sees them."""
    def __init__(self):
        self.log = os.path.join(tempfile.gettempdir(), f"contest-trace-{os.getpid()}")

    def command(self):
        return ["strace", "-qq", "-f", "-o", self.log, "-e", "trace=openat"]

    def private_temporary(self, d):
        lines = open(self.log).read().splitlines()
        os.remove(self.log)
        made = [line for line in lines if ".tmp-" in line]
        if len(made) != 1:
            return [f"want one temporary file made, strace shows {made}"]
        problems = [] if "O_EXCL" in made[0] and made[0].rstrip().split(", ")[-1].startswith("0600)") else \
            [f"the temporary file is not made exclusive and private: {made[0]}"]
        name = re.search(r'"([^"]*\.tmp-[^"]*)"', made[0]).group(1)
        if re.fullmatch(r"date\.txt\.tmp-\d+-\d+", name):
            problems.append(f"the temporary name {name} can be guessed")
        return problems + has_mode(0o644)(d) + holds(d, "date.txt")


def attrib(*arguments):
    """Windows' own attrib, run under Wine in the folder given last."""
    *flags, folder = arguments
    return subprocess.run(["wine", "cmd", "/c", "attrib", *flags, "date.txt"], cwd=folder,
                          capture_output=True).stdout.decode("gbk", "replace")


class Holder:
    """Another Windows program that holds date.txt open, sharing it with no one."""
    def __init__(self, program):
        self.program = program

    def setup(self, d):
        earlier(d)
        self.proc = start(["wine", self.program, "date.txt"], cwd=d, stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE)
        self.said = self.proc.stdout.readline()

    def check(self, d):
        self.proc.stdin.close()
        finish(self.proc, 30)
        return ([] if self.said.startswith(b"held") else [f"the holder said {self.said!r}"]) + unchanged(d)


def windows_rows(keep, hold):
    """How date.txt and the streams fail where Windows makes them fail, and
    what a replaced date.txt keeps there, under Wine."""
    refused = dict(written=False, status=1, file_check=False)
    rows = [full("a read-only date.txt is refused, not replaced",
                 stderr=failure("无法打开文件", "date.txt", "没有权限"),
                 setup=lambda d: earlier(d, 0o444), options=dict(check=lambda d: unchanged(d)), **refused)]

    def hidden(d):
        earlier(d)
        attrib("+h", d)

    def still_hidden(d):
        shown = attrib(d)
        return ([] if "H" in shown.split("Z:")[0] else [f"date.txt is no longer hidden: {shown!r}"]) \
            + holds(d, "date.txt")

    rows.append(full("a hidden date.txt stays hidden", setup=hidden, options=dict(check=still_hidden)))

    def still_linked_here(d):
        problems = [] if os.path.islink(os.path.join(d, "date.txt")) else ["date.txt is no longer the link"]
        return problems + holds(d, "real/data.txt") + alone(d, ["date.txt", "link2", "real"])

    rows.append(full("a date.txt that links on to a file stays a link, and the file gets the content",
                     setup=linked, options=dict(check=still_linked_here)))
    if hold:
        holder = Holder(hold)
        rows.append(full("a date.txt another program holds open is refused as in use",
                         stderr=failure("无法打开文件", "date.txt", "文件正被另一个程序使用"),
                         setup=holder.setup, options=dict(check=holder.check), **refused))
    # Wine's ReadFile on a closed descriptor fails as an invalid function;
    # on Windows a missing standard input is a null handle, named as on POSIX.
    return rows + stream_rows(keep, "不支持此操作")


def encode(text, encoding, crlf):
    if crlf:
        text = text.replace("\n", "\r\n")
    # Lone surrogates stand for bytes that are no text in either encoding.
    return text.encode("gbk" if encoding == "GBK" else "utf-8", "surrogateescape")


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
signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))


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


def full_output(aside):
    """A full disk for a stream: a device node of the test's own where we
    may make one, else the system's /dev/full."""
    if not full_device_here():
        return open("/dev/full", "wb")
    path = os.path.join(aside, "full")
    os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 7))
    return open(path, "wb")


# Standard output of each kind: (what the child gets, what we close once it
# runs, what we read the output from, where the output is kept).
def stdout_pipe(aside):
    return subprocess.PIPE, [], None, None


def stdout_closed(aside):
    read_end, write_end = os.pipe()
    os.close(read_end)
    return write_end, [write_end], None, None


def stdout_nonblocking(aside):
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)  # the child shares this file description
    return write_end, [write_end], os.fdopen(read_end, "rb"), None


def stdout_full(aside):
    f = full_output(aside)
    return f, [f], None, None


def stdout_log(aside):
    path = os.path.join(aside, "log")
    f = open(path, "wb")
    return f, [f], None, path


STDOUT_KINDS = {"pipe": stdout_pipe, "closed": stdout_closed, "nonblocking": stdout_nonblocking,
                "full": stdout_full, "log": stdout_log}


# Standard input of each kind: (what the child gets, what we close once it
# runs, the end we feed slowly, or None to feed through a pipe).
def stdin_pipe(workdir):
    return subprocess.PIPE, [], None


def stdin_directory(workdir):
    fd = os.open(workdir, os.O_RDONLY)
    return fd, [fd], None


def stdin_closed(workdir):
    return subprocess.DEVNULL, [], None  # and closed in the child


def stdin_nonblocking(workdir):
    read_end, write_end = os.pipe()
    os.set_blocking(read_end, False)  # the child shares this file description
    return read_end, [read_end], write_end


STDIN_KINDS = {"pipe": stdin_pipe, "directory": stdin_directory, "closed": stdin_closed,
               "nonblocking": stdin_nonblocking}


class Runner:
    expected_file = b""  # what date.txt gets in the case being run

    def __init__(self, args):
        self.program = os.path.abspath(args.program)
        self.wrapper = shlex.split(args.wrapper) if args.wrapper else []
        self.encoding, self.crlf, self.timeout = args.encoding, args.crlf, args.timeout
        self.peak = os.path.abspath(args.peak) if args.peak else None
        self.private = tempfile.mkdtemp()
        os.chmod(self.private, 0o755)
        self.failures = []
        self.passed = 0

    def run(self, stdin, workdir, feed=None, case=None, aside=None):
        """Runs the program; returns (status, stdout, stderr, peak KiB or None).
        A run the wrapper never started is run again (see never_started)."""
        case = case or Case("", [])
        for attempt in range(4):
            result = self.run_once(stdin, workdir, feed, case, aside)
            status, out, err, _ = result
            if attempt == 3 or case.stdout != "pipe" or not never_started(self.wrapper, status, out):
                return result
            print(f"run again: {self.wrapper[0]} never started it (status {status}, stderr {err[-200:]!r})")

    def program_for(self, case):
        """The program, or a copy that another user may run, wherever the build is."""
        if not (case.user and ROOT):
            return self.program
        program = os.path.join(self.private, os.path.basename(self.program))
        if not os.path.exists(program):
            shutil.copy(self.program, program)
        return program

    def run_once(self, stdin, workdir, feed, case, aside):
        out, closing, stdout_reader, log = STDOUT_KINDS[case.stdout](aside or workdir)
        stdin_arg, more, slow = STDIN_KINDS[case.stdin](workdir)
        closing += more
        err = subprocess.STDOUT if case.merged else subprocess.PIPE
        if case.stderr_to == "full":
            err = full_output(aside or workdir)
            closing.append(err)
        user = case.user if ROOT else None

        def child():
            if case.stdin == "closed":
                os.close(0)
            if user:
                uid, gid, groups = user
                os.setgroups(groups)
                os.setgid(gid)
                os.setuid(uid)
            if case.preexec:
                case.preexec()

        command = (case.trace or []) + self.wrapper + [self.program_for(case)]
        report = os.path.join(workdir, ".peak")
        if self.peak and not (case.check or user or case.trace):
            command = [self.peak, report] + command
        proc = start(command, cwd=workdir, stdin=stdin_arg, stdout=out, stderr=err, preexec_fn=child)
        for fd in closing:
            fd.close() if hasattr(fd, "close") else os.close(fd)
        result = {}

        def writer():
            if slow is not None:  # a line at a time, as a slow operator types
                with os.fdopen(slow, "wb", buffering=0) as w:
                    try:
                        for line in stdin.splitlines(keepends=True):
                            w.write(line)
                            time.sleep(0.005)
                    except BrokenPipeError:
                        pass
                return
            if proc.stdin is None:
                return
            try:
                if feed:
                    for chunk in feed():
                        proc.stdin.write(chunk)
                else:
                    proc.stdin.write(stdin)
            except (BrokenPipeError, ValueError):
                pass
            finally:
                try:
                    proc.stdin.close()
                except BrokenPipeError:
                    pass

        def reader(stream, key):
            result[key] = stream.read() if stream else b""

        threads = [threading.Thread(target=writer, daemon=True),
                   threading.Thread(target=reader, args=(stdout_reader or proc.stdout, "out"),
                                    daemon=True),
                   threading.Thread(target=reader, args=(proc.stderr, "err"), daemon=True)]
        for t in threads:
            t.start()
        finish(proc, self.timeout)
        for t in threads[1:]:
            t.join()
        if stdout_reader:
            stdout_reader.close()
        if log:
            result["out"] = open(log, "rb").read()
        peak = None
        if os.path.exists(report):
            peak = int(open(report).read())
            os.remove(report)
        return proc.returncode, result["out"], result["err"], peak

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
        else:
            self.failures.append(name)
            print(f"FAIL {name}\n{detail}", file=sys.stderr)

    def case(self, case):
        stdin = typed(case.steps)
        stdout = logged(case.steps) if case.merged else shown(case.steps)
        Runner.expected_file = encode(case.content or case.file or "", self.encoding, self.crlf)
        saved = {}
        with tempfile.TemporaryDirectory() as d, tempfile.TemporaryDirectory() as aside:
            try:
                for key, value in (case.sysctl or {}).items():
                    with open(f"/proc/sys/{key}") as f:
                        saved[key] = f.read()
                    with open(f"/proc/sys/{key}", "w") as f:
                        f.write(value)
                if case.setup:
                    case.setup(d)
                if case.user and ROOT:
                    os.chmod(d, case.folder_mode or 0o777)
                status, out, err, _ = self.run(encode(stdin, self.encoding, False), d, case=case,
                                               aside=aside)
            except TimeoutError as e:
                return self.check(case.name, False, str(e))
            finally:
                for key, value in saved.items():
                    with open(f"/proc/sys/{key}", "w") as f:
                        f.write(value)
            problems = []
            shows = case.stdout in ("pipe", "nonblocking", "log")
            want = encode(stdout, self.encoding, self.crlf) if shows else b""
            if out != want:
                problems.append(f"stdout differs at byte {first_difference(out, want)}:\n"
                                f"  got  {out[-300:]!r}\n  want {want[-300:]!r}")
            if status != case.status:
                problems.append(f"status {status}, want {case.status}")
            if case.file is not None:
                path = os.path.join(d, "date.txt")
                got = open(path, "rb").read() if os.path.isfile(path) else None
                if got != encode(case.file, self.encoding, self.crlf):
                    problems.append(f"date.txt is {got!r}")
            if case.stderr is not None and err != encode(case.stderr, self.encoding, self.crlf):
                problems.append(f"stderr is {err!r},\n  want {encode(case.stderr, self.encoding, self.crlf)!r}")
            if case.check:
                try:
                    problems += case.check(d)
                except OSError as e:  # what the check looks for is not there
                    problems.append(f"check: {e}")
            if case.user:
                os.chmod(d, 0o700)
        self.check(case.name, not problems, "\n".join(problems))


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def transcript_case(encoding):
    """The standard session against its transcript, kept as raw GBK bytes."""
    stdin = open(os.path.join(HERE, "transcripts", "session.in"), "rb").read()
    gbk = open(os.path.join(HERE, "transcripts", "session.gbk"), "rb").read()
    expected = gbk if encoding == "GBK" else gbk.decode("gbk").encode("utf-8")
    return stdin, expected


def cut_off_cases(runner):
    """The standard session cut off after every token: the run ends with
    status 1, having written exactly the dialogue up to that point."""
    steps, _ = session()
    answers = [i for i, (k, _) in enumerate(steps) if k == "in"]
    timeout, runner.timeout = runner.timeout, runner.timeout if runner.wrapper else 1.0
    for n, last in enumerate(answers[:-1]):
        stdin = typed(steps[:last + 1])
        if n % 2:
            stdin = stdin.rstrip()  # the input may end right behind a token
        stdout = shown(steps[:answers[n + 1]])
        with tempfile.TemporaryDirectory() as d:
            try:
                status, out, err, _ = runner.run(encode(stdin, runner.encoding, False), d)
            except TimeoutError as e:
                runner.check(f"cut after token {n + 1}", False, str(e))
                continue
        want = encode(stdout, runner.encoding, runner.crlf)
        ended = encode(ENDED, runner.encoding, runner.crlf)
        runner.check(f"cut after token {n + 1}", status == 1 and out == want and err == ended,
                     f"status {status}, stderr {err!r}\n  got  {out[-200:]!r}\n  want {want[-200:]!r}")
    runner.timeout = timeout


def never_started(wrapper, status, out):
    """The program writes its banner to standard output before anything
    else: a failed run under a wrapper that wrote nothing there was never
    started by the wrapper (Wine, at times, and with WINEDEBUG=-all it says
    little or nothing of why)."""
    return bool(wrapper) and status != 0 and not out


def concurrent_cases(runner, pairs):
    """Two sessions at once in one folder, again and again: date.txt is
    always one run's whole content, and nothing else is left beside it."""
    sessions = [session(appended=(11, "Z")), session(appended=(-1234567890, "Amyamy"), query="8",
                                                           found=[query_line(8, "Ann", 100, 10, 10, "10.00")])]
    inputs = [encode(typed(steps), runner.encoding, False) for steps, _ in sessions]
    files = [encode(file, runner.encoding, runner.crlf) for _, file in sessions]
    bad, unstarted = [], 0
    with tempfile.TemporaryDirectory() as d, tempfile.TemporaryDirectory() as logs:
        # Each run's streams go to files: a helper that Wine starts may hold a pipe open.
        names = [os.path.join(logs, f"run{i}") for i in range(2)]
        n = 0
        while n < pairs and not bad:
            streams = [(open(name + ".out", "wb+"), open(name + ".err", "wb+")) for name in names]
            procs = [start(runner.wrapper + [runner.program], cwd=d, stdin=subprocess.PIPE,
                           stdout=out, stderr=err) for out, err in streams]
            for proc, data in zip(procs, inputs):
                proc.stdin.write(data)
                proc.stdin.close()
            try:
                statuses = [finish(proc, runner.timeout) for proc in procs]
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
    runner.check(f"two sessions at once, {pairs} times: date.txt is always one run's",
                 not bad, "\n".join(bad))


def flat(peak, plain):
    """Peak memory within a quarter of a plain session's, where it is measured."""
    return peak is None or plain is None or peak <= plain * 1.25


def kept_name(name, encoding):
    """The longest prefix of whole characters that fits the build's field."""
    codec, room = ("gbk", 7) if encoding == "GBK" else ("utf-8", 10)
    kept = ""
    for ch in name:
        if len((kept + ch).encode(codec)) > room:
            break
        kept += ch
    return kept


def random_session(rng, encoding):
    """A random well-formed session and what the program must answer."""
    def number():
        return rng.choice([rng.randint(-20, 20), rng.randint(-2**31, 2**31 - 1), -2**31, 2**31 - 1])

    def score():
        return rng.randint(0, 10) if rng.random() < 0.8 else number()

    def name():
        letters = "abcXYZ张三丰李四王五歌手"
        return "".join(rng.choice(letters) for _ in range(rng.randint(1, 9)))

    def gap():
        return rng.choice([" ", "\n", "\t", "\r\n", "  \n "])

    def wrong(expected):
        return [n for n in (rng.randint(-3, 10) for _ in range(rng.choice([0, 0, 1, 3])))
                if n != expected]

    players = [[number(), name(), [score() for _ in range(10)]] for _ in range(3)]
    if rng.random() < 0.3:
        players[2][0] = players[0][0]
    stats = []
    for num, nm, sc in players:
        trimmed = sum(sc) - max(sc) - min(sc)
        stats.append([num, kept_name(nm, encoding), sum(sc), max(sc), min(sc), trimmed / 8])
    for i in range(2):  # selection sort on the average, as the ranking does
        k = i
        for j in range(i + 1, 3):
            if stats[k][5] > stats[j][5]:
                k = j
        stats[i], stats[k] = stats[k], stats[i]
    query = rng.choice([players[0][0], players[1][0], number()])
    extra = (number(), name())

    def menu_steps(n):
        steps = O(PROMPT)
        for w in wrong(n):
            steps += I(str(w), gap()) + O(RETRY)
        return steps + I(str(n), gap())

    steps = O(BANNER) + menu_steps(1) + O(ENTER)
    for num, nm, _ in players:
        steps += I(f"{num}{gap()}{nm}", gap())
    steps += menu_steps(2)
    for position, (_, _, sc) in enumerate(players, 1):
        steps += O(score_prompt(position)) + I(gap().join(map(str, sc)), gap())
        steps += O("".join(f"{v}\t" for v in sc) + "\n")
    steps += menu_steps(3) + O("".join("%s\t%5.2f\n" % (st[1], st[5]) for st in stats))
    steps += menu_steps(4) + O(QUERY) + I(str(query), gap())
    steps += O("".join(query_line(st[0], st[1], st[2], st[3], st[4], "%5.2f" % st[5])
                       for st in stats if st[0] == query))
    steps += menu_steps(5) + O(APPEND) + I(f"{extra[0]}{gap()}{extra[1]}", gap())
    steps += menu_steps(6) + O(FILE_START + FILE_DONE) + menu_steps(7)
    file = "".join(f"{st[0]} {st[1]}\n" for st in stats) + f"{extra[0]} {kept_name(extra[1], encoding)}\n"
    notices = "".join(too_long(kept_name(n, encoding)) for n in [p[1] for p in players] + [extra[1]]
                      if kept_name(n, encoding) != n)
    return Case("random session", steps, file, 0, notices)


def random_cases(runner, count, seed):
    rng = random.Random(seed)
    failed = len(runner.failures)
    for n in range(count):
        case = random_session(rng, runner.encoding)
        case.name = f"random session {n} (seed {seed})"
        runner.case(case)
    if len(runner.failures) > failed:
        print(f"random sessions: rerun with --seed {seed}", file=sys.stderr)


def heavy_cases(runner, runs=3):
    """A huge name token and a flood of wrong menu numbers: memory stays flat.
    A run's resident memory varies by a quarter with which of the C
    library's pages the system maps in along with those it uses, while
    growth would show in every run: so the lowest peak of a few heavy runs
    is held against the median one of a few plain runs."""
    if not runner.peak:
        print("heavy cases: peak memory not measured (no --peak)")
    steps, file = session()
    stdin = encode(typed(steps), runner.encoding, False)

    def peaks(check_run, **how):
        found, problems = [], []
        for _ in range(runs):
            with tempfile.TemporaryDirectory() as d:
                status, out, _, peak = runner.run(stdin if not how else None, d, **how)
                problems += check_run(status, out, d)
            found.append(peak)
        return None if None in found else sorted(found), problems

    def lowest(check_run, **how):
        found, problems = peaks(check_run, **how)
        return found and found[0], problems

    plain, problems = peaks(lambda status, out, d: [] if status == 0 else [f"status {status}"])
    plain = plain and plain[len(plain) // 2]
    runner.check("plain session for the memory baseline", not problems, "; ".join(problems))

    head = stdin.split(b"Tom", 1)
    name = "N" * (7 if runner.encoding == "GBK" else 10)
    kept = encode(f"7 {name}\n", runner.encoding, runner.crlf)

    def huge_name():
        yield head[0]
        block = b"N" * (1 << 20)
        for _ in range(200):
            yield block
        yield b"Tom" + head[1]

    def huge_kept(status, out, d):
        got = open(os.path.join(d, "date.txt"), "rb").read() if status == 0 else b""
        return [] if got.startswith(kept) else [f"status {status}, date.txt {got[:40]!r}"]

    peak, problems = lowest(huge_kept, feed=huge_name)
    runner.check("a 200 MiB name keeps its prefix in flat memory", not problems and flat(peak, plain),
                 f"{problems}, peak {peak} KiB against {plain} KiB")

    def flood():
        block = b"0\n" * 65536
        for _ in range(1000000 // 65536):
            yield block
        yield b"0\n" * (1000000 % 65536)
        yield stdin

    want_retries = encode(RETRY, runner.encoding, False) * 1000000
    peak, problems = lowest(lambda status, out, d: [] if status == 0 and want_retries in out
                            else [f"status {status}"], feed=flood)
    runner.check("a million wrong menu numbers in flat memory", not problems and flat(peak, plain),
                 f"{problems}, peak {peak} KiB against {plain} KiB")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("encoding", choices=["GBK", "UTF-8"])
    parser.add_argument("--crlf", action="store_true")
    parser.add_argument("--wrapper")
    parser.add_argument("--timeout", type=float, default=5.0)
    parser.add_argument("--peak", help="the peak_rss helper, to measure peak memory")
    parser.add_argument("--only")
    parser.add_argument("--no-trace", action="store_true", help="leave out the rows run under strace")
    parser.add_argument("--hold", help="a Windows program that holds a file open, for --crlf")
    parser.add_argument("--no-heavy", action="store_true")
    parser.add_argument("--no-cut", action="store_true")
    parser.add_argument("--random", type=int, default=200, help="random sessions to run")
    parser.add_argument("--seed", type=int, default=20261222)
    parser.add_argument("--pairs", type=int, default=300, help="sessions to run two at once")
    args = parser.parse_args()
    runner = Runner(args)

    for case in cases(args.encoding, args.crlf, args.hold and os.path.abspath(args.hold)):
        if not args.only or args.only in case.name:
            runner.case(case)

    if not args.only or args.only in "transcript":
        stdin, expected = transcript_case(args.encoding)
        with tempfile.TemporaryDirectory() as d:
            status, out, _, _ = runner.run(stdin, d)
        if args.crlf:
            expected = expected.replace(b"\n", b"\r\n")
        runner.check("transcript kept as raw GBK bytes", status == 0 and out == expected,
                     f"status {status}, differs at byte {first_difference(out, expected)}")
    if not args.only or args.only in "random":
        random_cases(runner, args.random, args.seed)
    if not args.no_cut and (not args.only or args.only in "cut"):
        cut_off_cases(runner)
    if args.pairs and (not args.only or args.only in "concurrent"):
        concurrent_cases(runner, args.pairs)
    if not args.no_heavy and (not args.only or args.only in "heavy"):
        try:
            heavy_cases(runner)
        except TimeoutError as e:
            runner.check("heavy cases", False, str(e))

    shutil.rmtree(runner.private)
    print(f"dialogue: {runner.passed} passed, {len(runner.failures)} failed")
    return 1 if runner.failures else 0


if __name__ == "__main__":
    sys.exit(main())
