"""A client on a pipe that pauses in the middle of a line: what the program
shows before it waits is done, and a typo after the pause takes none of it
back; a refusal is told before the program waits for the rest of its line."""
import dataclasses
import os
import select
import subprocess
import tempfile
import time

from dialogue.harness import for_default_size
from dialogue.machine import finish, start
from dialogue.model import (RETRY, standard, Session, logged, not_a_number, query_line, score_prompt,
                            scores_again)


def ten(score):
    return " ".join([str(score)] * 10)


@dataclasses.dataclass
class Paused:
    """Types each part of the input, then waits, the rest of its line not
    yet typed, until standard output and error together (one pipe) hold
    what the part must have shown; then the next. Last, the whole log, the
    exit status and date.txt."""
    name: str
    parts: list    # (what is typed, the log as it must stand before the next part)
    session: Session

    def run(self, runner):
        text, problem, got = runner.text, None, b""
        with tempfile.TemporaryDirectory() as d:
            proc = start(runner.wrapper + [runner.program], cwd=d, stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            try:
                for typed, log in self.parts:
                    proc.stdin.write(text.typed(typed))
                    proc.stdin.flush()
                    want = text.written(log)
                    deadline = time.monotonic() + runner.options.timeout
                    while not got.startswith(want):
                        ready = select.select([proc.stdout], [], [], max(0, deadline - time.monotonic()))[0]
                        chunk = os.read(proc.stdout.fileno(), 65536) if ready else b""
                        if not chunk:
                            problem = (f"after typing {typed[-30:]!r} and pausing, the log is not as it must be:\n"
                                       + "\n".join(text.compare("log", got, want)))
                            break
                        got += chunk
                    if problem:
                        break
            finally:
                proc.stdin.close()
                got += proc.stdout.read() if problem is None else b""
                finish(proc, runner.options.timeout)
            problems = [problem] if problem else text.compare("log", got, text.written(logged(self.session.steps)))
            if problem is None and proc.returncode != 0:
                problems.append(f"status {proc.returncode}, want 0")
            path = os.path.join(d, "date.txt")
            file = open(path, "rb").read() if os.path.isfile(path) else None
            if problem is None:
                problems += text.compare("date.txt", file, text.written(self.session.file))
        runner.check(self.name, not problems, "\n".join(problems))


def with_notice(session, notice):
    """The session's steps with notice on standard error after its first
    refusal."""
    steps = session.steps
    at = steps.index(("out", RETRY))
    return session, steps[:at + 1] + [("err", notice)] + steps[at + 1:]


class Logged:
    """A session whose log is given as steps."""
    def __init__(self, session, steps):
        self.steps, self.file = steps, session.file


def rows(options):
    start_typed = "1\n7 Tom 8 Ann 9 Bob\n2\n"
    menus = "3\n4\n7\n5\n11 Zed\n6\n7\n"

    # Bob 7, Ann 8, Tom 9 as meant: contestant 1 is echoed at the pause, and
    # the typo after it on the same line takes back only contestant 2's.
    meant = Session(scores=(ten(9), ten(8), ten(7)), retries={2: (0, 1, 0)},
                    ranking=((9, "Bob", " 7.00"), (8, "Ann", " 8.00"), (7, "Tom", " 9.00")),
                    found=(query_line(7, "Tom", 90, 9, 9, " 9.00"),))
    notice = not_a_number("x", scores_again(2, 1))
    _, steps = with_notice(meant, notice)
    echoed = steps[:steps.index(("out", score_prompt(2))) + 1]
    refused = steps[:steps.index(("err", notice)) + 1]
    kept = Paused("a pause after contestant 1's tenth score, then a typo on that line, keeps contestant 1",
                  [(start_typed + ten(9) + " ", logged(echoed)),
                   ("8 8 x 8 8\n", logged(refused)),
                   (ten(8) + "\n" + ten(7) + "\n" + menus, logged(steps))],
                  Logged(meant, steps))

    # The refusal and its notice are written before the program waits for
    # the rest of the typo's line.
    typo_first = dataclasses.replace(standard(), retries={2: (1, 0, 0)})
    notice = not_a_number("x", scores_again(1, 1))
    _, steps = with_notice(typo_first, notice)
    refused = steps[:steps.index(("err", notice)) + 1]
    told = Paused("`9 9 x ` and a pause: the refusal and its notice are shown before the line ends",
                  [(start_typed + "9 9 x ", logged(refused)),
                   ("9\n" + "\n".join(standard().scores) + "\n" + menus, logged(steps))],
                  Logged(typo_first, steps))
    return [for_default_size(kept), for_default_size(told)]
