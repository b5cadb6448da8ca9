"""The dialogue itself: whole sessions, their numbers and names, the white
space between tokens, the input ending early, the transcript kept as raw
GBK bytes, random sessions against the model, and the session cut off after
every token."""
import dataclasses
import os
import random
import select
import subprocess
import tempfile
import time

from dialogue import model
from dialogue.harness import Case, Lines, Missing, for_default_size
from dialogue.machine import finish, start
from dialogue.model import (
    APPEND, BANNER, ENDED, enter, FILE_DONE, FILE_START, PROMPT, QUERY, RETRY, standard, I, O, Session,
    APPENDED_AGAIN, QUERY_AGAIN, cut_at_nul, menu, nobody, not_a_number, players_again, query_line, random_session,
    score_prompt, scores_again, shown, too_long, typed)

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def ten(score):
    return " ".join([str(score)] * 10)


def rows(options):
    keep = options.keep
    stray = "\udc80" * 11  # bytes 0x80, which begin no character in either encoding
    return [
        Case("standard session"),
        Case("wrong menu numbers are refused until the expected one",
             Session(wrong={1: [2, 0, -1, 8, 99], 2: [1, 3, 7], 3: [2, 4], 4: [3], 5: [4, 6], 6: [5, 7],
                            7: [6, 1, 0]})),
        Case("malformed numbers at the menu are refused like wrong ones",
             Session(wrong={1: ["+", "-", "++1", "--1", "+-1", "-+1", "2147483648", "-2147483649",
                                "21474836470", "-21474836480", "99999999999999999999", "1a", "7x", "0x1",
                                "1.0", "1e0", "１", "一", "x\x001", "1\x00"]})),
        for_default_size(Case("scores outside the range are echoed as typed",
             Session(scores=["11 -3 5 5 5 5 5 5 5 5", "+7 007 -0 0 0 0 0 0 0 0", "10 10 0 0 5 5 5 5 5 5"],
                     ranking=[(8, "Ann", " 0.88"), (7, "Tom", " 5.00"), (9, "Bob", " 5.00")],
                     found=[query_line(7, "Tom", 48, 11, -3, " 5.00")]))),
        for_default_size(Case("equal averages rank as the selection sort leaves them",
             Session(scores=[ten(5), ten(5), ten(1)],
                     ranking=[(9, "Bob", " 1.00"), (8, "Ann", " 5.00"), (7, "Tom", " 5.00")],
                     found=[query_line(7, "Tom", 50, 5, 5, " 5.00")]))),
        for_default_size(Case("averages 2 1 1 rank as Y Z X",
             Session(scores=[ten(2), ten(1), ten(1)],
                     ranking=[(8, "Ann", " 1.00"), (9, "Bob", " 1.00"), (7, "Tom", " 2.00")],
                     query="9", found=[query_line(9, "Bob", 10, 1, 1, " 1.00")]))),
        Case("a number nobody has finds nothing, and standard error says so", Session(query="12345", found=[]),
             stderr=nobody(12345)),
        # Entry 3 is still empty and holds 0: only the contestants are searched.
        Case("a query for 0 finds nothing", Session(query="0", found=[]), stderr=nobody(0)),
        for_default_size(Case("two players with one number give two lines in ranking order",
             Session(players=[(4, "Tom"), (8, "Ann"), (4, "Bob")],
                     ranking=[(4, "Tom", " 4.50"), (4, "Bob", " 5.00"), (8, "Ann", "10.00")],
                     query="4", found=[query_line(4, "Tom", 45, 9, 0, " 4.50"),
                                       query_line(4, "Bob", 50, 5, 5, " 5.00")],
                     appended=(4, "Dan")))),
        for_default_size(Case("negative numbers and a halfway average",
             Session(players=[(-5, "Tom"), (8, "Ann"), (9, "Bob")],
                     scores=["0 10 7 6 6 6 6 6 6 6", ten(10), "-1 -1 -1 -1 -1 -1 -1 -1 -1 -2"],
                     ranking=[(9, "Bob", "-1.00"), (-5, "Tom", " 6.12"), (8, "Ann", "10.00")],
                     query="-5", found=[query_line(-5, "Tom", 59, 10, 0, " 6.12")],
                     appended=(-2147483648, "Min")))),
        for_default_size(Case("totals and averages of 32-bit scores are exact",
             Session(scores=[ten(2147483647), ten(-2147483648), "0 0 0 0 0 0 0 0 0 1"],
                     ranking=[(8, "Ann", "-2147483648.00"), (9, "Bob", " 0.00"), (7, "Tom", "2147483647.00")],
                     found=[query_line(7, "Tom", 21474836470, 2147483647, 2147483647, "2147483647.00")]))),
        for_default_size(Case("averages an eighth apart above 2^21 rank apart",
             Session(scores=["0 3000000 " + "2097152 " * 7 + "2097153", "0 3000000" + " 2097152" * 8, ten(0)],
                     ranking=[(9, "Bob", " 0.00"), (8, "Ann", "2097152.00"), (7, "Tom", "2097152.12")],
                     found=[query_line(7, "Tom", 3000000 + 8 * 2097152 + 1, 3000000, 0, "2097152.12")]))),
        for_default_size(Case("Chinese names, and long names keep what fits",
             Session(players=[(1, "张三丰a"), (2, "张三丰李"), (3, "abcdefghijklmnop")],
                     ranking=[(1, "张三丰a", " 4.50"), (3, "abcdefghijklmnop"[:keep], " 5.00"),
                              (2, "张三丰", "10.00")],
                     query="1", found=[query_line(1, "张三丰a", 45, 9, 0, " 4.50")],
                     appended=(4, "x" * 300), appended_as="x" * keep),
             stderr=too_long("张三丰") + too_long("abcdefghijklmnop"[:keep]) + too_long("x" * keep))),
        # Several tokens on a line, a token on a later line, Windows line ends.
        Case("any white space separates tokens",
             Lines([(k, t.replace("\n", "\r\n\t\v\f  ") if k == "in" else t) for k, t in standard().steps],
                   standard().file)),
        Case("the whole session typed on one line",
             Lines([(k, t.rstrip() + " " if k == "in" else t) for k, t in standard().steps], standard().file)),
        for_default_size(Case("malformed numbers are refused and read again", Lines(refused_everywhere(), standard().file),
             stderr=not_a_number("x", players_again(1)) + not_a_number("1.5", scores_again(1, 1))
             + not_a_number("--7", QUERY_AGAIN) + not_a_number("2147483648", QUERY_AGAIN, too_large=True)
             + not_a_number("1e3", APPENDED_AGAIN))),
        Case("empty input ends the run", Lines(O(BANNER) + O(PROMPT)), status=1, stderr=ENDED),
        Case("the input ending right after menu 4 prints no query line, only the end-of-input message",
             Lines(ended_at_query()), status=1, stderr=ENDED),
        # Names that begin no character, or hold a NUL byte: never stored empty
        # or broken, and the notice says what was kept.
        name_case("A and eleven stray bytes keeps A and what fits", "A" + stray, "A" + stray[:keep - 1],
                  too_long),
        name_case("A NUL B keeps A", "A\0B", "A", cut_at_nul),
        name_case("NUL abc keeps nothing, and says so", "\0abc", "", cut_at_nul),
        name_case("a full field, then NUL, is cut at the NUL", "a" * keep + "\0k", "a" * keep, cut_at_nul),
        Case("a 0x1A byte in a name is a byte like any other", Session(appended=(11, "Z\x1ad"))),
    ] + cut_rows_of_names(options) + typo_rows()


