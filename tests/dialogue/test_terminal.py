"""The program on a terminal, as an operator meets it: pytest's cases,
marked terminal, with the dialogue suite's options.

    pytest-3 tests/dialogue -m terminal --program=build/contest --encoding=UTF-8

On a pseudo-terminal, a whole session is typed one answer at a time, each only
once its prompt is on the screen: a prompt left in a buffer while the program
waits would stall the session. Input's end is typed there too: `1`, Ctrl+D,
Ctrl+D, after which the program must not read again. Lines pasted with a
typo in them, and a typo after Ctrl+D once, give what was meant; each line
break on the screen comes from where it must. Then, in the UTF-8 build, the
banner is shown in tmux at 77 and at 76 columns: every line fills one row
of 77 exactly, and none fits in 76.

Each case makes a few checks; a case fails with every check that failed,
and what it found.
"""
import difflib
import os
import pty
import re
import select
import shlex
import signal
import shutil
import subprocess
import tempfile
import termios
import time

import pytest

from dialogue import model
from dialogue.model import (APPEND, cannot_open, BANNER, ENDED, enter, LINE_CUT, MENU_LINE_DROPPED, MENU_TYPED_AHEAD_DROPPED, PROMPT, RETRY,
                            standard, Session,
                            encode, exchanges, kept_name, not_a_number, owed_scores, players_again, query_line, score_prompt,
                            scores_again, shown, too_long, typed)


# The sessions are typed for the default size of contest.
pytestmark = pytest.mark.skipif(not model.SIZES.default, reason="typed for 3 contestants and 10 judges")


# How long a case waits for what must come, or for the program to end: long
# enough for a machine busy with other builds, as only a failing case waits
# it out. A program that read again after an end of input waits for ever, so
# it is caught all the same.
PATIENCE = 20.0


class Checks:
    """The checks of one case: each failed one kept with what it found."""
    def __init__(self):
        self.failed = []

    def __call__(self, name, ok, detail=""):
        if not ok:
            self.failed.append(name + "".join(f"\n  {line}" for line in detail.splitlines()))
        return ok


def crlf(text):
    """text as a terminal shows it: each line end a CR LF."""
    return text.replace("\n", "\r\n")


