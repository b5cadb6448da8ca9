#include "console/shown.h"

#include <cstring>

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

// What is shown by its code: the C1 controls, the line and paragraph
// separators, and every character Unicode makes invisible or a format
// character (Default_Ignorable_Code_Point and general category Cf, Unicode
// 15), since each can hide in a notice, break its line or turn its text
// around. Ranges, first and last, in order.
const unsigned hidden_ranges[][2] = {
    {0x0080, 0x009F},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},
    {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x115F, 0x1160},
    {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x206F},
    {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0000, 0xE0FFF},
};

bool hidden(const unsigned char* c, std::size_t n)
{
    unsigned u = code_point(c, n);
    for (const auto& range : hidden_ranges) {
        if (u < range[0])
            return false;
        if (u <= range[1])
            return true;
    }
    return false;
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
        shown.add_hex(u, u > 0xFFFF ? 5 : 4);
        shown.add('>');
    } else {
        for (std::size_t i = 0; i < n; ++i)
            shown.add(static_cast<char>(c[i]));
    }
}

}  // namespace

// Shows the whole characters of bytes[0..len) that end within the first
// limit bytes; used, how many bytes it showed.
static bool show_prefix(const char* bytes, std::size_t len, std::size_t limit, char* out, std::size_t& used)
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
    used = start;
    return cut;
}

bool show_typed(const char* bytes, std::size_t len, std::size_t limit, char* out)
{
    std::size_t used;
    return show_prefix(bytes, len, limit, out, used);
}

void put_shown(Output& out, const char* bytes, std::size_t len)
{
    // A piece at a time, each ending where a character does.
    constexpr std::size_t piece = 32;
    while (len > 0) {
        char shown[piece * shown_per_byte + 1];
        std::size_t used = 0;
        show_prefix(bytes, len, len < piece ? len : piece, shown, used);
        if (used == 0)
            used = len < piece ? len : piece;  // one character longer than a piece: none is
        put(out, shown);
        bytes += used;
        len -= used;
    }
}

void put_shown_name(Output& out, const char* name)
{
    put_shown(out, name, std::strlen(name));
}

void put_lines(Output& out, const char* lines)
{
    if (!out.terminal) {
        put(out, lines);
        return;
    }
    for (const char* line = lines;;) {
        // A loop of its own: strchr would be one more function the loader
        // binds at every start, some 650 instructions, for a failure's lines.
        std::size_t len = 0;
        while (line[len] != '\0' && line[len] != '\n')
            ++len;
        put_shown(out, line, len);
        if (line[len] == '\0')
            return;
        put(out, '\n');
        line += len + 1;
    }
}
