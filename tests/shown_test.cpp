#include "console/shown.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/memory_input.h"
#include "tests/support/spelled.h"

namespace {

std::string shown(const std::string& typed)
{
    char out[64 * shown_per_byte + 1];
    show_typed(typed.data(), typed.size(), 64, out);
    return out;
}

#if !CONTEST_CONSOLE_GBK

std::string utf8(unsigned u)
{
    std::string s;
    if (u < 0x80) {
        s += static_cast<char>(u);
    } else if (u < 0x800) {
        s += static_cast<char>(0xC0 | u >> 6);
        s += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        s += static_cast<char>(0xE0 | u >> 12);
        s += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | u >> 18);
        s += static_cast<char>(0x80 | (u >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (u & 0x3F));
    }
    return s;
}

// Unicode 15's Default_Ignorable_Code_Point and general category Cf, the
// C1 controls and the line and paragraph separators, as Unicode's data
// files list them: each shown by its code, every other character as it is.
const unsigned by_code[][2] = {
    {0x0080, 0x009F}, {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x0600, 0x0605}, {0x061C, 0x061C},
    {0x06DD, 0x06DD}, {0x070F, 0x070F}, {0x0890, 0x0891}, {0x08E2, 0x08E2}, {0x115F, 0x1160},
    {0x17B4, 0x17B5}, {0x180B, 0x180D}, {0x180E, 0x180E}, {0x180F, 0x180F}, {0x200B, 0x200F},
    {0x2028, 0x2029}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x2065, 0x2065}, {0x2066, 0x206F},
    {0x3164, 0x3164}, {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8},
    {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
    {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0000}, {0xE0001, 0xE0001},
    {0xE0002, 0xE001F}, {0xE0020, 0xE007F}, {0xE0080, 0xE00FF}, {0xE0100, 0xE01EF},
    {0xE01F0, 0xE0FFF},
};

bool listed(unsigned u)
{
    for (const auto& range : by_code)
        if (u >= range[0] && u <= range[1])
            return true;
    return false;
}

std::string code(unsigned u)
{
    char text[16];
    std::snprintf(text, sizeof text, "<U+%04X>", u);
    return text;
}

TEST(Shown, EveryCharacterIsShownAsItIsOrByItsCodeAsUnicodeListsIt)
{
    int wrong = 0;
    for (unsigned u = 0x80; u <= 0x10FFFF && wrong < 10; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        std::string typed = utf8(u);
        std::string want = listed(u) ? code(u) : typed;
        std::string got = shown(typed);
        if (got != want) {
            ++wrong;
            ADD_FAILURE() << "U+" << std::hex << u << " is shown as " << spelled(got) << ", not "
                          << spelled(want);
        }
    }
}

struct ShownCase {
    const char* what;
    std::string typed;
    std::string shown;
};

const ShownCase cases[] = {
    {"a three-byte character led by E0 (Devanagari)", "9\xe0\xa4\x85", "9\xe0\xa4\x85"},
    {"a four-byte character led by F0 (an emoji)", "\xf0\x9f\x98\x80" "1", "\xf0\x9f\x98\x80" "1"},
    {"U+200F, the right-to-left mark", "9\xe2\x80\x8f", "9<U+200F>"},
    {"U+009F, the last C1 control", "\xc2\x9f" "9", "<U+009F>9"},
    {"U+061C, the Arabic letter mark", "\xd8\x9c" "9", "<U+061C>9"},
    {"U+2060, the word joiner, after a digit", "9\xe2\x81\xa0", "9<U+2060>"},
    {"a tag character, by its five digits", "\xf3\xa0\x80\x81", "<U+E0001>"},
    {"ESC and a sequence after it", "\x1b[2J", "^[[2J"},
    {"a lone lead byte", "9\xe4", "9<E4>"},
};

#else

struct ShownCase {
    const char* what;
    std::string typed;
    std::string shown;
};

const ShownCase cases[] = {
    {"a GBK character", "9\xd5\xc5", "9\xd5\xc5"},
    {"a lone lead byte at the end", "9\x81", "9<81>"},
    {"a lead byte before a byte that is no trail", "\x81\x30", "<81>0"},
    {"0x80 and 0xFF, which begin no character", "\x80\xff", "<80><FF>"},
    {"ESC and a sequence after it", "\x1b[2J", "^[[2J"},
    {"DEL", "\x7f", "^?"},
};

#endif

TEST(Shown, EachClassOfBytesIsShownAsTheNoticesShowIt)
{
    for (const auto& row : cases)
        EXPECT_EQ(shown(row.typed), row.shown) << row.what << ": " << spelled(row.typed);
}

TEST(Shown, ANameOnATerminalIsShownSafelyAndElsewhereAsTyped)
{
    for (const auto& row : cases) {
        for (bool terminal : {false, true}) {
            MemoryOutput text;
            Output out{MemoryOutput::write, &text};
            out.terminal = terminal;
            put_name(out, row.typed.c_str());
            EXPECT_EQ(contents(out), terminal ? row.shown : row.typed)
                << row.what << (terminal ? ", on a terminal" : ", to a file") << ": " << spelled(row.typed);
        }
    }
}

TEST(Shown, ALongNameIsShownWholeOnATerminal)
{
    std::string name;
    for (int i = 0; i < 40; ++i)
        name += CONTEST_CONSOLE_GBK ? "\xd5\xc5" : "\xe5\xbc\xa0";
    MemoryOutput text;
    Output out{MemoryOutput::write, &text};
    out.terminal = true;
    put_name(out, name.c_str());
    EXPECT_EQ(contents(out), name);
}

}  // namespace