class Terminal:
    """The program on a pseudo-terminal: its standard input, and its
    standard output and error unless one is sent to a file of folder's
    (aside: "stdout" or "stderr"), or both through a pipe to cat, which
    shows them on the terminal (piped: `contest 2>&1 | cat`). no_icrnl:
    Enter's CR stays a CR. no_icanon: the terminal hands over keys as they
    come, not lines (stty -icanon), at least one a read, or as the pair
    (VMIN, VTIME) given says. typed_in: a file of folder's that is
    its standard input instead, the screen showing only what the program
    writes."""
    def __init__(self, program, folder, encoding, aside=None, no_icrnl=False, typed_in=None, piped=False,
                 no_icanon=False):
        self.encoding = "gbk" if encoding == "GBK" else "utf-8"
        self.aside = os.path.join(folder, f"{aside}.txt") if aside else None
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(folder)
            if no_icrnl or no_icanon:
                attributes = termios.tcgetattr(0)
                if no_icrnl:
                    attributes[0] &= ~termios.ICRNL
                if no_icanon:
                    attributes[3] &= ~termios.ICANON
                    minimum = (1, 0) if no_icanon is True else no_icanon
                    attributes[6][termios.VMIN], attributes[6][termios.VTIME] = minimum
                termios.tcsetattr(0, termios.TCSANOW, attributes)
            if aside:
                fd = os.open(self.aside, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
                os.dup2(fd, 1 if aside == "stdout" else 2)
                os.close(fd)
            if typed_in:
                fd = os.open(os.path.join(folder, typed_in), os.O_RDONLY)
                os.dup2(fd, 0)
                os.close(fd)
            if piped:
                read_end, write_end = os.pipe()
                if os.fork() == 0:
                    os.dup2(read_end, 0)
                    os.close(read_end)
                    os.close(write_end)
                    os.execvp("cat", ["cat"])
                os.dup2(write_end, 1)
                os.dup2(write_end, 2)
                os.close(read_end)
                os.close(write_end)
            os.execv(program, [program])
        self.screen = b""
        self.seen = b""  # all the screen has shown

    def wait_for(self, text):
        """Reads the screen until text appears on it; False if it does not
        within PATIENCE."""
        want = text.encode(self.encoding)
        deadline = time.monotonic() + PATIENCE
        while want not in self.screen:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                return False
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                return False
            if not chunk:
                return False
            self.screen += chunk
            self.seen += chunk
        self.screen = self.screen[self.screen.index(want) + len(want):]
        return True

    def last(self, n):
        """The last n bytes the screen showed, decoded, for a check's detail."""
        return repr(self.seen[-n:].decode(self.encoding, "replace"))

    def type(self, line):
        os.write(self.fd, line.encode(self.encoding) + b"\r")  # Enter sends CR

    def drain(self):
        """Reads the screen until the program has closed it, or PATIENCE."""
        deadline = time.monotonic() + PATIENCE
        while (left := deadline - time.monotonic()) > 0 and select.select([self.fd], [], [], left)[0]:
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                return
            if not chunk:
                return
            self.seen += chunk

    def told(self, want):
        """Waits for standard error, sent to a file, to hold want; what it
        holds by then."""
        deadline = time.monotonic() + PATIENCE
        while (told := open(self.aside, "rb").read()) != want.encode(self.encoding) and time.monotonic() < deadline:
            time.sleep(0.05)
        return told

    def end_of_input(self):
        os.write(self.fd, b"\x04")  # Ctrl+D

    def end_twice(self):
        """Ctrl+D, Ctrl+D: the first hands over what the line holds, the
        second reads as the end of input."""
        self.end_of_input()
        time.sleep(0.1)
        self.end_of_input()

    def at_first_scores(self):
        """Types operation 1's players and operation 2's number; True once
        the first score prompt is on the screen."""
        ready = self.wait_for(crlf(BANNER + PROMPT))
        for line in ("1", "7 Tom 8 Ann 9 Bob", "2"):
            self.type(line)
        return ready and self.wait_for(score_prompt(1))

    def kill(self):
        """Ends the program, the case being done with it: killed, and reaped."""
        os.kill(self.pid, 9)
        self.status()

    def status(self, seconds=None):
        """The exit status; None, the program killed, where it has not ended
        within seconds (where given)."""
        deadline = None if seconds is None else time.monotonic() + seconds
        while True:
            pid, status = os.waitpid(self.pid, 0 if deadline is None else os.WNOHANG)
            if pid:
                break
            if time.monotonic() > deadline:
                os.kill(self.pid, 9)
                os.waitpid(self.pid, 0)
                os.close(self.fd)
                return None
            time.sleep(0.01)
        os.close(self.fd)
        return os.waitstatus_to_exitcode(status)


def typed_session(program, encoding, check):
    """The standard session with a wrong menu number, a pair and the second
    score line each typed as two lines: a line that ends short is told what
    it still owes."""
    scores = standard().scores
    session = Session(wrong={2: [5]}, scores=(scores[0], "10 10 10 10 10\n10 10 10 10 10", scores[2]),
                      typed={1: "7 Tom 8\nAnn 9 Bob"})
    steps = session.steps
    steps.insert(steps.index(("in", "8\n")) + 1, ("err", "提示：还需输入第2位选手的姓名，以及另外1位选手的编号和姓名。\n"))
    steps.insert(steps.index(("in", "10\n")) + 1, ("err", owed_scores(5)))
    turns = exchanges(steps)  # (what must be on the screen, then the answer typed)
    with tempfile.TemporaryDirectory() as folder:
        term = Terminal(program, folder, encoding)
        on_screen = term.wait_for(crlf(BANNER))
        check("banner on the screen", on_screen)
        turns[0] = (turns[0][0][len(BANNER):], turns[0][1])
        for shown, answer in turns:
            if shown:
                on_screen = term.wait_for(crlf(shown))
                check(f"on the screen before the answer {answer!r}: {shown.strip()[:24]!r}", on_screen)
                if not on_screen:
                    os.kill(term.pid, 9)
                    break
            if answer:
                term.type(answer)
        status = term.status()
        check("the session ends with status 0", status == 0, f"status {status}")
        path = os.path.join(folder, "date.txt")
        got = open(path, "rb").read() if os.path.exists(path) else b""
        check("date.txt holds what was typed", got == encode(session.file, encoding, False), repr(got))


def ended_twice(program, encoding, check):
    """`1`, Ctrl+D, Ctrl+D: the first Ctrl+D hands over the 1 with no line
    end, the second reads as the end of input. The 1 is taken, and the run
    ends there: a program that read again after an end of input would wait
    on the terminal for a third."""
    with tempfile.TemporaryDirectory() as folder:
        term = Terminal(program, folder, encoding)
        ready = term.wait_for(crlf(BANNER + PROMPT))
        os.write(term.fd, b"1")
        term.end_twice()
        taken = ready and term.wait_for(crlf(enter()))
        said = taken and term.wait_for(crlf(ENDED))
        status = term.status(seconds=PATIENCE)
        check("`1`, Ctrl+D, Ctrl+D: the 1 is taken at the end of input", taken)
        check("`1`, Ctrl+D, Ctrl+D: the end of input is said, with no read after it", said)
        check("`1`, Ctrl+D, Ctrl+D: the run ends with status 1", status == 1,
              "still waiting, killed" if status is None else f"status {status}")


def ended_mid_line(program, encoding, check):
    """`1 2 3`, Ctrl+D, Ctrl+D at the first score prompt: the end of input is
    said on a line of its own, and the short line owes nothing on the way."""
    with tempfile.TemporaryDirectory() as folder:
        term = Terminal(program, folder, encoding)
        ready = term.at_first_scores()
        os.write(term.fd, b"1 2 3")
        term.end_twice()
        said = ready and term.wait_for("1 2 3" + crlf("\n" + ENDED))
        status = term.status(seconds=PATIENCE)
        check("`1 2 3`, Ctrl+D, Ctrl+D: the end of input is said on a line of its own", said,
              repr(term.screen[-200:].decode(term.encoding, "replace")))
        check("`1 2 3`, Ctrl+D, Ctrl+D: the run ends with status 1", status == 1,
              "still waiting, killed" if status is None else f"status {status}")


def typo_then_end(program, encoding, check):
    """`9 x 9`, Ctrl+D, Ctrl+D: the refusal's notice stands on a line of its
    own after the refusal, and ends it, so the end of input follows it with
    no empty line between."""
    with tempfile.TemporaryDirectory() as folder:
        term = Terminal(program, folder, encoding)
        ready = term.at_first_scores()
        os.write(term.fd, b"9 x 9")
        term.end_twice()
        notice = not_a_number("x", scores_again(1, 1))
        said = ready and term.wait_for(crlf(RETRY + "\n" + notice + ENDED))
        check("`9 x 9`, Ctrl+D, Ctrl+D: the refusal, the notice on a line of its own, then the end of input", said,
              repr(term.screen[-300:].decode(term.encoding, "replace")))
        term.status(seconds=PATIENCE)


def typo_then_ctrl_d(program, encoding, check):
    """`9 x 9`, Ctrl+D once: the typo is told at once, and the line typed
    after it is taken, not dropped as the rest of the typo's."""
    with tempfile.TemporaryDirectory() as folder:
        term = Terminal(program, folder, encoding)
        ready = term.at_first_scores()
        os.write(term.fd, b"9 x 9")
        term.end_of_input()
        told = ready and term.wait_for(crlf(not_a_number("x", scores_again(1, 1))))
        term.type("0 1 2 3 4 5 6 7 8 9")
        taken = told and term.wait_for("0\t1\t2\t3\t4\t5\t6\t7\t8\t9\t\r\n" + score_prompt(2))
        check("`9 x 9`, Ctrl+D: the typo is told, and the line typed next is taken", taken,
              term.last(300))
        term.kill()


def notice_after_an_open_line(program, encoding, check):
    """Ctrl+D once in the middle of a line leaves the operator's line open:
    a notice that follows begins on a line of its own, not joined to what
    was typed, where the dialogue writes nothing before it (a name cut
    short) and where the dialogue goes to a file (`>file`, the refusal
    there)."""
    rows = [  # (what, standard output aside, lines typed first, typed before Ctrl+D, the notice)
        ("a name cut short", None, ["1"], "7 Tomaszewskiii ", too_long(kept_name("Tomaszewskiii", encoding))),
        (">file, a typo", "stdout", ["1", "7 Tom 8 Ann 9 Bob", "2"], "1 2 x ",
         not_a_number("x", scores_again(1, 1))),
    ]
    for what, aside, lines, keys, notice in rows:
        with tempfile.TemporaryDirectory() as folder:
            term = Terminal(program, folder, encoding, aside=aside)
            ready = aside is not None or term.wait_for(crlf(BANNER + PROMPT))
            for line in lines:
                time.sleep(0.1)
                term.type(line)
            time.sleep(0.3)
            os.write(term.fd, keys.encode())
            term.end_of_input()
            said = ready and term.wait_for(keys + crlf("\n" + notice))
            check(f"Ctrl+D in the middle of a line, then {what}: the notice on a line of its own", said,
                  term.last(300))
            term.kill()


def pasted(program, encoding, check):
    """A whole session pasted at once, its scores split over lines: what is
    typed ahead is no line that ends short, and nothing is owed."""
    steps = Session(scores=("0 1 2 3 4\n5 6 7 8 9",) + standard().scores[1:]).steps
    with tempfile.TemporaryDirectory() as folder:
        term = Terminal(program, folder, encoding)
        ready = term.wait_for(crlf(BANNER + PROMPT))
        os.write(term.fd, typed(steps).replace("\n", "\r").encode(term.encoding))
        done = ready and term.wait_for(crlf(shown(steps[-3:])))
        owed = "还需输入".encode(term.encoding)
        status = term.status(seconds=PATIENCE)
        check("a session pasted at once owes nothing on the way", done and owed not in term.seen,
              term.last(600))
        check("a session pasted at once ends with status 0", status == 0, f"status {status}")


def ten(score):
    return " ".join([str(score)] * 10)


MEANT_RANKING = "Bob\t 7.00\nAnn\t 8.00\nTom\t 9.00\n"  # Bob 7s, Ann 8s, Tom 9s


def ranked(term):
    """Types menu 3 and waits for the ranking meant."""
    term.type("3")
    return term.wait_for(crlf(MEANT_RANKING))


def pasted_scores_typo(program, encoding, check):
    """Three score lines pasted at once, a typo in the first: the two lines
    pasted after it are dropped, and the notice says so; typed again, the
    three give the ranking meant."""
    with tempfile.TemporaryDirectory() as folder:
        term = Terminal(program, folder, encoding)
        ready = term.at_first_scores()
        os.write(term.fd, ("9 9 x 9 9 9 9 9 9 9\r" + ten(8) + "\r" + ten(7) + "\r").encode())
        notice = not_a_number("x", scores_again(1, 1), dropped=True)
        told = ready and term.wait_for(crlf(RETRY + "\n" + notice))
        for line in (ten(9), ten(8), ten(7)):
            term.type(line)
        meant = told and ranked(term)
        check("three score lines pasted, a typo in the first: the paste is dropped and told", told,
              term.last(400))
        check("three score lines pasted, a typo in the first, typed again: the ranking meant", meant,
              term.last(400))
        term.kill()


def pasted_menu_typo(program, encoding, check):
    """Operation 2's number mistyped at the menu, and its three score lines
    pasted with it: they are dropped with the refusal, and told, so that no
    score answers the menu (the 2 among them would begin operation 2 with
    the scores after it); typed again, the ranking meant. Where the refused
    line goes on (with the right number, even), its rest goes too, so that
    the number typed again is the menu's, as told."""
    for first in ("2x", "2x 2"):
        with tempfile.TemporaryDirectory() as folder:
            term = Terminal(program, folder, encoding)
            ready = term.wait_for(crlf(BANNER + PROMPT))
            term.type("1")
            ready = ready and term.wait_for(crlf(enter()))
            term.type("7 Tom 8 Ann 9 Bob")
            ready = ready and term.wait_for(crlf(PROMPT))
            os.write(term.fd, (first + "\r9 9 2 9 9 9 9 9 9 9\r" + ten(8) + "\r" + ten(7) + "\r").encode())
            told = ready and term.wait_for(crlf(RETRY + "\n" + MENU_TYPED_AHEAD_DROPPED))
            for line in ("2", ten(9), ten(8), ten(7)):
                term.type(line)
            meant = told and ranked(term)
            check(f"menu {first!r} mistyped, score lines pasted with it: the paste is dropped and told", told,
                  term.last(400))
            check(f"menu {first!r} mistyped, score lines pasted with it, typed again: the ranking meant", meant,
                  term.last(400))
            term.kill()


def pasted_players_typo(program, encoding, check):
    """Operation 1's three lines pasted at once, a typo in the second: the
    third is dropped with it, no notice contradicts the one before, and
    the two typed again give the contestants meant."""
    with tempfile.TemporaryDirectory() as folder:
        term = Terminal(program, folder, encoding)
        ready = term.wait_for(crlf(BANNER + PROMPT))
        term.type("1")
        ready = ready and term.wait_for(crlf(enter()))
        os.write(term.fd, b"7 Tom\r8x Ann\r9 Bob\r")
        notice = not_a_number("8x", players_again(2), dropped=True)
        told = ready and term.wait_for(crlf(notice))
        for line in ("8 Ann 9 Bob", "2", ten(9), ten(8), ten(7)):
            term.type(line)
        meant = told and ranked(term)
        owed = "还需输入".encode(term.encoding)
        check("operation 1 pasted, a typo in its second line: the paste is dropped and told", told,
              term.last(400))
        check("operation 1 pasted, a typo in its second line, typed again: the contestants meant, "
              "and nothing said to be owed", meant and owed not in term.seen,
              term.last(600))
        term.kill()


def typo_after_ctrl_d(program, encoding, check):
    """Contestant 1's ten scores, Ctrl+D once: they are echoed and
    contestant 2 asked for. A typo later on that line keeps contestant 1,
    and the notice names contestant 2's first score."""
    with tempfile.TemporaryDirectory() as folder:
        term = Terminal(program, folder, encoding)
        ready = term.at_first_scores()
        os.write(term.fd, (ten(9) + " ").encode())
        term.end_of_input()
        echoed = ready and term.wait_for("9\t" * 10 + "\r\n" + score_prompt(2))
        term.type("8 8 x 8")
        notice = not_a_number("x", scores_again(2, 1))
        told = echoed and term.wait_for(crlf(RETRY + "\n" + notice))
        term.type(ten(8))
        term.type(ten(7))
        meant = told and ranked(term)
        check("Ctrl+D after contestant 1's tenth score: echoed, and contestant 2 asked for", echoed,
              term.last(300))
        check("Ctrl+D after contestant 1's tenth score, then a typo: contestant 1 kept", told,
              term.last(400))
        check("Ctrl+D after contestant 1's tenth score, a typo, the rest typed: the ranking meant", meant,
              term.last(400))
        term.kill()


def names_shown_safely(program, encoding, check):
    """Names holding ESC and a character that turns the text (U+202E; ^A in
    the GBK build) are shown safely on the screen, in operation 3's ranking
    and in operation 4's line, as the notices show them: no name clears the
    screen or turns the lines around."""
    tom, ann, ann_shown = ("T\x1b[2Jx", "A\u202eB", "A<U+202E>B") if encoding != "GBK" else ("T\x1b[2Jx", "A\x01B", "A^AB")
    with tempfile.TemporaryDirectory() as folder:
        term = Terminal(program, folder, encoding)
        ready = term.wait_for(crlf(BANNER + PROMPT))
        for line in ("1", f"7 {tom} 8 {ann} 9 Bob", "2", ten(9), ten(8), ten(7), "3"):
            term.type(line)
        ranking = crlf(MEANT_RANKING.replace("Ann", ann_shown).replace("Tom", "T^[[2Jx"))
        ranked = ready and term.wait_for(ranking)
        check("names with ESC and U+202E in the ranking: shown safely", ranked, term.last(300))
        term.type("4")
        term.type("7")
        found = ranked and term.wait_for(crlf(query_line(7, "T^[[2Jx", 90, 9, 9, " 9.00")))
        check("a name with ESC in the query's line: shown safely", found, term.last(300))
        term.kill()
    with tempfile.TemporaryDirectory() as folder:
        # date.txt keeps the bytes as typed.
        with open(os.path.join(folder, "session.txt"), "wb") as f:
            f.write(encode(typed(Session(players=((7, tom), (8, ann), (9, "Bob"))).steps), encoding, False))
        term = Terminal(program, folder, encoding, typed_in="session.txt")
        status = term.status(seconds=PATIENCE)
        got = open(os.path.join(folder, "date.txt"), "rb").read() if status == 0 else b""
        check("date.txt keeps names as typed", f"7 {tom}\n".encode(term.encoding) in got
              and f"8 {ann}\n".encode(term.encoding) in got, repr(got))


def unsaved_shown_safely(program, encoding, check):
    """A save that fails on a terminal (date.txt a folder) shows the lines
    it would have held on the screen: a name with ESC in them is shown as
    `^[`, as the ranking shows it, so that it does not clear the screen and
    the failure above it with it. A terminal could not hand the raw bytes
    back to be saved in any case."""
    tom = "T\x1b[2Jx"
    with tempfile.TemporaryDirectory() as folder:
        os.mkdir(os.path.join(folder, "date.txt"))
        term = Terminal(program, folder, encoding)
        ready = term.wait_for(crlf(BANNER + PROMPT))
        for line in ("1", f"7 {tom} 8 Ann 9 Bob", "2", ten(9), ten(8), ten(7), "3", "4", "7", "5", "12 Z", "6"):
            term.type(line)
        failed = ready and term.wait_for(crlf(cannot_open("这是一个目录")))
        shown = failed and term.wait_for(crlf("以下是本应写入“date.txt”的内容，请另行保存：\n9 Bob\n8 Ann\n")
                                         + "7 T^[[2Jx\r\n")
        check("a failed save's lines on a terminal: a name with ESC shown as ^[", shown, term.last(200))
        term.kill()


def after_players(term):
    """Types menu 1 and its three players; True once the menu's prompt is
    on the screen again."""
    ready = term.wait_for(crlf(BANNER + PROMPT))
    term.type("1")
    ready = ready and term.wait_for(crlf(enter()))
    term.type("7 Tom 8 Ann 9 Bob")
    return ready and term.wait_for(crlf(PROMPT))


def typed_again(term, lines=(ten(9), ten(8), ten(7))):
    """Types the lines again, then menu 3: True where the ranking is the one meant."""
    for line in lines:
        term.type(line)
    return ranked(term)


def notices_elsewhere(program, encoding, check):
    """Standard error kept in a log (`2>file`, `2>&1 | cat`): the terminal's
    rules follow standard input alone. `1 2 x `, Ctrl+D: the typo is told,
    and the line typed again after it is taken, not dropped unseen as the
    rest of the typo's."""
    notice = not_a_number("x", scores_again(1, 1))
    for what, options in (("2>file", dict(aside="stderr")), ("2>&1 | cat", dict(piped=True))):
        with tempfile.TemporaryDirectory() as folder:
            term = Terminal(program, folder, encoding, **options)
            ready = term.at_first_scores()
            os.write(term.fd, b"1 2 x ")
            term.end_of_input()
            if "aside" in options:
                told = ready and term.wait_for(RETRY) and term.told(notice) == notice.encode(term.encoding)
            else:  # neither stream is the terminal itself: the notice follows the refusal where it stands
                told = ready and term.wait_for(crlf(RETRY + notice))
            meant = told and typed_again(term)
            check(f"{what}: `1 2 x `, Ctrl+D: the typo is told", told, term.last(300))
            check(f"{what}: `1 2 x `, Ctrl+D, the lines typed again: the ranking meant", meant, term.last(400))
            term.kill()


def pasted_in_pieces(program, encoding, check):
    """Three score lines pasted with a typo in the first, arriving in pieces
    as ssh and serial consoles deliver them: every piece is dropped, however
    late it comes within the paste, and the lines typed again give the
    ranking meant."""
    lines = ("9 9 x 9 9 9 9 9 9 9\r", ten(8) + "\r", ten(7) + "\r")
    paste = "".join(lines)
    one, two = len(lines[0]), len(lines[0]) + len(lines[1])
    pieces = [  # (what, where the paste is cut, seconds between pieces)
        ("two pieces 20 ms apart, cut between lines", [one], 0.02),
        ("two pieces 20 ms apart, cut inside a line", [one + 7], 0.02),
        ("three pieces 50 ms apart, cut between lines", [one, two], 0.05),
        ("three pieces 50 ms apart, cut inside lines", [one + 7, two + 9], 0.05),
    ]
    notice = not_a_number("x", scores_again(1, 1), dropped=True)
    for what, cuts, gap in pieces:
        with tempfile.TemporaryDirectory() as folder:
            term = Terminal(program, folder, encoding)
            ready = term.at_first_scores()
            for start, end in zip([0] + cuts, cuts + [len(paste)]):
                os.write(term.fd, paste[start:end].encode())
                time.sleep(gap)
            told = ready and term.wait_for(crlf(RETRY + "\n" + notice))
            meant = told and typed_again(term)
            check(f"a paste in {what}: dropped whole, and told", told, term.last(400))
            check(f"a paste in {what}, typed again: the ranking meant", meant, term.last(400))
            term.kill()


def ctrl_c_in_discard(program, encoding, check):
    """Ctrl+C pressed while a refusal drops a paste that is still coming in
    ends the run as Ctrl+C does anywhere (by SIGINT, status 130 in a shell),
    once the terminal has its own settings back: it is not lost."""
    with tempfile.TemporaryDirectory() as folder:
        term = Terminal(program, folder, encoding)
        ready = term.at_first_scores()
        os.write(term.fd, b"9 9 x 9 9 9 9 9 9 9\r")
        for piece in range(12):  # the paste goes on arriving meanwhile
            time.sleep(0.05)
            os.write(term.fd, b"\x03" if piece == 4 else (ten(8) + "\r").encode())
        deadline = time.monotonic() + PATIENCE
        while (ended := os.waitpid(term.pid, os.WNOHANG))[0] == 0 and time.monotonic() < deadline:
            time.sleep(0.01)
        if ended[0] == 0:
            term.kill()
            check("Ctrl+C during the discard ends the run", False, term.last(300))
            return
        canonical = bool(termios.tcgetattr(term.fd)[3] & termios.ICANON)
        os.close(term.fd)
        status = os.waitstatus_to_exitcode(ended[1])
        check("Ctrl+C during the discard ends the run by SIGINT", ready and status == -signal.SIGINT,
              f"status {status}")
        check("Ctrl+C during the discard leaves the terminal's lines as they were", canonical)


def ended_in_discard(program, encoding, check):
    """A refused line and Ctrl+D at the start of the next, typed before the
    discard is over: in the terminal's queue with the line (typed ahead
    while the program was busy, or pasted with it), where a canonical
    terminal keeps the end-of-file key as a NUL byte that a discard reading
    keys must still take for the end of input; and 50 ms later, during the
    discard. The refusal is told, nothing said dropped, the end of input
    said, and the run ends with status 1 rather than wait for lines the
    operator has said will not come."""
    for what, gap in (("queued with the line", None), ("50 ms later", 0.05)):
        with tempfile.TemporaryDirectory() as folder:
            term = Terminal(program, folder, encoding)
            ready = term.at_first_scores()
            if gap is None:
                os.write(term.fd, b"9 9 x 9 9 9 9 9 9 9\r\x04")
            else:
                os.write(term.fd, b"9 9 x 9 9 9 9 9 9 9\r")
                time.sleep(gap)
                term.end_of_input()
            notice = not_a_number("x", scores_again(1, 1))
            said = ready and term.wait_for(crlf(RETRY + "\n" + notice + ENDED))
            status = term.status(seconds=PATIENCE)
            check(f"a refused line, Ctrl+D {what}: the refusal, nothing said dropped, then the end of input",
                  said, term.last(300))
            check(f"a refused line, Ctrl+D {what}: the run ends with status 1", status == 1,
                  "still waiting, killed" if status is None else f"status {status}")


def ended_by_signal_in_discard(program, encoding, check):
    """A run ended by a signal while a refusal drops a paste still coming
    in (SIGTERM from kill or timeout, SIGHUP, SIGALRM): the terminal is
    left with its lines, as it was, not in the discard's settings (no
    lines, VMIN 0, where a shell's read sees an end of input at once)."""
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGALRM):
        with tempfile.TemporaryDirectory() as folder:
            term = Terminal(program, folder, encoding)
            ready = term.at_first_scores()
            os.write(term.fd, b"9 9 x 9 9 9 9 9 9 9\r")
            time.sleep(0.05)
            os.write(term.fd, (ten(8) + "\r").encode())
            time.sleep(0.05)
            os.kill(term.pid, sig)
            _, status = os.waitpid(term.pid, 0)
            settings = termios.tcgetattr(term.fd)
            os.close(term.fd)
            canonical = bool(settings[3] & termios.ICANON)
            check(f"{signal.Signals(sig).name} during the discard: the terminal keeps its lines",
                  ready and canonical,
                  f"status {os.waitstatus_to_exitcode(status)}, ICANON {canonical}, "
                  f"VMIN {settings[6][termios.VMIN]!r}")


