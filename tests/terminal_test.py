#!/usr/bin/env python3
"""The program on a terminal, as an operator meets it.

usage: terminal_test.py PROGRAM ENCODING

On a pseudo-terminal, a whole session is typed one answer at a time, each only
once its prompt is on the screen: a prompt left in a buffer while the program
waits would stall the session. Then, in the UTF-8 build, the banner is shown
in tmux at 77 and at 76 columns: every line fills one row of 77 exactly, and
none fits in 76.
"""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dialogue_test as d  # noqa: E402  (the texts, written out independently)

failures = []


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else "\n" + detail))
    if not ok:
        failures.append(name)


class Terminal:
    def __init__(self, program, folder, encoding):
        self.encoding = "gbk" if encoding == "GBK" else "utf-8"
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(folder)
            os.execv(program, [program])
        self.screen = b""

    def wait_for(self, text, seconds=5.0):
        """Reads the screen until text appears on it; False if it never does."""
        want = text.encode(self.encoding)
        deadline = time.monotonic() + seconds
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
        self.screen = self.screen[self.screen.index(want) + len(want):]
        return True

    def type(self, line):
        os.write(self.fd, line.encode(self.encoding) + b"\r")  # Enter sends CR

    def status(self):
        _, status = os.waitpid(self.pid, 0)
        os.close(self.fd)
        return os.waitstatus_to_exitcode(status)


def typed_session(program, encoding):
    echo = "".join(f"{v}\t" for v in range(10)) + "\n"
    steps = [  # (what must be on the screen, then the answer typed)
        (d.PROMPT, "1"), (d.ENTER, "7 Tom"), (None, "8 Ann"), (None, "9 Bob"),
        (d.PROMPT, "5"), (d.RETRY, "2"),
        (d.score_prompt(1), "0 1 2 3 4 5 6 7 8 9"),
        (echo + d.score_prompt(2), "10 10 10 10 10"), (None, "10 10 10 10 10"),
        ("10\t" * 10 + "\n" + d.score_prompt(3), "5 5 5 5 5 5 5 5 5 5"),
        ("5\t" * 10 + "\n" + d.PROMPT, "3"),
        ("Tom\t 4.50\nBob\t 5.00\nAnn\t10.00\n" + d.PROMPT, "4"), (d.QUERY, "7"),
        (d.query_line(7, "Tom", 45, 9, 0, " 4.50") + d.PROMPT, "5"),
        (d.APPEND, "11 Zed"), (d.PROMPT, "6"), (d.FILE_START + d.FILE_DONE + d.PROMPT, "7"),
    ]
    with tempfile.TemporaryDirectory() as folder:
        term = Terminal(program, folder, encoding)
        on_screen = term.wait_for(d.BANNER.replace("\n", "\r\n"))
        check("banner on the screen", on_screen)
        for shown, answer in steps:
            if shown is not None:
                on_screen = term.wait_for(shown.replace("\n", "\r\n"))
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
        check("date.txt holds what was typed", got == b"7 Tom\n9 Bob\n8 Ann\n11 Zed\n", repr(got))


def tmux_rows(program, columns):
    sock = f"contest-terminal-{os.getpid()}-{columns}"
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    tmux = ["tmux", "-u", "-L", sock, "-f", "/dev/null"]
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(tmux + ["new-session", "-d", "-x", str(columns), "-y", "60", "-c", folder,
                               program], check=True, env=env)
        try:
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                rows = subprocess.run(tmux + ["capture-pane", "-p", "-t", "0"], env=env,
                                      capture_output=True).stdout.decode("utf-8").split("\n")
                if any(r.startswith("请按") for r in rows):
                    return rows
                time.sleep(0.05)
            return rows
        finally:
            subprocess.run(tmux + ["kill-server"], env=env, capture_output=True)


def banner_width(program):
    lines = d.BANNER.splitlines()
    rows = tmux_rows(program, 77)
    check("at 77 columns each banner line fills one row", rows[:14] == lines and rows[14] == "",
          "\n".join(rows[:16]))
    rows = tmux_rows(program, 76)
    blank = rows.index("") if "" in rows else -1
    check("at 76 columns no banner line fits in one row", blank == 28, "\n".join(rows[:30]))


def main():
    program, encoding = os.path.abspath(sys.argv[1]), sys.argv[2]
    typed_session(program, encoding)
    if encoding != "UTF-8":
        print("skipped: banner widths, for the GBK build on a UTF-8 terminal")
    elif not shutil.which("tmux"):
        print("skipped: banner widths, tmux is missing")
    else:
        banner_width(program)
    print(f"terminal: {len(failures)} failed" if failures else "terminal: all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
