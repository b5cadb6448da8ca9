"""The dialogue's texts and a model of the dialogue, written out here
independently of the program.

A session is a list of steps: ("out", text) the program writes on standard
output, ("err", text) on standard error, and ("in", token) one token typed
with the white space behind it.
"""
import dataclasses
import re


@dataclasses.dataclass(frozen=True)
class Sizes:
    """The contest's size the program was built for: how many sing, and how
    many judges score each of them (CONTEST_CONTESTANTS, CONTEST_JUDGES)."""
    contestants: int = 3
    judges: int = 10

    @property
    def default(self):
        return self == Sizes()


SIZES = Sizes()


def use_sizes(contestants, judges):
    """The size of the build under test, told once, before any row is made:
    the model's sessions are made for it."""
    global SIZES
    SIZES = Sizes(contestants, judges)


NUMERALS = "一二三四五六七八九十"  # a count as the prompts write it, one to ten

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
QUERY = "你想查询的选手的数据（请输入选手编号 eg：1）："
APPEND = "请输入要追加的选手数据 (编号 姓名 eg：1 XXX):"
FILE_START = "将数据写入文件：\n\n"
FILE_DONE = "写入成功！\n\n"
ENDED = "错误：输入在全部操作完成之前已结束，程序退出。\n"


def enter():
    """Operation 1's request for the contestants' numbers and names."""
    return f"输入{NUMERALS[SIZES.contestants - 1]}位选手的数据 (编号 姓名 eg:1 XXX)；\n"


def score_prompt(position):
    return f"{position}位选手的成绩 (请输入{NUMERALS[SIZES.judges - 1]}个[0,10]数, eg：1 2 ...)："


def query_line(num, name, total, high, low, avg):
    return f"{num} 号选手{name} 总分:{total},最高分{high},最低分{low},平均分{avg}\n"


# Shown by its code: the C1 controls, the line and paragraph separators, and
# Unicode 15's Default_Ignorable_Code_Point and general category Cf.
HIDDEN = {c for first, last in [
    (0x80, 0x9F), (0xAD, 0xAD), (0x34F, 0x34F), (0x600, 0x605), (0x61C, 0x61C), (0x6DD, 0x6DD), (0x70F, 0x70F),
    (0x890, 0x891), (0x8E2, 0x8E2), (0x115F, 0x1160), (0x17B4, 0x17B5), (0x180B, 0x180F), (0x200B, 0x200F),
    (0x2028, 0x202E), (0x2060, 0x206F), (0x3164, 0x3164), (0xFE00, 0xFE0F), (0xFEFF, 0xFEFF), (0xFFA0, 0xFFA0),
    (0xFFF0, 0xFFFB), (0x110BD, 0x110BD), (0x110CD, 0x110CD), (0x13430, 0x1343F), (0x1BCA0, 0x1BCA3),
    (0x1D173, 0x1D17A), (0xE0000, 0xE0FFF)] for c in range(first, last + 1)}


def shown_safely(text):
    """Typed text as a notice shows it again: a control character as a
    terminal echoes it, a C1 control or an invisible or bidirectional format
    character by its code, and a byte that is no character (a lone
    surrogate here) by its value."""
    def one(ch):
        o = ord(ch)
        if 0xDC80 <= o <= 0xDCFF:
            return f"<{o - 0xDC00:02X}>"
        if o < 0x20 or o == 0x7F:
            return "^" + chr(o ^ 0x40)
        return f"<U+{o:04X}>" if o in HIDDEN else ch
    return "".join(one(ch) for ch in text)


def nobody(number):
    """A query that finds no contestant, told on standard error."""
    return f"提示：没有编号为{number}的选手。\n"


def too_long(kept):
    return f"提示：姓名过长，已截短为“{shown_safely(kept)}”。\n"


def cut_at_nul(kept):
    return f"提示：姓名中有空字符（NUL），只保存了它前面的“{shown_safely(kept)}”。\n"


TYPED_AHEAD_DROPPED = "本行之后已输入的内容也已丢弃；"
MENU_TYPED_AHEAD_DROPPED = "提示：本行及之后已输入的内容已丢弃；请从菜单的序号起重新输入。\n"
MENU_LINE_DROPPED = "提示：本行其余的内容已丢弃；请从菜单的序号起重新输入。\n"
LINE_CUT = "提示：本行超出了终端一行能容纳的长度，被终端截断，整行不予采用；请分成较短的几行输入；"


def not_a_number(token, again, too_large=False, dropped=False):
    """A refused value, what was typed ahead of it and dropped on a
    terminal, and from where its entry is to be typed again."""
    why = "超出整数的范围（-2147483648～2147483647）" if too_large else "不是整数"
    return f"提示：“{token}”{why}；{TYPED_AHEAD_DROPPED if dropped else ''}{again}\n"