def line_cut_by_terminal(program, encoding, check):
    """A score line of 4,097 bytes, its last score 10 at bytes 4,095 and
    4,096: the terminal keeps 4,095 and the line end, so that it would
    give 1. It is refused whole, with a notice to type it in shorter lines;
    typed so, the ranking meant."""
    row = "9 9 9 9 9 9 9 9 9"
    row += " " * (4094 - len(row)) + "10 "
    assert len(row) == 4097
    notice = LINE_CUT + scores_again(1, 1) + "\n"
    with tempfile.TemporaryDirectory() as folder:
        term = Terminal(program, folder, encoding)
        ready = term.at_first_scores()
        term.type(row)
        told = ready and term.wait_for(crlf(RETRY + "\n" + notice))
        meant = told and typed_again(term)
        check("a line of 4,097 bytes: refused whole, and told to type it in shorter lines", told, term.last(300))
        check("a line of 4,097 bytes, typed again in shorter lines: the ranking meant", meant, term.last(400))
        term.kill()


def name_on_a_cut_line(program, encoding, check):
    """A name alone on a line the terminal cut (its number on the line
    before, spaces ahead of it as a spreadsheet's empty columns give): the
    terminal keeps 4,095 bytes, so that `Bobby` would be kept as `Bo`. It
    is refused whole, not stored cut short; the name typed again is the
    one kept, in operation 1 and in operation 5."""
    def cut(name):
        return " " * (4095 - 2) + name  # the terminal keeps the first two of its letters
    rows = [  # (what, lines typed before, the notice's again, lines typed after, what shows it kept, date.txt's end)
        ("operation 1, the third name", ["1", "7 Tom 8 Ann 9"], players_again(3, name=True),
         ["Bob", "2", ten(9), ten(8), ten(7), "3"], crlf(MEANT_RANKING), None),
        ("operation 5, the appended name", ["1", "7 Tom 8 Ann 9 Bob", "2", ten(9), ten(8), ten(7), "3", "4", "8",
                                            "5", "10"], "请从追加选手的姓名起重新输入。", ["Eve", "6"], "写入成功", b"\n10 Eve\n"),
    ]
    for what, before, again, after, kept, saved in rows:
        with tempfile.TemporaryDirectory() as folder:
            term = Terminal(program, folder, encoding)
            ready = term.wait_for(crlf(BANNER + PROMPT))
            for line in before:
                term.type(line)
            term.type(cut("Bobby"))
            told = ready and term.wait_for(crlf(RETRY + "\n" + LINE_CUT + again + "\n"))
            for line in after:
                term.type(line)
            done = told and term.wait_for(kept)
            term.kill()
            date = open(os.path.join(folder, "date.txt"), "rb").read() if done and saved else b""
            check(f"{what} on a line the terminal cut: refused whole, and told to type it in shorter lines", told,
                  term.last(300))
            check(f"{what} on a line the terminal cut, typed again: the name typed kept",
                  done and (saved is None or date.endswith(saved)), term.last(300) + f"\ndate.txt {date!r}")


