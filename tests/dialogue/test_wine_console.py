"""The Windows build on Wine's own console, as an operator meets it: the
cases marked wine_console, with the dialogue suite's options.

    pytest-3 tests/dialogue/test_wine_console.py -m wine_console -s \
        --program=build-windows/contest.exe --encoding=GBK --wrapper wine

Wine started from a terminal runs a console program in a console of its own,
whose code page follows the locale: 437 for an English one, 936 for a
Chinese one. In a tmux pane, once with each, a whole session is typed a line
at a time, with Chinese names and a character that GBK cannot hold; after
each line, the screen must read exactly as the dialogue up to where the
program waits. The banner must be 14 lines of 77 columns, date.txt must hold
the names in GBK, the exit status must be 0. A second run ends the input
with Ctrl+Z at the start of a line and must say so on the console. Then:
the session with standard output opened write-only on the console (> CON),
which must read as well; a session read from a file whose name is no whole
GBK text, shown with "?" and the tab after it; the notice of a name cut
after a lone lead byte, shown as <81> and keeping its own end; three score
lines pasted with a typo in the first, dropped after the refusal and typed
again for the ranking meant; a line longer than one read of the console
with a typo in its first token, in the scores and at the menu, dropped
whole; and Ctrl+C at a prompt,
which ends the run with no word of the input having ended.

Each run is a case of pytest's, which fails with every check of it that
failed, said with what differs. WINEPREFIX must name a prefix that is
ready (tests/wine.sh makes one).
"""
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import unicodedata

import pytest

from dialogue.model import (BANNER, enter, MENU_TYPED_AHEAD_DROPPED, O, I, Session, encode, exchanges, menu,
                            query_line, typed)

pytestmark = pytest.mark.wine_console


def check(name, ok, detail=""):
    """One check of the case that runs: a failed one fails it, with what differs."""
    if not ok:
        failed.append(f"{name}" + "".join(f"\n  {line}" for line in detail.splitlines()))
    return ok


failed = []  # the checks of the running case that failed, with what differs
COLUMNS, ROWS = 100, 90


def width(text):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def normal(row):
    """A screen row as compared. A tab's width is the console's to choose
    (Wine's counts a Chinese character as one column), so a row with tabs
    is compared by its words. A character beyond the 16-bit plane is echoed
    as the console pleases: any run of such is one mark."""
    out, mark = "", False
    for c in row:
        odd = ord(c) > 0xFFFF or c == "\ufffd"
        if not (odd and mark):
            out += "\ufffd" if odd else c
        mark = odd
    return out.rstrip()


def trimmed(rows):
    rows = list(rows)
    while rows and not rows[-1].strip():
        rows.pop()
    return rows


def same(screen, expected):
    """Whether the screen's rows read as the expected text, and the cursor
    stands where it ends: where the operator's answer will be typed."""
    rows, cursor = screen
    last = expected[-1]  # the row the cursor stands on, even when blank
    if cursor != (len(expected) - 1, width(normal(last))) and "\t" not in last:
        return False
    wanted = trimmed(expected)
    if len(rows) != len(wanted):
        return False
    for got, want in zip(rows, wanted):
        if "\t" in want:
            if normal(got).split() != normal(want).split():
                return False
        elif normal(got) != normal(want):
            return False
    return True


