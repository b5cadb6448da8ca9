"""Refused tokens and cut names as the notices show them again, byte for
byte, in each build: nothing in them moves the cursor, turns the text, or
joins the notice's next character; and a GBK build's notice decodes
strictly as GBK to the text meant."""
import dataclasses

from dialogue.harness import Case
from dialogue.model import QUERY_AGAIN, standard, cut_at_nul, not_a_number, too_long

# (what, the token typed as bytes, shown in the UTF-8 build, shown in the GBK
# build); None where the build has no such case.
TOKENS = [
    ("a NUL after a digit", b"5\x00", "5^@", "5^@"),
    ("a NUL first, then ESC", b"\x00\x1b[2J", "^@^[[2J", "^@^[[2J"),
    ("ESC and DEL", b"\x1b[31m\x7f", "^[[31m^?", "^[[31m^?"),
    ("a C1 control (CSI)", b"\xc2\x9b31m", "<U+009B>31m", None),
    ("U+202E, which turns the text", "9\u202e1".encode(), "9<U+202E>1", None),
    ("U+200B, which is not seen", "9\u200b".encode(), "9<U+200B>", None),
    ("U+FEFF and U+2066", "\ufeff1\u2066".encode(), "<U+FEFF>1<U+2066>", None),
    # Each further class of Unicode's invisible and format characters.
    ("U+00AD, the soft hyphen", "9\u00ad".encode(), "9<U+00AD>", None),
    ("U+034F, the combining grapheme joiner", "9\u034f".encode(), "9<U+034F>", None),
    ("U+115F and U+1160, the Hangul fillers", "\u115f9\u1160".encode(), "<U+115F>9<U+1160>", None),
    ("U+180E, the Mongolian vowel separator", "9\u180e".encode(), "9<U+180E>", None),
    ("U+2028 and U+2029, which break the line", "9\u20281\u2029".encode(), "9<U+2028>1<U+2029>", None),
    ("U+2060, the word joiner, after a digit", "9\u2060".encode(), "9<U+2060>", None),
    ("U+2064 and U+206A to U+206F", "\u2064\u206a\u206f".encode(), "<U+2064><U+206A><U+206F>", None),
    ("U+3164, the Hangul filler", "9\u3164".encode(), "9<U+3164>", None),
    ("U+FE00 and U+FE0F, the variation selectors", "9\ufe00\ufe0f".encode(), "9<U+FE00><U+FE0F>", None),
    ("U+FFF9 to U+FFFB, the interlinear annotations", "\ufff9\ufffa\ufffb".encode(),
     "<U+FFF9><U+FFFA><U+FFFB>", None),
    ("U+E0001 and U+E007F, the tag characters", "9\U000e0001\U000e007f".encode(), "9<U+E0001><U+E007F>", None),
    # Characters led by E0 and F0 are characters, not bytes.
    ("a Devanagari letter and an emoji", "9\u0905\U0001f600".encode(), "9\u0905\U0001f600", None),
    ("a lone GBK lead byte before the closing quote", b"9\x81", "9<81>", "9<81>"),
    ("a lead byte and no trail after it", b"9\x81\x30", "9<81>0", "9<81>0"),
    ("0x80 and 0xFF", b"\x80\xff", "<80><FF>", "<80><FF>"),
    ("a UTF-8 sequence cut short", b"9\xe4\xb8", "9<E4><B8>", "9\u6d93"),
    ("a UTF-8 sequence broken by a letter", b"\xe4\xb8x", "<E4><B8>x", "\u6d93x"),
    ("a control byte at the 24th byte", b"x" * 23 + b"\x1b" + b"yy", "x" * 23 + "^[…", "x" * 23 + "^[…"),
    ("24 control bytes", b"\x01" * 26, "^A" * 24 + "…", "^A" * 24 + "…"),
]


def names(keep):
    """(what, the name typed, what date.txt keeps, what the notice shows,
    and the notice: the name too long, unless told), for a field of keep
    bytes."""
    room = "a" * (keep - 1)
    return [
        ("a lone lead byte at the cut", room.encode() + b"\x81" + b"0", room.encode() + b"\x81", room + "<81>"),
        ("ESC in a name cut short", b"\x1b[2J" + b"b" * keep, (b"\x1b[2J" + b"b" * keep)[:keep],
         "^[[2J" + "b" * (keep - 4)),
        ("a NUL after ESC and a lone lead byte", b"\x1b[2J\x81\x00b", b"\x1b[2J\x81", "^[[2J<81>", cut_at_nul),
    ]


UTF8_NAMES = [
    ("U+202E in a name cut short", "ab\u202ecdefghij".encode(), "ab\u202ecdefg".encode(), "ab<U+202E>cdefg"),
    ("a C1 control in a name cut short", b"ab\xc2\x85cdefghi", b"ab\xc2\x85cdefgh", "ab<U+0085>cdefgh"),
    ("U+200B in a name cut short", "ab\u200bcdefghij".encode(), "ab\u200bcdefg".encode(), "ab<U+200B>cdefg"),
    ("a UTF-8 sequence broken at the cut", b"abcdefgh\xe4\xb8x", b"abcdefgh\xe4\xb8", "abcdefgh<E4><B8>"),
]


def strictly(codec, want):
    """A check that standard error decodes strictly in the build's encoding
    to the notice meant."""
    def check(run):
        try:
            told = run.stderr.decode(codec)
        except UnicodeDecodeError as e:
            return [f"standard error is no strict {codec}: {e}"]
        return [] if told == want else [f"standard error decodes to {told!r}, want {want!r}"]
    return check


def as_typed(data):
    """Bytes as the model's text: each byte past ASCII as the lone
    surrogate that encodes to it in either build."""
    return data.decode("latin-1").translate({c: 0xDC00 + c for c in range(0x80, 0x100)})


def rows(options):
    gbk = options.encoding == "GBK"
    codec = "gbk" if gbk else "utf-8"
    nl = "\r\n" if options.crlf else "\n"
    rows = []
    for what, token, utf8, in_gbk in TOKENS:
        shown = in_gbk if gbk else utf8
        if shown is None:
            continue
        notice = not_a_number(shown, QUERY_AGAIN)
        session = dataclasses.replace(standard(), typed={4: as_typed(token) + "\n7"}, retries={4: 1})
        rows.append(Case(f"a refused token shown safely: {what}", session, stderr=notice,
                         check=strictly(codec, notice.replace("\n", nl))))
    for what, name, kept, shown, *told in names(options.keep) + ([] if gbk else UTF8_NAMES):
        notice = (told[0] if told else too_long)(shown)
        session = dataclasses.replace(standard(), appended=(11, as_typed(name)), appended_as=as_typed(kept),
                                      notice=notice)
        rows.append(Case(f"a cut name shown safely: {what}", session, stderr=notice,
                         check=strictly(codec, notice.replace("\n", nl))))
    return rows