def line_whole_at_the_limit(program, encoding, check):
    """A score line of 4,094 bytes (ten scores, then spaces, as a
    spreadsheet's empty columns give): with its line end it is 4,095
    bytes, less than a cut line's 4,095 and line end, so the terminal
    handed it over whole. It is taken, not refused as a line the terminal
    cut."""
    row = ten(9)
    row += " " * (4094 - len(row))
    with tempfile.TemporaryDirectory() as folder:
        term = Terminal(program, folder, encoding)
        ready = term.at_first_scores()
        term.type(row)
        taken = ready and term.wait_for("9\t" * 10 + "\r\n" + score_prompt(2))
        check("a whole line of 4,094 bytes: taken, not told the terminal cut it", taken, term.last(300))
        term.kill()


def menu_typo_line(program, encoding, check):
    """`w 1 2 3 4 5 6 7 8 9 10` at the menu: the refused token costs its
    line, so that no 2 on it begins operation 2 with the scores after it,
    and the notice says to type the menu's number again."""
    with tempfile.TemporaryDirectory() as folder:
        term = Terminal(program, folder, encoding)
        ready = after_players(term)
        term.type("w 1 2 3 4 5 6 7 8 9 10")
        told = ready and term.wait_for(crlf(RETRY + "\n" + MENU_LINE_DROPPED))
        meant = told and typed_again(term, ("2", ten(9), ten(8), ten(7)))
        check("`w 1 2 … 10` at the menu: its line dropped, and told", told, term.last(300))
        check("`w 1 2 … 10` at the menu, then 2 and the scores: the ranking meant", meant, term.last(400))
        term.kill()