def scores_again(position, first, whole_line=False):
    """From where operation 2 is typed again: where the line taken back gave
    more than one contestant's scores, the whole line."""
    if whole_line:
        return f"本行已作废，请从第{position}位选手的第{first}个成绩起重新输入本行。"
    return f"第{position}位选手的成绩请从第{first}个起重新输入。"


def players_again(position, name=False, whole_line=False):
    what = "姓名" if name else "编号"
    if whole_line:
        return f"本行已作废，请从第{position}位选手的{what}起重新输入本行。"
    return f"请从第{position}位选手的{what}起重新输入。"


QUERY_AGAIN = "请重新输入要查询的选手编号。"
APPENDED_AGAIN = "请从追加选手的编号起重新输入。"


def owed_scores(n):
    """A score line ended short on a terminal."""
    return f"提示：还需输入{n}个成绩。\n"


def failure(action, name, why):
    """A failure message, whole, as the operator reads it."""
    return f"错误：{action}“{name}”：{why}。\n"


def cannot_open(why):
    return failure("无法打开文件", "date.txt", why)


def cannot_write(why):
    return failure("无法写入文件", "date.txt", why)


def cannot_create(why):
    """The folder that holds date.txt took no new file."""
    return f"错误：无法在“date.txt”所在的文件夹中新建文件：{why}。\n"


def written_over(name="date.txt"):
    """A new file could not keep what the earlier one had: the earlier one was written over."""
    return f"提示：“{name}”换成新文件会失去原有的所有者、属组或访问权限，已直接写在原文件上。\n"


def written_over_folder(name="date.txt"):
    """The folder took no new file in the earlier one's place: the earlier one was written over."""
    return f"提示：无法在“{name}”所在的文件夹中新建文件来取代它，已直接写在原文件上。\n"


def unsaved(lines):
    """The lines date.txt would have held, shown where it could not be written."""
    return "以下是本应写入“date.txt”的内容，请另行保存：\n" + lines


def split_links(name="date.txt"):
    """name had other names (hard links), which keep the earlier content."""
    return f"提示：“{name}”另有别的名字（硬链接），它们仍是原来的内容。\n"


def unconfirmed(why):
    """date.txt holds the new content, but the disk has not confirmed it."""
    return f"错误：“date.txt”已写入新的内容，但磁盘未能确认保存（{why}）。\n"


def not_kept(what, why, name="date.txt"):
    return f"提示：“{name}”原有的{what}未能保留（{why}），文件照常写入。\n"


def O(text):
    return [("out", text)]


def I(line, end="\n"):
    return [("in", t) for t in re.findall(r"\S+\s*", line + end)]


def typed(steps):
    """What the operator types in these steps."""
    return "".join(text for kind, text in steps if kind == "in")


def shown(steps):
    """What the program writes on standard output in these steps."""
    return "".join(text for kind, text in steps if kind == "out")


def logged(steps):
    """Standard output and standard error in one log, in the order written."""
    return "".join(text for kind, text in steps if kind in ("out", "err"))


def menu(number, wrong=()):
    """The menu's prompt, the wrong numbers typed and refused, then number."""
    steps = O(PROMPT)
    for w in wrong:
        steps += I(str(w)) + O(RETRY)
    return steps + I(str(number))


NAMES = ("Tom", "Ann", "Bob", "Eve", "Dan", "Kim", "Lee", "Max", "Sue", "Ivy")


def standard_scores(position):
    """The standard session's scores of contestant position, from 1: 0 1 2
    and on, all tens, all fives, then each of the others all its position."""
    judges = SIZES.judges
    values = [range(judges), [10] * judges, [5] * judges]
    return " ".join(str(v) for v in (values[position - 1] if position <= 3 else [position] * judges))


def average(scores):
    """The trimmed average of scores: one highest and one lowest left out."""
    return (sum(scores) - max(scores) - min(scores)) / (len(scores) - 2)


def ranked(stats):
    """Each contestant's [number, name, total, highest, lowest, average] in
    the order of the ranking: the selection sort on the average, lowest first."""
    stats = [list(st) for st in stats]
    for i in range(len(stats) - 1):
        k = i
        for j in range(i + 1, len(stats)):
            if stats[k][5] > stats[j][5]:
                k = j
        stats[i], stats[k] = stats[k], stats[i]
    return stats


