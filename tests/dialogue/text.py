"""The build's text: GBK or UTF-8, CR LF where Windows writes it; and what
differs between two outputs, decoded, as a few lines of unified diff."""
import difflib
import re

from dialogue.model import encode


class Text:
    """A build's text, as its program writes it and as it is typed."""
    def __init__(self, encoding, crlf):
        self.encoding, self.crlf = encoding, crlf
        self.codec = "gbk" if encoding == "GBK" else "utf-8"

    def written(self, text):
        """text as the program writes it, on a stream or in date.txt."""
        return encode(text, self.encoding, self.crlf)

    def typed(self, text):
        """text as the operator types it."""
        return encode(text, self.encoding, False)

    def lines(self, data):
        """data decoded, split at the build's line ends; a byte that does not
        decode, and any other control character but a tab, is shown escaped."""
        text = data.decode(self.codec, "backslashreplace")
        return [line.translate(VISIBLE) for line in text.split("\r\n" if self.crlf else "\n")]

    def compare(self, what, got, want):
        """No problem where got is want; else one: a few lines of unified
        diff around the first difference, wanted lines marked - and got +."""
        if got == want:
            return []
        if got is None:
            return [f"{what} is missing"]
        old, new = self.lines(want), self.lines(got)
        first = next((i for i, (a, b) in enumerate(zip(old, new)) if a != b), min(len(old), len(new)))
        start = max(0, first - 3)
        old, new = clipped(old[start:first + 6], new[start:first + 6], first - start)
        hunk = list(difflib.unified_diff(old, new, "wanted", "got", n=3, lineterm=""))[:16]
        hunk = [re.sub(r"^@@ -(\d+)(,\d+)? \+(\d+)", lambda m: f"@@ -{int(m[1]) + start}{m[2] or ''}"
                       f" +{int(m[3]) + start}", line) for line in hunk]
        if not hunk:  # the lines read the same; the bytes do not
            hunk = [f"wanted {want[-120:]!r}", f"got    {got[-120:]!r}"]
        return [f"{what} differs from line {first + 1}:\n" + "\n".join(hunk)]


VISIBLE = {c: f"\\x{c:02x}" for c in [*range(0, 9), *range(10, 32), 0x7f]}
VISIBLE.update({ord("\r"): "\\r", ord("\n"): "\\n"})


def clipped(old, new, at, width=60):
    """Long lines cut to what shows the difference: the first differing pair
    around its first differing character, the rest at its start."""
    def cut(line, start):
        return ("…" if start else "") + line[start:start + 2 * width] + \
            ("…" if len(line) > start + 2 * width else "")
    column = 0
    if at < len(old) and at < len(new):
        a, b = old[at], new[at]
        column = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    start = max(0, column - width)
    return ([cut(line, start if i == at else 0) for i, line in enumerate(old)],
            [cut(line, start if i == at else 0) for i, line in enumerate(new)])
