#include "console/tokens.h"

#include <cerrno>

static const char retry_text[] = "输入错误，请重新输入:";

void refuse(std::FILE* out)
{
    std::fputs(retry_text, out);
}

// Next byte of input, or -1 at its end. The prompt is flushed only when the
// buffer is empty, that is, just before the read that may wait for the operator.
static int next_byte(Tokens& in)
{
    if (in.pos == in.len) {
        if (in.eof)
            return -1;
        if (std::fflush(in.prompt) != 0 && in.prompt_error == 0)
            in.prompt_error = errno;
        in.len = in.read(in.source, in.buf, sizeof in.buf);
        in.pos = 0;
        if (in.len == 0) {
            in.eof = true;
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

bool read_number(Tokens& in, std::FILE* out, std::int32_t& value)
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

// Whether byte c belongs to the character before it, so that the two must
// not be parted when a name is shortened.
static bool continues_character(int c, bool& trail_due)
{
#if CONTEST_CONSOLE_GBK
    // A GBK lead byte, 0x81 to 0xFE, always takes the byte after it.
    if (trail_due) {
        trail_due = false;
        return true;
    }
    trail_due = c >= 0x81 && c <= 0xFE;
    return false;
#else
    (void)trail_due;
    return (c & 0xC0) == 0x80;  // a UTF-8 continuation byte
#endif
}

bool read_name(Tokens& in, char* field, std::size_t size, bool& shortened)
{
    int c = token_start(in);
    if (c < 0)
        return false;
    std::size_t len = 0;
    std::size_t start = 0;  // where the character being read began
    bool trail_due = false;
    shortened = false;
    for (; c >= 0 && !is_space(c); c = next_byte(in)) {
        if (shortened)
            continue;
        bool continues = continues_character(c, trail_due);
        if (!continues)
            start = len;
        if (len == size - 1) {
            if (continues)
                len = start;
            shortened = true;
            continue;
        }
        field[len++] = static_cast<char>(c);
    }
    field[len] = '\0';
    return true;
}
