#include "console/tokens.h"

#if CONTEST_CONSOLE_GBK
#include "text/gbk.h"
#else
#include "text/utf8.h"
#endif

// Reads the next piece of input into the buffer, after the screen has
// shown the dialogue due before a read. Returns false at the end of input
// or where the read failed. This is the one call that may wait for the
// operator.
static bool refill(Tokens& in)
{
    if (in.drained)
        return false;
    if (in.screen)
        in.screen->show_before_read(!in.typed_ahead);
    ReadNote note;
    std::size_t n = in.read(in.source, in.buf, sizeof in.buf, note);
    if (in.screen)
        in.screen->note_read(in.buf, n, note);
    in.typed_ahead = note.typed_ahead;
    in.cut = note.cut;
    in.pos = 0;
    in.len = n;
    if (n > 0)
        return true;
    in.drained = true;
    in.read_error = note.failure;
    return false;
}

// Next byte of input, or -1 at its end.
static int next_byte(Tokens& in)
{
    if (in.pos == in.len && !refill(in))
        return -1;
    int c = static_cast<unsigned char>(in.buf[in.pos++]);
    // Most bytes are past both line ends: one test for them.
    if (c > '\r') {
        in.after_cr = false;
        return c;
    }
    if (c == '\r' || (c == '\n' && !in.after_cr))
        ++in.lines;
    in.after_cr = c == '\r';
    return c;
}

// ' ', '\t', '\n', '\v', '\f' and '\r', tested as one set.
static bool is_space(int c)
{
    constexpr std::uint64_t spaces = 1ULL << ' ' | 1ULL << '\t' | 1ULL << '\n' | 1ULL << '\v' |
                                     1ULL << '\f' | 1ULL << '\r';
    return c >= 0 && c <= ' ' && (spaces >> c & 1) != 0;
}

// First byte of the next token, or -1 (and ended set) when there is none.
static int token_start(Tokens& in)
{
    int c;
    do
        c = next_byte(in);
    while (is_space(c));
    if (c < 0)
        in.ended = true;
    in.token_line = in.lines;
    return c;
}

// Reads through the rest of a token, which ends at white space or input's end,
// and the white space byte that ends it. What a long name drops is read
// through here: the buffer is scanned for white space in a loop of its own,
// rather than taken a byte a call of next_byte, whose line count and
// position stores made a 200 MiB name take 1.5 to 1.9 times the time of
// plain C's scanf reading it through at -O2 (0.6 at -O3); this scan takes
// 0.38 of it at -O3 and 0.47 at -O2 (bench/bench.py).
static void skip_token(Tokens& in)
{
    for (;;) {
        const char* start = in.buf + in.pos;
        const char* end = in.buf + in.len;
        const char* p = start;
        while (p != end && !is_space(static_cast<unsigned char>(*p)))
            ++p;
        // None of them ends a line, and the byte before them was the
        // token's own: the line count and after_cr stand as they are.
        in.pos = static_cast<std::size_t>(p - in.buf);
        if (p != end) {
            next_byte(in);
            return;
        }
        if (!refill(in))
            return;
    }
}

// Whether byte c continues the character before it, in the console's
// encoding, so that the two are never parted when a name is shortened.
#if CONTEST_CONSOLE_GBK
using Character = GbkCharacter;
static bool continues_character(Character& ch, int c)
{
    return gbk_continues(ch, static_cast<unsigned char>(c));
}
#else
using Character = Utf8Character;
static bool continues_character(Character& ch, int c)
{
    return utf8_continues(ch, static_cast<unsigned char>(c));
}
#endif

// A name as far as it is kept in its field.
struct Kept {
    Kept(char* field_to, std::size_t size_of) : field(field_to), size(size_of) {}

    char* field;
    std::size_t size;
    std::size_t len = 0;
    std::size_t start = 0;  // where the last character kept began
    Character ch;
};

// Keeps byte c of a name, or says how the name is cut there: at a NUL byte,
// as C would end it, or where the field is full, dropping whole the
// character that the cut would part.
static Cut keep(Kept& name, int c)
{
    if (c == 0)
        return Cut::at_nul;
    bool continues = continues_character(name.ch, c);
    if (name.len == name.size - 1) {
        if (continues)
            name.len = name.start;
        return Cut::too_long;
    }
    if (!continues)
        name.start = name.len;
    name.field[name.len++] = static_cast<char>(c);
    return Cut::none;
}