def typo_rows():
    """A value typed wrong inside an operation takes back what its line gave
    that entry: what each contestant holds afterwards, and the ranking."""
    nines = "9 9 9 9 9 9 9 9 9 10"
    tom_91 = dict(ranking=[(9, "Bob", " 7.00"), (8, "Ann", " 8.00"), (7, "Tom", " 9.00")],
                  found=[query_line(7, "Tom", 91, 10, 9, " 9.00")])
    scores_91 = (nines, ten(8), ten(7))
    lines = ("0 1 2 3 4 5 6 7 8 9", ten(10), ten(5))  # the standard session's, written for three contestants
    cases = [  # (what, the session meant, what is typed instead, refusals, notices)
        ("first on a line, the whole line typed again", Session(scores=scores_91, **tom_91),
         {2: "9.5 9 9 9 9 9 9 9 9 9\n" + "\n".join(scores_91)}, {2: (1, 0, 0)},
         [("9.5", scores_again(1, 1))]),
        ("in the middle of a line, the whole line typed again", standard(),
         {2: "0 1 2 3 x 5 6 7 8 9\n" + "\n".join(lines)}, {2: (1, 0, 0)}, [("x", scores_again(1, 1))]),
        ("last on a line, the whole line typed again", standard(),
         {2: "0 1 2 3 4 5 6 7 8 9O\n" + "\n".join(lines)}, {2: (1, 0, 0)}, [("9O", scores_again(1, 1))]),
        ("a score a line, only the bad line typed again", standard(),
         {2: "0\n1\n2\n3x\n3\n4\n5\n6\n7\n8\n9\n" + "\n".join(lines[1:])}, {2: (1, 0, 0)},
         [("3x", scores_again(1, 4))]),
        ("two on one line: the second is dropped with the line", standard(),
         {2: "\n".join(lines[:2]) + "\n5 5 x 5 y 5 5 5 5 5\n" + lines[2]}, {2: (0, 0, 1)},
         [("x", scores_again(3, 1))]),
        ("on a line of two contestants' scores, the whole line typed again", standard(),
         {2: lines[0] + " 10 10 10 - 10 10 10 10 10 10\n" + lines[0] + " " + lines[1] + "\n" + lines[2]},
         {2: (1, 0, 0)}, [("-", scores_again(1, 1, whole_line=True))]),
        ("on a line of all thirty scores, the whole line typed again", standard(),
         {2: " ".join(lines[:2]) + " 5 5 5 5 x 5 5 5 5 5\n" + " ".join(lines)}, {2: (1, 0, 0)},
         [("x", scores_again(1, 1, whole_line=True))]),
        ("shown with its control bytes as a terminal shows them", standard(),
         {2: "9 9\x1b[D8 9\n" + "\n".join(lines)}, {2: (1, 0, 0)}, [("9^[[D8", scores_again(1, 1))]),
        ("where lines end with a lone CR", standard(),
         {2: "0 1 2 3 4 5 6 7 8 9\r10 x\r" + "\r".join(lines[1:])}, {2: (0, 1, 0)},
         [("x", scores_again(2, 1))]),
        ("on the last line of operation 2, operation 3 on the next", standard(),
         {2: "\n".join(lines[:2]) + "\n5 5 5 5 5 5 5 5 5 5.\n5 5 5 5 5 5 5 5 5 5"}, {2: (0, 0, 1)},
         [("5.", scores_again(3, 1))]),
        ("a number too large for 32 bits", standard(),
         {2: "0 1 2 3 4 5 6 7 8 99999999999\n" + "\n".join(lines)}, {2: (1, 0, 0)},
         [("99999999999", scores_again(1, 1), True)]),
        ("a long typo is shown cut", standard(),
         {2: "x" * 40 + " 0\n" + "\n".join(lines)}, {2: (1, 0, 0)},
         [("x" * 24 + "…", scores_again(1, 1))]),
        ("a contestant's number in operation 1", standard(),
         {1: "l Tom\n7 Tom 8 Ann 9 Bob"}, {1: 1}, [("l", players_again(1))]),
        ("the third number in operation 1, the whole line typed again", standard(),
         {1: "7 Tom 8 Ann 9x Bob\n7 Tom 8 Ann 9 Bob"}, {1: 1}, [("9x", players_again(1, whole_line=True))]),
        ("in operation 1, on a line that began with a name", standard(),
         {1: "7\nTom 8 Ann O Bob\nTom 8 Ann 9 Bob"}, {1: 1}, [("O", players_again(1, name=True, whole_line=True))]),
        ("the number to query, and what follows it on its line", standard(),
         {4: "x 7\n7"}, {4: 1}, [("x", QUERY_AGAIN)]),
        ("the appended number", standard(), {5: "l Zed\n11 Zed"}, {5: 1}, [("l", APPENDED_AGAIN)]),
    ]
    rows = []
    for what, meant, typed, retries, notices in cases:
        stderr = "".join(not_a_number(*notice) for notice in notices)
        rows.append(for_default_size(
            Case(f"a typo {what}", dataclasses.replace(meant, typed=typed, retries=retries), stderr=stderr)))
    # Off a terminal a short line is no news: the rest may follow on later lines.
    rows.append(for_default_size(
        Case("score lines that end short, fed a line at a time through a pipe, write nothing extra",
             Session(scores=("0 1 2 3 4 5 6 7 8\n9", "10 10 10 10 10\n10 10 10 10 10", "5\n" + ten(5)[2:])),
             stdin="nonblocking")))
    # A typo, then the end of input: nothing after it is taken.
    steps = Session(typed={2: "0 1 2 x 4"}, retries={2: (1, 0, 0)}).steps
    ended = Case("a typo followed by the end of input", Lines(steps[:steps.index(("out", RETRY)) + 1]),
                 status=1, stderr=not_a_number("x", scores_again(1, 1)) + ENDED)
    rows.append(ended if model.SIZES.judges >= 4 else
                Missing(ended.name, f"the typo stands fourth, past the {model.SIZES.judges} scores of a contestant"))
    return rows