def unfinished_last_line(program, encoding, check):
    """A paste whose last line has no line end yet, a typo in its first
    line: the unfinished line is dropped with the rest, and the notice says
    so, inside an operation and at the menu."""
    with tempfile.TemporaryDirectory() as folder:
        term = Terminal(program, folder, encoding)
        ready = term.at_first_scores()
        os.write(term.fd, b"9 9 x 9 9 9 9 9 9 9\r8 8 8")
        told = ready and term.wait_for(crlf(RETRY + "\n" + not_a_number("x", scores_again(1, 1), dropped=True)))
        meant = told and typed_again(term)
        check("scores pasted, the last line unfinished: dropped, and told", told, term.last(400))
        check("scores pasted, the last line unfinished, typed again: the ranking meant", meant, term.last(400))
        term.kill()
    with tempfile.TemporaryDirectory() as folder:
        term = Terminal(program, folder, encoding)
        ready = after_players(term)
        os.write(term.fd, b"2x\r9 9 9")
        told = ready and term.wait_for(crlf(RETRY + "\n" + MENU_TYPED_AHEAD_DROPPED))
        meant = told and typed_again(term, ("2", ten(9), ten(8), ten(7)))
        check("menu 2 mistyped, a score line pasted unfinished: dropped, and told", told, term.last(300))
        check("menu 2 mistyped, a score line pasted unfinished, typed again: the ranking meant", meant,
              term.last(400))
        term.kill()