@dataclasses.dataclass(frozen=True)
class Session:
    """A whole run from the banner to operation 7: what is typed, and what
    the program answers. The defaults are the standard session, of the
    build's size; the ranking and what the query finds follow from the
    scores, where a row does not name them."""
    players: tuple = None    # (number, name) of each contestant; standard: 7 Tom, 8 Ann, 9 Bob and on
    scores: tuple = None     # a line of scores for each contestant
    ranking: tuple = None    # (number, name as kept, average as written) in ranking order
    query: str = "7"
    found: tuple = None      # the query's lines
    appended: tuple = (11, "Zed")
    appended_as: str = None  # the name kept, where it is shortened
    notice: str = None       # what standard error says as the name is appended
    wrong: dict = None       # menu number: the wrong numbers typed before it
    written: bool = True     # 写入成功 said
    shown_file: bool = False  # date.txt leads to standard output: its lines are in the dialogue
    typed: dict = None       # operation 1, 2, 4 or 5: what is typed there in place of its values
    retries: dict = None     # operation: how many tokens it refuses (operation 2: for each contestant)

    def __post_init__(self):
        def default(field, value):
            if getattr(self, field) is None:
                object.__setattr__(self, field, value)
        n = SIZES.contestants
        default("players", tuple((7 + i, NAMES[i]) for i in range(n)))
        default("scores", tuple(standard_scores(position) for position in range(1, n + 1)))
        stats = ranked([num, name, sum(sc), max(sc), min(sc), average(sc)]
                       for (num, name), sc in zip(self.players, ([int(v) for v in line.split()] for line in self.scores)))
        default("ranking", tuple((st[0], st[1], "%5.2f" % st[5]) for st in stats))
        default("found", tuple(query_line(st[0], st[1], st[2], st[3], st[4], "%5.2f" % st[5])
                               for st in stats if str(st[0]) == self.query))

    @property
    def file(self):
        """What date.txt holds after the session."""
        lines = "".join(f"{num} {name}\n" for num, name, _ in self.ranking)
        num, name = self.appended
        return lines + f"{num} {name if self.appended_as is None else self.appended_as}\n"

    @property
    def steps(self):
        wrong, typed, retries = self.wrong or {}, self.typed or {}, self.retries or {}

        def entry(op, values):  # what is typed for an operation's values, then its refusals
            return (I(typed[op]) if op in typed else values) + O(RETRY * retries.get(op, 0))

        steps = O(BANNER) + menu(1, wrong.get(1, ())) + O(enter())
        steps += entry(1, [step for num, name in self.players for step in I(f"{num} {name}")])
        steps += menu(2, wrong.get(2, ())) + (I(typed[2]) if 2 in typed else [])
        for position, line in enumerate(self.scores, 1):
            echo = "".join(f"{int(v)}\t" for v in line.split()) + "\n"
            steps += O(score_prompt(position)) + ([] if 2 in typed else I(line))
            refusals = retries.get(2, ())  # for each contestant, from the first; none past the last named
            steps += O(RETRY * (refusals[position - 1] if position <= len(refusals) else 0)) + O(echo)
        steps += menu(3, wrong.get(3, ()))
        steps += O("".join(f"{name}\t{avg}\n" for _, name, avg in self.ranking))
        steps += menu(4, wrong.get(4, ())) + O(QUERY) + entry(4, I(self.query)) + O("".join(self.found))
        steps += menu(5, wrong.get(5, ())) + O(APPEND) + entry(5, I("%s %s" % self.appended))
        if self.notice:
            steps += [("err", self.notice)]
        steps += menu(6, wrong.get(6, ())) + O(FILE_START)
        if self.shown_file:
            steps += O(self.file)
        steps += O(FILE_DONE if self.written else "")
        return steps + menu(7, wrong.get(7, ()))


def standard():
    """The standard session, of the build's size."""
    return Session()



def exchanges(steps):
    """The dialogue a line at a time, as an operator at a terminal meets it:
    for each line typed, what the program writes before it on either stream
    (since the line before) and the line without its end; last, what it
    writes after the last line, and None."""
    turns, written, line = [], "", ""
    for kind, text in steps:
        if kind == "in":
            line += text
            if text.endswith("\n"):
                turns.append((written, line[:-1]))
                written, line = "", ""
        else:
            written += text
    return turns + [(written, None)]