def name_case(label, name, kept, notice):
    return Case(f"a name typed as {label}", Session(appended=(5, name), appended_as=kept, notice=notice(kept)),
                stderr=notice(kept))


# A name whose field fills up at a lead byte: the byte after it, and
# whether the two are one character, dropped whole at the cut, or not, the
# lead kept as a character of its own. Each range's edges, inside and out.
UTF8_CUTS = [  # (lead, the byte after it, one character)
    (0xC2, 0x80, True), (0xDF, 0xBF, True), (0xC1, 0xBF, False),
    (0xE0, 0xA0, True), (0xE0, 0x9F, False),
    (0xE1, 0x80, True), (0xE1, 0xBF, True), (0xEC, 0x80, True), (0xEC, 0xBF, True),
    (0xED, 0x9F, True), (0xED, 0xA0, False),
    (0xEE, 0x80, True), (0xEE, 0xBF, True), (0xEF, 0x80, True), (0xEF, 0xBF, True),
    (0xF0, 0x90, True), (0xF0, 0x8F, False), (0xF1, 0x7F, False), (0xF1, 0x80, True), (0xF3, 0xBF, True),
    (0xF3, 0xC0, False), (0xF4, 0x8F, True), (0xF4, 0x90, False), (0xF5, 0x80, False),
]
GBK_CUTS = [
    (0x81, 0x3F, False), (0x81, 0x40, True), (0x81, 0x7E, True), (0x81, 0x7F, False), (0x81, 0x80, True),
    (0x81, 0xFE, True), (0x81, 0xFF, False), (0xFE, 0x40, True), (0x80, 0x40, False), (0xFF, 0x40, False),
]