def keys_not_lines(program, encoding, check):
    """Under stty -icanon a read brings the keys typed so far: a refused
    line is dropped through its line end all the same, so that the rest of
    it never becomes scores. A terminal that hands over nothing while no
    key is at hand (min 0, with or without a time limit) is waited on: no
    end of input."""
    for mode, minimum in (("", (1, 0)), (" min 0", (0, 0)), (" min 0 time 3", (0, 3))):
        with tempfile.TemporaryDirectory() as folder:
            term = Terminal(program, folder, encoding, no_icanon=minimum)
            time.sleep(0.5)
            ready = term.at_first_scores()
            for key in "9 x 9 9 9 9 9 9 9 9\r":
                os.write(term.fd, key.encode())
                time.sleep(0.005)
            told = ready and term.wait_for(crlf(RETRY + "\n") + "提示：“x”不是整数；")
            meant = told and typed_again(term)
            check(f"stty -icanon{mode}, a typo typed key by key: told", told, term.last(300))
            check(f"stty -icanon{mode}, a typo typed key by key, the line typed again: the ranking meant", meant,
                  term.last(400))
            term.kill()


def owed_only_where_typed(program, encoding, check):
    """Standard input a file and only standard error a terminal: nothing is
    typed, so no line is told what it still owes."""
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "session.txt"), "wb") as f:
            f.write(encode(typed(Session(typed={1: "7 Tom 8\nAnn 9 Bob"}).steps), encoding, False))
        term = Terminal(program, folder, encoding, typed_in="session.txt", aside="stdout")
        term.drain()
        status = term.status(seconds=PATIENCE)
        owed = "还需输入".encode(term.encoding)
        check("input from a file, standard error a terminal: the session ends with status 0", status == 0,
              f"status {status}")
        check("input from a file, standard error a terminal: nothing said to be owed", owed not in term.seen,
              term.last(300))


