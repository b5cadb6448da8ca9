#include "console/tokens.h"

#include "console/gbk.h"

static const char retry_text[] = "输入错误，请重新输入:";

void refuse(Output& out)
{
    put(out, retry_text);
}

// Next byte of input, or -1 at its end. The prompt is flushed only when the
// buffer is empty, that is, just before the read that may wait for the operator.
static int next_byte(Tokens& in)
{
    if (in.pos == in.len) {
        if (in.eof)
            return -1;
        if (in.prompt)
            flush(*in.prompt);
        std::ptrdiff_t n = in.read(in.source, in.buf, sizeof in.buf);
        in.pos = 0;
        in.len = n > 0 ? static_cast<std::size_t>(n) : 0;
        if (n <= 0) {
            in.eof = true;
            if (n < 0)
                in.read_error = static_cast<int>(-n);
            return -1;
        }
    }
    return static_cast<unsigned char>(in.buf[in.pos++]);
}

static bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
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
    return c;
}

// Reads through the rest of a token, which ends at white space or input's end.
static void skip_token(Tokens& in)
{
    int c;
    do
        c = next_byte(in);
    while (c >= 0 && !is_space(c));
}

static bool scan_number(Tokens& in, int c, std::int32_t& value)
{
    bool negative = c == '-';
    if (c == '-' || c == '+')
        c = next_byte(in);
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t magnitude = 0;
    bool digits = false;
    for (; c >= 0 && !is_space(c); c = next_byte(in)) {
        if (c < '0' || c > '9') {
            skip_token(in);
            return false;
        }
        digits = true;
        // Saturate past the limit: the token may be any number of digits long.
        if (magnitude <= limit)
            magnitude = magnitude * 10 + (c - '0');
    }
    if (!digits || magnitude > limit)
        return false;
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return true;
}

bool read_number(Tokens& in, Output& out, std::int32_t& value)
{
    for (;;) {
        int c = token_start(in);
        if (c < 0)
            return false;
        if (scan_number(in, c, value))
            return true;
        refuse(out);
    }
}

// The character a name is in the middle of: how many more bytes it wants,
// and the range its next byte must be in to continue it.
struct Character {
    int due = 0;
    int low = 0x80;
    int high = 0xBF;
};

// Whether byte c continues the character before it, so that the two must
// not be parted when a name is shortened. A byte that begins no character
// (a stray continuation, an invalid lead) stands as a character of its own,
// and so does a lead whose next byte does not continue it.
static bool continues_character(int c, Character& ch)
{
#if CONTEST_CONSOLE_GBK
    if (ch.due != 0) {
        ch.due = 0;
        if (gbk_trail(static_cast<unsigned char>(c)))
            return true;
    }
    ch.due = gbk_lead(static_cast<unsigned char>(c)) ? 1 : 0;
    return false;
#else
    if (ch.due != 0 && c >= ch.low && c <= ch.high) {
        --ch.due;
        ch.low = 0x80;
        ch.high = 0xBF;
        return true;
    }
    // Unicode's well-formed sequences: E0, ED, F0 and F4 narrow the byte
    // after them, so that no overlong form, surrogate or code point past
    // U+10FFFF is taken for a character.
    ch = Character{};
    if (c >= 0xC2 && c <= 0xDF) {
        ch.due = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        ch.due = 2;
        ch.low = c == 0xE0 ? 0xA0 : 0x80;
        ch.high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        ch.due = 3;
        ch.low = c == 0xF0 ? 0x90 : 0x80;
        ch.high = c == 0xF4 ? 0x8F : 0xBF;
    }
    return false;
#endif
}

bool read_name(Tokens& in, char* field, std::size_t size, Cut& cut)
{
    int c = token_start(in);
    if (c < 0)
        return false;
    std::size_t len = 0;
    std::size_t start = 0;  // where the last character kept began
    Character ch;
    cut = Cut::none;
    for (; c >= 0 && !is_space(c); c = next_byte(in)) {
        if (cut != Cut::none)
            continue;
        if (c == 0) {
            cut = Cut::at_nul;
            continue;
        }
        bool continues = continues_character(c, ch);
        if (len == size - 1) {
            // A character that the cut would part is dropped whole.
            cut = Cut::too_long;
            if (continues)
                len = start;
            continue;
        }
        if (!continues)
            start = len;
        field[len++] = static_cast<char>(c);
    }
    field[len] = '\0';
    return true;
}