bool read_name(Tokens& in, char* field, std::size_t size, Cut& cut)
{
    int c = token_start(in);
    if (c < 0)
        return false;
    Kept name(field, size);
    cut = Cut::none;
    if (in.cut) {
        cut = Cut::by_terminal;
        skip_token(in);
        field[0] = '\0';
        return true;
    }
    for (; c >= 0 && !is_space(c); c = next_byte(in)) {
        cut = keep(name, c);
        if (cut != Cut::none) {
            skip_token(in);
            break;
        }
    }
    field[name.len] = '\0';
    return true;
}

// What a refused token shows of itself: its first whole characters, found
// only once it is refused, from the first bytes of it kept as they came
// (len of them; more where there were more).
static void show(Refused& refused, std::size_t len, bool more)
{
    refused.cut = show_typed(refused.typed, len, refused_shown_bytes, refused.shown) || more;
}

static Got scan_number(Tokens& in, int c, std::int32_t& value, Refused& refused)
{
    std::size_t seen = 0;
    bool more = false;
    bool negative = c == '-';
    bool digits = false, number = !in.cut;  // no token of a line the terminal cut is a number
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t magnitude = 0;
    for (bool sign = c == '-' || c == '+'; c >= 0 && !is_space(c); c = next_byte(in), sign = false) {
        if (seen < sizeof refused.typed)
            refused.typed[seen++] = static_cast<char>(c);
        else
            more = true;
        if (sign)
            continue;
        if (c < '0' || c > '9') {
            number = false;
            continue;
        }
        digits = true;
        // Saturate past the limit: the token may be any number of digits long.
        if (magnitude <= limit)
            magnitude = magnitude * 10 + (c - '0');
    }
    if (number && digits && magnitude <= limit) {
        value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
        return Got::number;
    }
    refused.line_cut = in.cut;
    refused.too_large = number && digits && magnitude > limit;
    show(refused, seen, more);
    return Got::refused;
}

Got read_one_number(Tokens& in, std::int32_t& value, Refused& refused)
{
    int c = token_start(in);
    if (c < 0)
        return Got::ended;
    return scan_number(in, c, value, refused);
}

// A terminal hands over a line whole, or, at Ctrl+D, what was typed of it:
// there the rest of it is what the operator types once told. One that
// hands over keys is read through to the line's end.
void drop_line(Tokens& in)
{
    while (in.lines == in.token_line && !(in.terminal && !in.keys && in.pos == in.len) && next_byte(in) >= 0) {
    }
}

bool drop_line_at_hand(Tokens& in)
{
    bool some = false;
    while (in.lines == in.token_line && in.pos < in.len)
        some = !is_space(next_byte(in)) || some;
    return some;
}

// A terminal that hands over keys may have handed over several lines in
// one read: what the buffer holds beyond the refused line's end.
static bool drop_buffered(Tokens& in)
{
    bool some = false;
    for (; in.pos < in.len; ++in.pos)
        some = !is_space(static_cast<unsigned char>(in.buf[in.pos])) || some;
    return some;
}

Dropped drop_typed_ahead(Tokens& in)
{
    Dropped dropped;
    if (!in.terminal || !in.drop_ahead)
        return dropped;
    bool line_ended = in.lines != in.token_line;
    dropped.ahead = drop_buffered(in);
    Discarded discarded = in.drop_ahead(in.source);
    in.typed_ahead = false;
    in.keys = discarded.keys;
    in.drained = in.drained || discarded.ended;
    if (!discarded.keys || line_ended) {
        dropped.ahead = discarded.some || dropped.ahead;
    } else if (discarded.line_end) {
        // The refused line ended among what was discarded.
        ++in.lines;
        in.after_cr = false;
        dropped.ahead = discarded.past_line_end;
    } else {
        dropped.rest_to_come = true;
    }
    return dropped;
}

bool will_wait(Tokens& in)
{
    while (in.pos < in.len && is_space(static_cast<unsigned char>(in.buf[in.pos])))
        next_byte(in);
    return in.pos == in.len && !in.drained && !in.typed_ahead;
}