def layout_rows(program, encoding, check):
    """Where each line break on the screen comes from, and no more: each row
    waits for what must stand right after what was typed."""
    with tempfile.TemporaryDirectory() as folder:  # the appended contestant's name owed
        term = Terminal(program, folder, encoding)
        ready = term.wait_for(crlf(BANNER + PROMPT))
        for line in ("1", "7 Tom 8 Ann 9 Bob", "2", "0 1 2 3 4 5 6 7 8 9", ten(10), ten(5), "3", "4", "7", "5"):
            term.type(line)
        ready = ready and term.wait_for(APPEND)
        term.type("11")
        said = ready and term.wait_for(crlf("11\n" + "提示：还需输入追加选手的姓名。\n"))
        check("the appended contestant's name owed is told right after its number's line", said,
              term.last(300))
        term.kill()
    with tempfile.TemporaryDirectory() as folder:  # a notice after a line that ended: no empty line
        term = Terminal(program, folder, encoding)
        ready = term.wait_for(crlf(BANNER + PROMPT))
        term.type("1")
        ready = ready and term.wait_for(crlf(enter()))
        term.type("7 Tom 8")
        said = ready and term.wait_for(crlf("7 Tom 8\n" + "提示：还需输入第2位选手的姓名，以及另外1位选手的编号和姓名。\n"))
        check("a notice after the operator's line ended follows it with no empty line", said,
              term.last(300))
        term.kill()
    with tempfile.TemporaryDirectory() as folder:  # the echo, then the owed scores
        term = Terminal(program, folder, encoding)
        ready = term.at_first_scores()
        term.type("0 1 2 3 4 5 6 7 8 9 10 10")
        said = ready and term.wait_for(crlf("0 1 2 3 4 5 6 7 8 9 10 10\n" + "\t".join("0123456789") + "\t\n"
                                            + score_prompt(2) + "\n" + owed_scores(8)))
        check("contestant 1's echo and contestant 2's prompt come before what contestant 2 owes", said,
              term.last(400))
        term.kill()
    with tempfile.TemporaryDirectory() as folder:  # a notice after a line of ours that ended: no empty line
        # The session read from a file at once, so that the dialogue before
        # the notice is still the program's to write when the notice comes.
        name = "Tomasz" * 4
        with open(os.path.join(folder, "session.txt"), "wb") as f:
            f.write(encode(typed(Session(typed={1: f"7 {name} 8 Ann 9 Bob"}).steps), encoding, False))
        term = Terminal(program, folder, encoding, typed_in="session.txt")
        said = term.wait_for(crlf(enter() + too_long(kept_name(name, encoding))))
        check("input from a file: a notice after the program's own line ended follows it with no empty line", said,
              term.last(300))
        term.status(seconds=PATIENCE)
    ends = [  # (what, typed before Ctrl+D, pressed twice, what must stand before the error)
        ("`1`, Enter, Ctrl+D", "1\r", False, crlf(PROMPT + "1\n" + enter())),
        ("an empty line, Ctrl+D", "\r", False, crlf(PROMPT + "\n")),
        ("Ctrl+D right at the menu's prompt", "", False, crlf(PROMPT + "\n")),  # the line break ours
    ]
    for what, keys, twice, before in ends:
        with tempfile.TemporaryDirectory() as folder:
            term = Terminal(program, folder, encoding)
            ready = term.wait_for(crlf(BANNER))
            os.write(term.fd, keys.encode())
            time.sleep(0.1)
            term.end_of_input()
            said = ready and term.wait_for(before + crlf(ENDED))
            check(f"{what}: the end of input is said on a line of its own, with no empty line before it", said,
                  term.last(300))
            term.status(seconds=PATIENCE)
    with tempfile.TemporaryDirectory() as folder:  # Enter a CR, under stty -icrnl
        term = Terminal(program, folder, encoding, no_icrnl=True)
        ready = term.wait_for(crlf(BANNER))
        os.write(term.fd, b"\r")
        term.end_twice()
        said = ready and term.wait_for(crlf(PROMPT) + "^M" + crlf(ENDED))  # the CR echoed
        check("under stty -icrnl, a CR and Ctrl+D: the CR ended the line, no empty line before the error", said,
              term.last(300))
        term.status(seconds=PATIENCE)


def split_rows(program, encoding, check):
    """Only one of standard output and error a terminal: a notice after the
    refusal, which is on the other stream, begins no line of its own."""
    notice = not_a_number("x", scores_again(1, 1))
    with tempfile.TemporaryDirectory() as folder:
        term = Terminal(program, folder, encoding, aside="stdout")
        for line in ("1", "7 Tom 8 Ann 9 Bob", "2"):
            term.type(line)
            time.sleep(0.2)
        term.type("9 x 9")
        said = term.wait_for(crlf("9 x 9\n" + notice))
        check("standard output in a file: the notice on the terminal follows the typed line, no empty line", said,
              term.last(300))
        term.kill()
    with tempfile.TemporaryDirectory() as folder:
        term = Terminal(program, folder, encoding, aside="stderr")
        ready = term.at_first_scores()
        term.type("9 x 9")
        ready = ready and term.wait_for(RETRY)
        want = notice.encode(term.encoding)
        deadline = time.monotonic() + PATIENCE
        while len(told := open(term.aside, "rb").read()) < len(want) and time.monotonic() < deadline:
            time.sleep(0.05)
        check("standard error in a file: it holds the notice alone, no line break before it",
              ready and told == want, repr(told))
        term.kill()