def raw(*codes):
    """Bytes as the model's text: a byte past ASCII as the lone surrogate
    that encodes to it in either build."""
    return "".join(chr(c) if c < 0x80 else chr(0xDC00 + c) for c in codes)


def cut_rows_of_names(options):
    """Names cut where a character may be parted: what date.txt and the
    notice keep."""
    room = options.keep - 1  # letters before the lead
    rows = []
    for lead, after, one in (GBK_CUTS if options.encoding == "GBK" else UTF8_CUTS):
        kept = "a" * room + ("" if one else raw(lead))
        what = "one character, dropped whole" if one else f"no character: {lead:02X} kept alone"
        rows.append(name_case(f"{room} letters then {lead:02X} {after:02X} at the cut ({what})",
                              "a" * room + raw(lead, after), kept, too_long))
    if options.encoding != "GBK":
        rows.append(name_case("8 letters, é, then 80 at the cut (é kept)", "a" * 8 + "é" + raw(0x80),
                              "a" * 8 + "é", too_long))
    return rows


def ended_at_query():
    """The session up to menu 4, where the input ends. Contestants numbered
    0 and 4 would be found by a number nobody typed: one left unset, or the
    menu's own."""
    players = standard().players
    session = Session(players=((0, "Tom"), (4, "Ann"))[:len(players)] + players[2:])
    steps = session.steps
    return steps[:steps.index(("out", QUERY)) + 1]


def refused_everywhere():
    """A token that is no number, refused wherever a number is wanted."""
    return (O(BANNER) + O(PROMPT) + I("one") + O(RETRY) + I("1") + O(enter())
            + I("x") + O(RETRY) + I("7 Tom 8 Ann 9 Bob")
            + menu(2) + O(score_prompt(1)) + I("0 1 2 3 4 1.5") + O(RETRY) + I("0 1 2 3 4 5 6 7 8 9")
            + O("0\t1\t2\t3\t4\t5\t6\t7\t8\t9\t\n")
            + O(score_prompt(2)) + I(ten(10)) + O("10\t" * 10 + "\n")
            + O(score_prompt(3)) + I(ten(5)) + O("5\t" * 10 + "\n")
            + O(PROMPT) + I("+") + O(RETRY) + I("3") + O("Tom\t 4.50\nBob\t 5.00\nAnn\t10.00\n")
            + menu(4) + O(QUERY) + I("--7") + O(RETRY) + I("2147483648") + O(RETRY) + I("7")
            + O(query_line(7, "Tom", 45, 9, 0, " 4.50"))
            + menu(5) + O(APPEND) + I("1e3") + O(RETRY) + I("11 Zed")
            + menu(6) + O(FILE_START + FILE_DONE) + O(PROMPT) + I("7x") + O(RETRY) + I("7"))


