#include "console/shown.h"

#if CONTEST_CONSOLE_GBK
#include "text/gbk.h"
#else
#include "text/utf8.h"
#endif

namespace {

const char hex[] = "0123456789ABCDEF";

struct Shown {
    char* out;
    std::size_t len = 0;

    void add(char c) { out[len++] = c; }
    void add_hex(unsigned value, int digits)
    {
        while (digits-- > 0)
            add(hex[(value >> (4 * digits)) & 0xF]);
    }
};

#if CONTEST_CONSOLE_GBK
using Character = GbkCharacter;
bool continues(Character& ch, unsigned char c) { return gbk_continues(ch, c); }

// A character of n bytes that GBK decodes: ASCII, or a lead and its trail.
bool whole(const unsigned char* c, std::size_t n)
{
    return n == 2 || c[0] < 0x80;
}

bool hidden(const unsigned char*, std::size_t) { return false; }
unsigned code_point(const unsigned char* c, std::size_t) { return c[0]; }
#else
using Character = Utf8Character;
bool continues(Character& ch, unsigned char c) { return utf8_continues(ch, c); }

unsigned code_point(const unsigned char* c, std::size_t n)
{
    if (n == 1)
        return c[0];
    unsigned value = c[0] & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i)
        value = value << 6 | (c[i] & 0x3F);
    return value;
}

// A well-formed sequence of n bytes: its lead says how many it takes.
bool whole(const unsigned char* c, std::size_t n)
{
    std::size_t wanted = c[0] < 0x80 ? 1 : c[0] < 0xE0 ? 2 : c[0] < 0xF0 ? 3 : 4;
    return (n == 1 && c[0] < 0x80) || (n > 1 && n == wanted);
}

// C1 controls, and the format characters that are invisible or turn the
// text's direction, so that a notice could be made to read otherwise.
bool hidden(const unsigned char* c, std::size_t n)
{
    unsigned u = code_point(c, n);
    return (u >= 0x80 && u <= 0x9F) || (u >= 0x200B && u <= 0x200F) || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069) || u == 0x061C || u == 0xFEFF;
}
#endif

void show_character(Shown& shown, const unsigned char* c, std::size_t n)
{
    if (n == 1 && (c[0] < 0x20 || c[0] == 0x7F)) {
        shown.add('^');
        shown.add(static_cast<char>(c[0] ^ 0x40));
    } else if (!whole(c, n)) {
        for (std::size_t i = 0; i < n; ++i) {
            shown.add('<');
            shown.add_hex(c[i], 2);
            shown.add('>');
        }
    } else if (hidden(c, n)) {
        unsigned u = code_point(c, n);
        shown.add('<');
        shown.add('U');
        shown.add('+');
        shown.add_hex(u, 4);
        shown.add('>');
    } else {
        for (std::size_t i = 0; i < n; ++i)
            shown.add(static_cast<char>(c[i]));
    }
}

}  // namespace

bool show_typed(const char* bytes, std::size_t len, std::size_t limit, char* out)
{
    const unsigned char* c = reinterpret_cast<const unsigned char*>(bytes);
    Shown shown{out};
    Character ch;
    std::size_t start = 0;
    bool cut = false;
    for (std::size_t i = 0; i <= len; ++i) {
        // A character ends where the next byte does not continue it, or the bytes end.
        if (i < len && continues(ch, c[i]))
            continue;
        if (i > start) {
            if (i > limit) {
                cut = true;
                break;
            }
            show_character(shown, c + start, i - start);
        }
        start = i;
    }
    out[shown.len] = '\0';
    return cut;
}