def tmux_rows(program, columns):
    """The rows of a tmux pane of the given width once the program's menu
    prompt is on it. The server's socket is in a folder of the case's own,
    and the pane's shell is /bin/sh, as one that runs for a user with no
    login shell (nobody's is nologin) would run nothing."""
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", SHELL="/bin/sh")
    with tempfile.TemporaryDirectory() as folder:
        tmux = ["tmux", "-u", "-S", os.path.join(folder, "tmux"), "-f", "/dev/null"]
        subprocess.run(tmux + ["new-session", "-d", "-x", str(columns), "-y", "60", "-c", folder,
                               shlex.quote(program)], check=True, env=env)
        try:
            deadline = time.monotonic() + PATIENCE
            while True:
                rows = subprocess.run(tmux + ["capture-pane", "-p", "-t", "0"], env=env,
                                      capture_output=True).stdout.decode("utf-8").split("\n")
                if any(r.startswith("请按") for r in rows) or time.monotonic() > deadline:
                    return rows
                time.sleep(0.05)
        finally:
            subprocess.run(tmux + ["kill-server"], env=env, capture_output=True)


def banner_width(program, encoding, check):
    lines = BANNER.splitlines()
    rows = tmux_rows(program, 77)
    check("at 77 columns each banner line fills one row", rows[:14] == lines and rows[14] == "",
          "\n".join(map(repr, rows[:16])))
    rows = tmux_rows(program, 76)
    blank = rows.index("") if "" in rows else -1
    check("at 76 columns no banner line fits in one row", blank == 28, "\n".join(map(repr, rows[:30])))


README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")


def readme_session():
    """The session the README shows, a line each, without its indentation:
    its one line "..." stands for the lines it leaves out."""
    with open(README, encoding="utf-8") as readme:
        text = readme.read()
    section = text.split("\n## A session\n", 1)[1].split("\n## ", 1)[0]
    block = re.search(r"^    .*\n(?:(?:    .*)?\n)*", section, re.M).group(0).rstrip("\n")
    return [line[4:] for line in block.split("\n")]


def readme_shown(program, encoding, check):
    """The README's session, its players typed on one line, is what the
    terminal shows, byte for byte: the answers typed where the program
    waits for them, and the tab that ends each echoed score line."""
    session = Session(typed={1: "7 Tom 8 Ann 9 Bob"})
    want = readme_session()
    with tempfile.TemporaryDirectory() as folder:
        term = Terminal(program, folder, encoding)
        for shown, answer in exchanges(session.steps):
            if shown and not term.wait_for(crlf(shown)):
                check(f"on the screen before the answer {answer!r}: {shown.strip()[:24]!r}", False, term.last(200))
                os.kill(term.pid, 9)
                break
            if answer:
                term.type(answer)
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline and select.select([term.fd], [], [], deadline - time.monotonic())[0]:
            try:
                chunk = os.read(term.fd, 4096)
            except OSError:
                break  # the program has ended, and its terminal with it
            if not chunk:
                break
            term.seen += chunk
        status = term.status(seconds=PATIENCE)
    check("the README's session ends with status 0", status == 0, f"status {status}")
    got = term.seen.decode(term.encoding, "replace").replace("\r\n", "\n").rstrip("\n").split("\n")
    if "..." in want:
        cut = want.index("...")
        head, tail = want[:cut], want[cut + 1:]
        left_out = len(got) - len(head) - len(tail)
        if left_out > 0 and got[:len(head)] == head and got[len(got) - len(tail):] == tail:
            got = head + ["..."] + tail
    diff = difflib.unified_diff([repr(line) for line in want], [repr(line) for line in got],
                                "the README", "the terminal", n=1, lineterm="")
    check("the README's session is what the terminal shows", got == want, "\n".join(list(diff)[:30]))


CASES = [typed_session, ended_twice, ended_mid_line, typo_then_end, typo_then_ctrl_d, notice_after_an_open_line,
         pasted, pasted_scores_typo, pasted_menu_typo, pasted_players_typo, typo_after_ctrl_d, layout_rows, split_rows,
         names_shown_safely, unsaved_shown_safely, notices_elsewhere, pasted_in_pieces, ctrl_c_in_discard, ended_in_discard,
         ended_by_signal_in_discard, line_cut_by_terminal, name_on_a_cut_line, line_whole_at_the_limit,
         menu_typo_line, unfinished_last_line, keys_not_lines, owed_only_where_typed, readme_shown]


@pytest.fixture
def built(pytestconfig):
    """The program and its build's encoding; the Linux build alone, as the
    Windows one meets Wine's console instead (test_wine_console.py)."""
    get = pytestconfig.getoption
    if get("crlf") or get("wrapper"):
        pytest.skip("the terminal cases run the program itself on a pseudo-terminal, with no wrapper")
    return os.path.abspath(get("program")), get("encoding")


@pytest.mark.terminal
@pytest.mark.parametrize("case", CASES, ids=[case.__name__ for case in CASES])
def test_terminal(case, built):
    check = Checks()
    case(*built, check)
    if check.failed:
        pytest.fail("\n".join(check.failed), pytrace=False)


@pytest.mark.terminal
def test_banner_width(built):
    program, encoding = built
    if encoding != "UTF-8":
        pytest.skip("banner widths: the GBK build on a UTF-8 terminal")
    if not shutil.which("tmux"):
        pytest.skip("banner widths: tmux is missing")
    check = Checks()
    banner_width(program, encoding, check)
    if check.failed:
        pytest.fail("\n".join(check.failed), pytrace=False)