def encode(text, encoding, crlf):
    """text as the build writes it: GBK or UTF-8, and CR LF with crlf. Lone
    surrogates stand for bytes that are no text in either encoding."""
    if crlf:
        text = text.replace("\n", "\r\n")
    return text.encode("gbk" if encoding == "GBK" else "utf-8", "surrogateescape")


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
    """A random well-formed session, with typos in it that the operator types
    again: its steps, what date.txt gets and what standard error says."""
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

    contestants, judges = SIZES.contestants, SIZES.judges
    players = [[number(), name(), [score() for _ in range(judges)]] for _ in range(contestants)]
    if rng.random() < 0.3:
        players[-1][0] = players[0][0]
    stats = ranked([num, kept_name(nm, encoding), sum(sc), max(sc), min(sc), average(sc)] for num, nm, sc in players)
    query = rng.choice([players[0][0], players[1 % contestants][0], number()])
    extra = (number(), name())

    # Steps as (kind, text, tag): a value typed is tagged (its entry, its
    # place there, whether it is a number), so that typos can be put in.
    def menu_steps(n):
        steps = [("out", PROMPT, None)]
        for w in wrong(n):
            steps += [("in", f"{w}{gap()}", None), ("out", RETRY, None)]
        return steps + [("in", f"{n}{gap()}", None)]

    def values(entry, *typed):  # (text, a number) each
        return [("in", f"{text}{gap()}", (entry, i, is_number)) for i, (text, is_number) in enumerate(typed)]

    def named(name):
        kept = kept_name(name, encoding)
        return [] if kept == name else [("err", too_long(kept), None)]

    def out(text):
        return [("out", text, None)]

    steps = out(BANNER) + menu_steps(1) + out(enter())
    for i, (num, nm, _) in enumerate(players):
        steps += [("in", f"{num}{gap()}", ("players", 2 * i, True)),
                  ("in", f"{nm}{gap()}", ("players", 2 * i + 1, False))] + named(nm)
    steps += menu_steps(2)
    for position, (_, _, sc) in enumerate(players, 1):
        steps += out(score_prompt(position))
        steps += [("in", f"{v}{gap()}", ("scores", judges * (position - 1) + i, True)) for i, v in enumerate(sc)]
        steps += out("".join(f"{v}\t" for v in sc) + "\n")
    steps += menu_steps(3) + out("".join("%s\t%5.2f\n" % (st[1], st[5]) for st in stats))
    steps += menu_steps(4) + out(QUERY) + values("query", (query, True))
    if all(st[0] != query for st in stats):
        steps += [("err", nobody(query), None)]
    steps += out("".join(query_line(st[0], st[1], st[2], st[3], st[4], "%5.2f" % st[5])
                         for st in stats if st[0] == query))
    steps += menu_steps(5) + out(APPEND) + values("appended", (extra[0], True), (extra[1], False))
    steps += named(extra[1])
    steps += menu_steps(6) + out(FILE_START + FILE_DONE) + menu_steps(7)
    for _ in range(rng.choice([0, 0, 1, 1, 2, 4])):
        steps = with_typo(steps, rng)
    file = "".join(f"{st[0]} {st[1]}\n" for st in stats) + f"{extra[0]} {kept_name(extra[1], encoding)}\n"
    notices = "".join(text for kind, text, _ in steps if kind == "err")
    return [(kind, text) for kind, text, _ in steps if kind != "err"], file, notices


TYPOS = [("x", False), ("9.5", False), ("1O", False), ("--1", False), ("+", False), ("2147483648", True)]


def with_typo(steps, rng):
    """steps with a typo typed before one of the numbers, the rest of its line
    dropped and typed again from the first value that line gave its entry.
    All the scores are one entry: what the program writes for the values
    the typo takes back (an echo, the next prompt) it writes only once they
    are typed again."""
    numbers = [k for k, (kind, _, tag) in enumerate(steps) if tag and tag[2]]
    k = rng.choice(numbers)
    entry = steps[k][2][0]
    start = k  # the first value of this entry on the typo's line
    while True:
        before = [j for j in range(start) if steps[j][0] == "in"]
        j = before[-1] if before else None
        if j is None or "\n" in steps[j][1] or not steps[j][2] or steps[j][2][0] != entry:
            break
        start = j
    rest, end = "", k  # the rest of the line, up to and with its line end
    for end in range(k, len(steps)):
        if steps[end][0] == "in":
            rest += steps[end][1]
            if "\n" in steps[end][1]:
                break
    rest = rest[:rest.index("\n") + 1] if "\n" in rest else rest + "\n"
    token, too_large = rng.choice(TYPOS)
    first, refused_at = steps[start][2][1], steps[k][2][1]
    if entry == "players":
        again = players_again(first // 2 + 1, name=first % 2 == 1, whole_line=first // 2 != refused_at // 2)
    elif entry == "query":
        again = QUERY_AGAIN
    elif entry == "appended":
        again = APPENDED_AGAIN
    else:
        judges = SIZES.judges
        again = scores_again(first // judges + 1, first % judges + 1, whole_line=first // judges != refused_at // judges)
    typo = [("in", f"{token} {rest}", None), ("out", RETRY, None),
            ("err", not_a_number(token, again, too_large), None)]
    taken_back = [step for step in steps[start:k] if step[0] != "out"]
    return steps[:start] + taken_back + typo + steps[start:]