class Pane:
    def __init__(self, program, folder, lang, locpath, how=None):
        # A server of its own, its socket in a folder that goes with it: a
        # closing one may linger a moment.
        self.sockets = tempfile.mkdtemp(prefix="contest-tmux-")
        self.tmux = ["tmux", "-u", "-S", os.path.join(self.sockets, "tmux"), "-f", "/dev/null"]
        env = {"WINEPREFIX": os.environ["WINEPREFIX"], "WINEDEBUG": "-all", "LANG": lang,
               "LC_ALL": lang}
        if locpath:
            env["LOCPATH"] = locpath
        self.skip = how is not None and how.startswith("cmd ")
        # how: the rest of the command line after wine, in place of the program alone.
        run = " ".join(["env"] + [f"{k}={shlex.quote(v)}" for k, v in env.items()]
                       + ["wine", how or shlex.quote(program)])
        # susp undef: Ctrl+Z goes to the console, not to the terminal's job
        # control. The pane's shell is bash, which goes on after a program
        # that took Ctrl+C itself, where sh would be ended by it.
        command = f"stty susp undef; {run}; echo EXIT=$?; sleep 600"
        subprocess.run(self.tmux + ["new-session", "-d", "-x", str(COLUMNS), "-y", str(ROWS),
                                    "-c", folder, command], check=True,
                       env=dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", SHELL="/bin/bash"))

    def rows(self):
        """The screen's rows, and the cursor's row and column, from the
        program's first row on: what Wine's cmd may say before it is its own."""
        text = subprocess.run(self.tmux + ["capture-pane", "-p", "-J", "-t", "0"],
                              capture_output=True).stdout.decode("utf-8", "replace")
        cursor = subprocess.run(self.tmux + ["display-message", "-p", "-t", "0", "#{cursor_y} #{cursor_x}"],
                                capture_output=True).stdout.split()
        rows = trimmed(text.split("\n"))
        first = next((i for i, row in enumerate(rows) if row.startswith("||")), 0) if self.skip else 0
        row, column = (int(n) for n in cursor)
        return rows[first:], (row - first, column)

    def wait_for(self, expected, seconds):
        """Waits until the screen reads as the expected rows; returns what it read."""
        deadline = time.monotonic() + seconds
        while True:
            rows = self.rows()
            if same(rows, expected) or time.monotonic() > deadline:
                return rows
            time.sleep(0.1)

    def wait_exit(self, seconds):
        """Waits until the shell has said the program's exit status; returns
        the screen's rows as they then read."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and "EXIT=" not in "\n".join(self.rows()[0]):
            time.sleep(0.2)
        return self.rows()[0]

    def wait_text(self, text, seconds, tabs=False, times=1):
        """Waits until the screen holds text (a tab in it any white space
        with tabs), as many times as given; False if it never does."""
        want = re.compile(r"\s+".join(re.escape(w) for w in text.split("\t"))) if tabs else None
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            screen = "\n".join(self.rows()[0])
            if (len(want.findall(screen)) if tabs else screen.count(text)) >= times:
                return True
            time.sleep(0.1)
        return False

    def type(self, line):
        if line:
            subprocess.run(self.tmux + ["send-keys", "-t", "0", "-l", line], check=True)
        subprocess.run(self.tmux + ["send-keys", "-t", "0", "Enter"], check=True)

    def key(self, name):
        subprocess.run(self.tmux + ["send-keys", "-t", "0", name], check=True)

    def close(self):
        subprocess.run(self.tmux + ["kill-server"], capture_output=True)
        shutil.rmtree(self.sockets, ignore_errors=True)


def screens(steps):
    """The screen where the program first waits, and each line typed with
    the screen as it must read once the program waits after it: everything
    written and echoed so far."""
    said = exchanges(steps)
    first = screen = said[0][0]
    turns = []
    for (_, line), (after, _) in zip(said, said[1:]):
        screen += line + "\n" + after
        turns.append([line, screen])
    return first, turns


# A pair typed a line at a time ends its line short: the console is told
# what is still owed.
OWED_TWO = ("err", "提示：还需输入2位选手的编号和姓名。\n")
OWED_ONE = ("err", "提示：还需输入1位选手的编号和姓名。\n")


def owed_after(steps, token, notice):
    """steps with notice after the first line that ends with token."""
    at = steps.index(("in", token + "\n")) + 1
    return steps[:at] + [notice] + steps[at:]


def show(screen):
    rows, cursor = screen
    return "\n".join(rows[-8:]) + f"\n(cursor at row {cursor[0]}, column {cursor[1]})"


def session_run(program, lang, locpath, to_con=False):
    name = "张三"
    # The euro sign is code page 936's byte 0x80: kept, and shown as typed.
    session = Session(
        players=[(7, name), (8, "Ann€"), (9, "Bob")],
        ranking=[(7, name, " 4.50"), (9, "Bob", " 5.00"), (8, "Ann€", "10.00")],
        found=[query_line(7, name, 45, 9, 0, " 4.50")],
        appended=(11, "李四😀"), appended_as="李四?",
        notice="提示：输入中有 GBK 不能表示的字符，已代之以“?”。\n")
    steps = owed_after(owed_after(session.steps, name, OWED_TWO), "Ann€", OWED_ONE)
    # On the console the ranking shows a name as a notice would: 0x80 begins
    # no GBK character there, and is shown by its value.
    steps = [(kind, text.replace("Ann€\t", "Ann<80>\t") if kind == "out" else text) for kind, text in steps]
    first_wait, turns = screens(steps)
    how = None
    if to_con:  # standard output opened write-only on the console (Wine's cmd has no chcp)
        how = "cmd /c " + shlex.quote(f"{windows_path(program)} > CON")
        lang += " > CON"
    with tempfile.TemporaryDirectory() as folder:
        pane = Pane(program, folder, lang.split()[0], locpath, how)
        try:
            want = first_wait.split("\n")
            screen = pane.wait_for(want, 120)  # a cold prefix starts slowly
            rows, banner = screen[0], BANNER.splitlines()
            check(f"{lang}: the banner is 14 lines of 77 columns, readable",
                  rows[:14] == banner and all(width(r) == 77 for r in rows[:14]), "\n".join(rows[:15]))
            check(f"{lang}: the first prompt waits", same(screen, want), show(screen))
            for n, (line, text) in enumerate(turns):
                if n == len(turns) - 1:  # the last line ends the run: the shell's echo follows
                    text += "EXIT=0\n"
                pane.type(line)
                want = text.split("\n")
                screen = pane.wait_for(want, 20)
                check(f"{lang}: after {line!r} the screen reads as the dialogue", same(screen, want),
                      "got:\n" + show(screen) + "\nwant:\n" + "\n".join(want[-8:]))
                if not same(screen, want):
                    break
            check(f"{lang}: the run ends with status 0", screen[0][-1:] == ["EXIT=0"], show(screen))
            path = os.path.join(folder, "date.txt")
            got = open(path, "rb").read() if os.path.exists(path) else None
            # Python's GBK has no euro sign: code page 936 keeps it as 0x80.
            want = encode(session.file.replace("€", "\udc80"), "GBK", True)
            check(f"{lang}: date.txt holds the names in GBK", got == want, repr(got))
        finally:
            pane.close()


def pasted_line_run(program, lang, locpath):
    """A line typed longer than one read of the console, with a character
    GBK cannot hold at each end: the notice comes once for the line."""
    emoji = "😀"
    line = "7 " + emoji + "a" * 5000 + emoji + " 8 Ann 9 Bob"
    with tempfile.TemporaryDirectory() as folder:
        pane = Pane(program, folder, lang, locpath, f"{shlex.quote(program)} 2> errors.txt")
        try:
            first_wait, turns = screens(O(BANNER) + menu(1) + O(enter()))
            pane.wait_for(first_wait.split("\n"), 120)
            pane.type(turns[0][0])
            pane.wait_for(turns[0][1].split("\n"), 20)
            pane.type(line)
            time.sleep(2)
            pane.key("C-z")
            pane.type("")
            pane.wait_exit(30)
            said = open(os.path.join(folder, "errors.txt"), "rb").read().decode("gbk", "replace")
            notices = said.count("GBK 不能表示的字符")
            check(f"{lang}: a long line with characters GBK cannot hold has one notice",
                  notices == 1, f"{notices} notices: {said!r}")
        finally:
            pane.close()


def ctrl_z_run(program, lang, locpath):
    steps = O(BANNER) + menu(1) + O(enter()) + I("7 张三") + [OWED_TWO]
    first_wait, turns = screens(steps)
    with tempfile.TemporaryDirectory() as folder:
        pane = Pane(program, folder, lang, locpath)
        try:
            pane.wait_for(first_wait.split("\n"), 120)
            for line, text in turns:
                pane.type(line)
                pane.wait_for(text.split("\n"), 20)
            pane.key("C-z")
            pane.type("")
            want = (turns[-1][1] + "^Z\n错误：输入在全部操作完成之前已结束，程序退出。\nEXIT=1\n").split("\n")
            screen = pane.wait_for(want, 20)
            check(f"{lang}: Ctrl+Z at a line's start ends the input, said on the console",
                  same(screen, want), show(screen))
        finally:
            pane.close()


def ctrl_z_at_prompt_run(program, lang, locpath):
    """Ctrl+Z and Enter right at the menu's prompt: the console ends the
    line itself, so the error follows on the next with no empty line."""
    first_wait, _ = screens(O(BANNER) + menu(1))
    with tempfile.TemporaryDirectory() as folder:
        pane = Pane(program, folder, lang, locpath)
        try:
            pane.wait_for(first_wait.split("\n"), 120)
            pane.key("C-z")
            pane.type("")
            want = (first_wait + "^Z\n错误：输入在全部操作完成之前已结束，程序退出。\nEXIT=1\n").split("\n")
            screen = pane.wait_for(want, 20)
            check(f"{lang}: Ctrl+Z at a prompt ends the input, said on the next line", same(screen, want),
                  show(screen))
        finally:
            pane.close()


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def broken_name_run(program, lang, locpath):
    """A session read from a file, with a name that is no whole GBK text,
    shown on the console: the broken byte is shown by its value, as a notice
    shows it, and the tab after it stays."""
    session = Session(players=[(7, "x\udcd6"), (8, "Ann"), (9, "Bob")],
                      ranking=[(7, "x\udcd6", " 4.50"), (9, "Bob", " 5.00"), (8, "Ann", "10.00")],
                      found=[query_line(7, "x\udcd6", 45, 9, 0, " 4.50")])
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "session.in"), "wb") as f:
            f.write(encode(typed(session.steps), "GBK", False))
        pane = Pane(program, folder, lang, locpath, f"{shlex.quote(program)} < session.in")
        try:
            rows = pane.wait_exit(60)
            # Nothing typed is echoed: the ranking follows its prompt on one row.
            ranked = [r for r in rows if "x<D6>" in r and "选手x<D6>" not in r]
            check(f"{lang}: a broken GBK byte is shown as <D6> and the tab after it stays",
                  len(ranked) == 1 and re.search(r"：x<D6>\s{2,}4\.50$", ranked[0].rstrip()) is not None,
                  "\n".join(rows[-30:]))
            check(f"{lang}: the run from a file ends with status 0", rows[-1].endswith("EXIT=0"),
                  "\n".join(rows[-3:]))
            got = open(os.path.join(folder, "date.txt"), "rb").read()
            check(f"{lang}: date.txt keeps the name's bytes", got == encode(session.file, "GBK", True), repr(got))
        finally:
            pane.close()


def cut_notice_run(program, lang, locpath):
    """A name cut after a lone GBK lead byte (abcdef, 81, then 7F, which is
    no trail): the notice shows the byte as <81> and keeps its own end, the
    closing quote and the full stop, which the byte must not take."""
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "cut.in"), "wb") as f:
            f.write(b"1\r\n7 abcdef\x81\x7f\r\n")
        pane = Pane(program, folder, lang, locpath, f"{shlex.quote(program)} < cut.in")
        try:
            rows = pane.wait_exit(60)
            notices = [r.rstrip() for r in rows if r.startswith("提示：")]
            check(f"{lang}: the cut notice of a name ending in a lone lead byte shows it as <81>, then its quote",
                  notices == ["提示：姓名过长，已截短为“abcdef<81>”。"], "\n".join(rows[-8:]))
        finally:
            pane.close()


def ten(score):
    return " ".join([str(score)] * 10)


def pasted_typo_run(program, lang, locpath, at_menu=False, pieces=False):
    """Three score lines pasted at once, a typo in the first: the console's
    keys typed ahead are dropped after the refusal, and the notice says so;
    the three typed again give the ranking meant, Bob 7, Ann 8, Tom 9.
    at_menu: the typo is in operation 2's number, pasted with the three
    lines, one of them holding a 2 that must not answer the menu. pieces:
    the paste arrives in two pieces 20 ms apart, cut inside its second
    line, as ssh delivers one: the second piece is dropped too."""
    first_wait, turns = screens(O(BANNER) + menu(1) + O(enter()))
    if at_menu:
        before, waited = ("1", "7 Tom 8 Ann 9 Bob"), ("请按1-7", 2)
        typo, notice, again = "2x\r9 9 2 9 9 9 9 9 9 9\r", MENU_TYPED_AHEAD_DROPPED.strip(), ("2", ten(9))
    else:
        before, waited = ("1", "7 Tom 8 Ann 9 Bob", "2"), ("1位选手的成绩", 1)
        typo, again = "9 9 x 9 9 9 9 9 9 9\r", (ten(9),)
        notice = "本行之后已输入的内容也已丢弃；第1位选手的成绩请从第1个起重新输入。"
    where = ("at the menu" if at_menu else "in the scores") + (", in two pieces" if pieces else "")
    with tempfile.TemporaryDirectory() as folder:
        pane = Pane(program, folder, lang, locpath)
        try:
            pane.wait_for(first_wait.split("\n"), 120)
            for line in before:
                pane.type(line)
            asked = pane.wait_text(waited[0], 20, times=waited[1])
            paste = typo + ten(8) + "\r" + ten(7) + "\r"
            cut = len(typo) + 7 if pieces else len(paste)
            for piece in filter(None, (paste[:cut], paste[cut:])):
                subprocess.run(pane.tmux + ["send-keys", "-t", "0", "-l", piece], check=True)
                time.sleep(0.02)
            told = asked and pane.wait_text(notice, 20)
            for line in again + (ten(8), ten(7), "3"):
                pane.type(line)
            ranked = told and pane.wait_text("Bob\t 7.00", 20, tabs=True)
            text = "\n".join(pane.rows()[0][-12:])
            check(f"{lang}: three lines pasted, a typo {where}: the paste is dropped and told", told, text)
            check(f"{lang}: three lines pasted, a typo {where}, typed again: the ranking meant",
                  ranked and re.search(r"Bob\s+7\.00\s*\nAnn\s+8\.00\s*\nTom\s+9\.00", text) is not None, text)
        finally:
            pane.close()


def long_line_typo_run(program, lang, locpath, at_menu=False):
    """A score line longer than one read of the console (4,109 units, a
    row with many empty columns), a typo in its first score: the whole line
    is dropped, the part the console still holds too, and the rows typed
    again as told give the ranking meant, Ann 3, Bob 5, Tom 9. at_menu:
    the long line is operation 2's number with a typo, its last token a 2
    that must not answer the menu."""
    first_wait, turns = screens(O(BANNER) + menu(1) + O(enter()))
    if at_menu:
        before, waited, line = ("1", "7 Tom 8 Ann 9 Bob"), ("请按1-7", 2), "2x" + " " * 4106 + "2"
        # What the console held of the line is dropped unsaid: the seam
        # tells no rest of a line apart from lines typed after it.
        again, notice = ("2", ten(9)), "输入错误，请重新输入:"
    else:
        before, waited, line = ("1", "7 Tom 8 Ann 9 Bob", "2"), ("1位选手的成绩", 1), "9x " + ten(9)[:-4] + " " * 4090 + "9"
        again, notice = (ten(9),), "第1位选手的成绩请从第1个起重新输入。"
    where = "at the menu" if at_menu else "in the scores"
    with tempfile.TemporaryDirectory() as folder:
        pane = Pane(program, folder, lang, locpath)
        try:
            pane.wait_for(first_wait.split("\n"), 120)
            for typed_line in before:
                pane.type(typed_line)
            asked = pane.wait_text(waited[0], 20, times=waited[1])
            pane.type(line)
            told = asked and pane.wait_text(notice, 20)
            for typed_line in again + ("2 2 2 2 2 2 2 2 10 10", ten(5), "3"):
                pane.type(typed_line)
            ranked = told and pane.wait_text("Tom\t 9.00", 20, tabs=True)
            text = "\n".join(pane.rows()[0][-12:])
            check(f"{lang}: a line longer than one read, a typo {where}: the refusal is told", told, text)
            check(f"{lang}: a line longer than one read, a typo {where}, typed again: the ranking meant",
                  ranked and re.search(r"Ann\s+3\.00\s*\nBob\s+5\.00\s*\nTom\s+9\.00", text) is not None, text)
        finally:
            pane.close()


def ctrl_c_run(program, lang, locpath):
    """Ctrl+C at a prompt ends the run as Windows ends any console program:
    no word of the input having ended."""
    steps = O(BANNER) + menu(1) + O(enter())
    first_wait, turns = screens(steps)
    with tempfile.TemporaryDirectory() as folder:
        pane = Pane(program, folder, lang, locpath)
        try:
            pane.wait_for(first_wait.split("\n"), 120)
            pane.type(turns[0][0])
            pane.wait_for(turns[0][1].split("\n"), 20)
            pane.key("C-c")
            rows = pane.wait_exit(20)
            text = "\n".join(rows)
            check(f"{lang}: Ctrl+C at a prompt ends the run, with no end-of-input message",
                  "EXIT=" in text and "输入在全部操作完成之前已结束" not in text, "\n".join(rows[-5:]))
        finally:
            pane.close()


# The runs, each a case: what it does, with which locale (its code page).
ENGLISH, CHINESE = "C.UTF-8", "zh_CN.UTF-8"
RUNS = [
    ("session", session_run, ENGLISH),
    ("Ctrl+Z", ctrl_z_run, ENGLISH),
    ("session", session_run, CHINESE),
    ("Ctrl+Z", ctrl_z_run, CHINESE),
    ("session > CON", lambda program, lang, locpath: session_run(program, lang, locpath, to_con=True), ENGLISH),
    ("broken name", broken_name_run, CHINESE),
    ("cut notice", cut_notice_run, CHINESE),
    ("pasted typo", pasted_typo_run, CHINESE),
    ("pasted menu typo", lambda program, lang, locpath: pasted_typo_run(program, lang, locpath, at_menu=True),
     CHINESE),
    ("pasted typo in two pieces", lambda program, lang, locpath: pasted_typo_run(program, lang, locpath, pieces=True),
     CHINESE),
    ("pasted line", pasted_line_run, ENGLISH),
    ("long line typo", long_line_typo_run, ENGLISH),
    ("long line menu typo", lambda program, lang, locpath: long_line_typo_run(program, lang, locpath, at_menu=True),
     ENGLISH),
    ("Ctrl+Z at a prompt", ctrl_z_at_prompt_run, ENGLISH),
    ("Ctrl+C", ctrl_c_run, ENGLISH),
]


@pytest.fixture(scope="module")
def program(pytestconfig):
    get = pytestconfig.getoption
    if get("wrapper") != "wine" or get("encoding") != "GBK":
        pytest.skip("Wine's console cases run a Windows build (--encoding=GBK) under --wrapper wine")
    return os.path.abspath(get("program"))


@pytest.fixture(scope="module")
def locales(program):
    """A Chinese locale of our own, whatever the machine has."""
    with tempfile.TemporaryDirectory() as folder:
        built = subprocess.run(["localedef", "-i", "zh_CN", "-f", "UTF-8",
                                os.path.join(folder, "zh_CN.UTF-8")], capture_output=True)
        yield folder, built.stderr.decode(errors="replace")


def checked(run):
    del failed[:]
    run()
    assert not failed, "\n".join(failed)


def test_the_chinese_locale_is_built(locales):
    checked(lambda: check("the zh_CN.UTF-8 locale is built", os.path.isdir(os.path.join(locales[0], "zh_CN.UTF-8")),
                          locales[1]))


@pytest.mark.parametrize("run, lang", [pytest.param(run, lang, id=f"{name}, {lang}") for name, run, lang in RUNS])
def test_run(program, locales, run, lang):
    checked(lambda: run(program, lang, locales[0] if lang == CHINESE else None))