@dataclasses.dataclass
class Transcript:
    """The standard session against its transcript, kept as raw GBK bytes."""
    name: str = "transcript kept as raw GBK bytes"

    def run(self, runner):
        folder = os.path.join(HERE, "transcripts")
        stdin = open(os.path.join(folder, "session.in"), "rb").read()
        gbk = open(os.path.join(folder, "session.gbk"), "rb").read()
        expected = gbk if runner.options.encoding == "GBK" else gbk.decode("gbk").encode("utf-8")
        if runner.options.crlf:
            expected = expected.replace(b"\n", b"\r\n")
        with tempfile.TemporaryDirectory() as d:
            result = runner.run(stdin, d)
        problems = runner.text.compare("stdout", result.out, expected)
        if result.status != 0:
            problems.append(f"status {result.status}, want 0")
        runner.check(self.name, not problems, "\n".join(problems))


@dataclasses.dataclass
class Conversation:
    """A client that answers each prompt only once it is shown, every answer
    followed by a space and never a line end: each prompt comes all the
    same, the scores' among them, before the program waits."""
    name: str = "a client that answers each prompt with a space, and no line end, is asked each time"

    def run(self, runner):
        text = runner.text
        expected, got, problem = b"", b"", None
        with tempfile.TemporaryDirectory() as d:
            proc = start(runner.wrapper + [runner.program], cwd=d, stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            try:
                for kind, step in standard().steps:
                    if kind == "out":
                        expected += text.written(step)
                        continue
                    deadline = time.monotonic() + runner.options.timeout
                    while not got.startswith(expected) and problem is None:
                        ready = select.select([proc.stdout], [], [], max(0, deadline - time.monotonic()))[0]
                        chunk = os.read(proc.stdout.fileno(), 65536) if ready else b""
                        if not chunk:
                            problem = f"waited for {text.lines(expected[len(got):])[:2]} before typing {step.strip()!r}"
                        got += chunk
                    if problem:
                        break
                    proc.stdin.write(text.typed(step.rstrip() + " "))
                    proc.stdin.flush()
            finally:
                proc.stdin.close()
                got += proc.stdout.read() if problem is None else b""
                finish(proc, runner.options.timeout)
        problems = [problem] if problem else text.compare("stdout", got, text.written(shown(standard().steps)))
        runner.check(self.name, not problems, "\n".join(problems))


def transcript_rows(options):
    return [for_default_size(Transcript()), Conversation()]


def random_rows(options):
    """Random well-formed sessions, each checked against the model."""
    rng = random.Random(options.seed)
    rows = []
    for n in range(options.random):
        steps, file, notices = random_session(rng, options.encoding)
        rows.append(Case(f"random session {n} (seed {options.seed})", Lines(steps, file), stderr=notices))
    return rows


@dataclasses.dataclass
class CutOff:
    """The standard session cut off after one of its tokens: the run ends
    with status 1, having written exactly the dialogue up to that point."""
    token: int  # the last token typed, from 0

    @property
    def name(self):
        return f"cut after token {self.token + 1}"

    def run(self, runner):
        steps = standard().steps
        answers = [i for i, (kind, _) in enumerate(steps) if kind == "in"]
        stdin = typed(steps[:answers[self.token] + 1])
        if self.token % 2:
            stdin = stdin.rstrip()  # the input may end right behind a token
        with tempfile.TemporaryDirectory() as d:
            try:  # a run that waits on would hang: a short time, but where a wrapper starts slowly
                result = runner.run(runner.text.typed(stdin), d, timeout=None if runner.wrapper else 1.0)
            except TimeoutError as e:
                return runner.check(self.name, False, str(e))
        text = runner.text
        problems = text.compare("stdout", result.out, text.written(shown(steps[:answers[self.token + 1]])))
        problems += text.compare("stderr", result.err, text.written(ENDED))
        if result.status != 1:
            problems.append(f"status {result.status}, want 1")
        runner.check(self.name, not problems, "\n".join(problems))


def cut_rows(options):
    if not options.cut:
        return []
    tokens = sum(1 for kind, _ in standard().steps if kind == "in")
    return [CutOff(n) for n in range(tokens - 1)]
