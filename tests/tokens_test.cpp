#include "console/tokens.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "contest/state.h"
#include "tests/support/memory_input.h"
#include "tests/support/spelled.h"

namespace {

const std::string retry = "输入错误，请重新输入:";

struct Reader {
    MemoryInput input;
    MemoryOutput shown;
    Output out{MemoryOutput::write, &shown};
    Screen screen = screen_of(out);
    Tokens in{MemoryInput::read, &input, &screen};

    Reader(std::string bytes, std::size_t chunk = 1 << 20)
    {
        input.bytes = std::move(bytes);
        input.chunk = chunk;
    }
};

// Reads tokens until one is a number, marking each refused one on out as
// the menu does. False when the input ends first.
bool read_number(Tokens& in, Output& out, std::int32_t& value)
{
    Refused refused;
    for (;;) {
        Got got = read_one_number(in, value, refused);
        if (got != Got::refused)
            return got == Got::number;
        put(out, retry.c_str());
    }
}

std::string retries(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += retry;
    return text;
}

struct NumberCase {
    std::string input;
    std::vector<std::int32_t> values;
    int refusals;
};

const NumberCase number_cases[] = {
    {"7", {7}, 0},
    {"  +5\t-0\r\n007\v\f12 ", {5, 0, 7, 12}, 0},
    {"2147483647 -2147483648", {2147483647, -2147483648}, 0},
    {"00000000000000000000000000000042", {42}, 0},
    {"+ - 3", {3}, 2},
    {"-- ++1 +-1 -+1 4", {4}, 4},
    {"2147483648 -2147483649 99999999999999999999 5", {5}, 3},
    {"5a a5 1e3 0x10 1.5 1,2 6", {6}, 6},
    {"１ 8", {8}, 1},  // a full-width digit is no digit
    // Past the range by any amount, whatever its first ten digits.
    {"21474836470 -21474836480 2147483650 4294967296 -4294967297 10", {10}, 5},
    // A NUL byte splits no token.
    {std::string("1\0" "2 9", 5), {9}, 1},
    {std::string("x\0" "1 3", 5), {3}, 1},
};

TEST(ReadNumber, AcceptsSignedDecimalsAndRefusesEverythingElse)
{
    for (const auto& row : number_cases) {
        for (std::size_t chunk : {std::size_t(1), std::size_t(3), std::size_t(1 << 20)}) {
            Reader r(row.input, chunk);
            std::vector<std::int32_t> got;
            std::int32_t value;
            while (read_number(r.in, r.out, value))
                got.push_back(value);
            EXPECT_EQ(got, row.values) << row.input << " in chunks of " << chunk;
            EXPECT_EQ(contents(r.out), retries(row.refusals)) << row.input;
            EXPECT_TRUE(r.in.ended);
        }
    }
}

struct RefusedCase {
    std::string input;
    std::string shown;
    bool cut;
    bool too_large;
};

const std::string zhang = "张";  // in the build's encoding

const RefusedCase refused_cases[] = {
    {"9.5", "9.5", false, false},
    {"+", "+", false, false},
    {"2147483648", "2147483648", false, true},
    {"-2147483649", "-2147483649", false, true},
    {"99999999999999999999999999", "999999999999999999999999", true, true},
    {"12x" + std::string(40, '9'), "12x" + std::string(21, '9'), true, false},
    // Shown in whole characters only, and up to a NUL byte, as a name is kept.
    {std::string(30, 'x'), std::string(24, 'x'), true, false},
    {[] { std::string s; for (int i = 0; i < 30; ++i) s += zhang; return s; }(),
     [] { std::string s; while (s.size() + zhang.size() <= 24) s += zhang; return s; }(), true, false},
    {std::string("1\0x", 3), "1^@x", false, false},
    // A token that begins with NUL is a token all the same.
    {std::string("\0x", 2), "^@x", false, false},
    // Control bytes as a terminal echoes them, up to the last of the first 24 bytes.
    {std::string(23, 'x') + "\x1f\x1b", std::string(23, 'x') + "^_", true, false},
    {std::string(30, '\x7f'), [] { std::string s; for (int i = 0; i < 24; ++i) s += "^?"; return s; }(), true, false},
    // Each byte that begins no character by its value: four bytes shown a byte, and no more.
    {std::string(30, '\xff'), [] { std::string s; for (int i = 0; i < 24; ++i) s += "<FF>"; return s; }(), true, false},
};

TEST(ReadOneNumber, ARefusedTokenIsShownAsFarAsItFits)
{
    for (const auto& row : refused_cases) {
        for (std::size_t chunk : {std::size_t(1), std::size_t(1 << 20)}) {
            Reader r(row.input + " 5", chunk);
            std::int32_t value = -77;
            Refused refused;
            ASSERT_EQ(read_one_number(r.in, value, refused), Got::refused) << spelled(row.input);
            EXPECT_EQ(std::string(refused.shown), row.shown) << spelled(row.input);
            EXPECT_LT(std::strlen(refused.shown), sizeof refused.shown) << spelled(row.input);
            EXPECT_EQ(refused.cut, row.cut) << spelled(row.input);
            EXPECT_EQ(refused.too_large, row.too_large) << spelled(row.input);
            EXPECT_EQ(value, -77);
            ASSERT_EQ(read_one_number(r.in, value, refused), Got::number);
            EXPECT_EQ(value, 5);
        }
    }
}

TEST(Tokens, TheRestOfALineIsDroppedAndLinesAreCounted)
{
    for (std::size_t chunk : {std::size_t(1), std::size_t(4), std::size_t(1 << 20)}) {
        Reader r("1 x 2 3\n\n 4 y\n5", chunk);
        std::int32_t value;
        Refused refused;
        ASSERT_EQ(read_one_number(r.in, value, refused), Got::number);
        ASSERT_EQ(read_one_number(r.in, value, refused), Got::refused);
        EXPECT_EQ(r.in.token_line, 0u);
        drop_line(r.in);
        ASSERT_EQ(read_one_number(r.in, value, refused), Got::number) << chunk;
        EXPECT_EQ(value, 4);
        EXPECT_EQ(r.in.token_line, 2u);
        ASSERT_EQ(read_one_number(r.in, value, refused), Got::refused);
        drop_line(r.in);  // y ended its line: nothing more goes
        ASSERT_EQ(read_one_number(r.in, value, refused), Got::number);
        EXPECT_EQ(value, 5);
        drop_line(r.in);  // at the end of input: stops there
        EXPECT_EQ(read_one_number(r.in, value, refused), Got::ended);
    }
}

TEST(Tokens, WaitsOnlyWhereNothingIsLeftToRead)
{
    Reader r("7  \n \t", 5);  // "7  \n " first, then "\t"
    std::int32_t value;
    Refused refused;
    ASSERT_EQ(read_one_number(r.in, value, refused), Got::number);
    EXPECT_TRUE(will_wait(r.in));
    EXPECT_EQ(r.in.lines, 1u);
    Reader more("7  8", 5);
    ASSERT_EQ(read_one_number(more.in, value, refused), Got::number);
    EXPECT_FALSE(will_wait(more.in));
    Reader ended("7", 5);
    ASSERT_EQ(read_one_number(ended.in, value, refused), Got::number);
    EXPECT_FALSE(will_wait(ended.in)) << "the end of input is no wait";
}

TEST(ReadNumber, EndOfInputLeavesTheValueUntouched)
{
    for (const char* input : {"", "   \n", "abc", "12x"}) {
        Reader r(input);
        std::int32_t value = -77;
        EXPECT_FALSE(read_number(r.in, r.out, value)) << input;
        EXPECT_EQ(value, -77);
        EXPECT_TRUE(r.in.ended);
        EXPECT_FALSE(read_number(r.in, r.out, value)) << "stays ended";
    }
}

TEST(ReadNumber, ATokenAtTheVeryEndIsStillRead)
{
    Reader r("1 2");
    std::int32_t value;
    ASSERT_TRUE(read_number(r.in, r.out, value));
    ASSERT_TRUE(read_number(r.in, r.out, value));
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(r.in.ended);
}

TEST(ReadNumber, AHugeTokenIsReadThroughInFixedMemory)
{
    Reader r(std::string(5u << 20, '9') + " 3", 4096);
    std::int32_t value;
    ASSERT_TRUE(read_number(r.in, r.out, value));
    EXPECT_EQ(value, 3);
    EXPECT_EQ(contents(r.out), retry);
}

TEST(Tokens, PromptIsFlushedOnlyBeforeReadingMore)
{
    struct Source {
        MemoryOutput shown;
        std::vector<std::size_t> seen;  // bytes shown at each read
        MemoryInput input;
    } source;
    source.input.bytes = "1 2 3\n4\n";
    source.input.chunk = 6;
    auto read = [](void* s, char* buf, std::size_t cap, ReadNote& note) {
        auto& src = *static_cast<Source*>(s);
        src.seen.push_back(src.shown.text.size());
        return MemoryInput::read(&src.input, buf, cap, note);
    };
    Output out{MemoryOutput::write, &source.shown};
    Screen screen = screen_of(out);
    Tokens in{read, &source, &screen};
    std::int32_t value;
    put(out, "ask:");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(read_number(in, out, value));
        put(out, "more:");
    }
    ASSERT_TRUE(read_number(in, out, value));
    EXPECT_EQ(value, 4);
    // The first read sees the first prompt shown; the three answers on the
    // first line come without waiting, so their prompts are not flushed one
    // by one, and the next read sees all of them.
    EXPECT_EQ(source.seen, (std::vector<std::size_t>{4, 19}));
}

TEST(Tokens, AFailedReadEndsTheInputWithItsReason)
{
    auto failing = [](void*, char*, std::size_t, ReadNote& note) -> std::size_t {
        note.failure = errno_failure(EIO);
        return 0;
    };
    MemoryOutput shown;
    Output out{MemoryOutput::write, &shown};
    Screen screen = screen_of(out);
    Tokens in{failing, nullptr, &screen};
    std::int32_t value;
    EXPECT_FALSE(read_number(in, out, value));
    EXPECT_TRUE(in.ended);
    EXPECT_EQ(in.read_error, errno_failure(EIO));
}

struct NameCase {
    std::string input;
    std::string kept;
    Cut cut;
};

const Cut none = Cut::none, too_long = Cut::too_long, at_nul = Cut::at_nul;

// The texts are compiled in the build's encoding, as the program's are.
const std::string zhu = "主", cai = "菜", dan = "单";
#if CONTEST_CONSOLE_GBK
const NameCase name_cases[] = {
    {"abcdefg", "abcdefg", none},
    {"abcdefgh", "abcdefg", too_long},
    {zhu + cai + dan + "a", zhu + cai + dan + "a", none},
    {zhu + cai + dan + dan, zhu + cai + dan, too_long},
    {"abcdef" + zhu, "abcdef", too_long},
    {"a" + zhu + cai + dan + "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "a" + zhu + cai + dan, too_long},
    {"\x81\x40\x81\x40\x81\x40\x81", "\x81\x40\x81\x40\x81\x40\x81", none},
    {"\xfe\xfe\xfe\xfe\xfe\xfe\xfe\xfe", "\xfe\xfe\xfe\xfe\xfe\xfe", too_long},
    // 0x80, the euro sign, is a character of its own, and so is 0xFF,
    // which begins none.
    {"A" + std::string(11, '\x80'), "A" + std::string(6, '\x80'), too_long},
    {"AB" + std::string(11, '\x80'), "AB" + std::string(5, '\x80'), too_long},
    {std::string(9, '\xff'), std::string(7, '\xff'), too_long},
    {"abcdef\xff\x40x", "abcdef\xff", too_long},
    // A lead byte whose next byte is no trail is a character of its own,
    // kept where it fits.
    {"abcdef\x81" "0x", "abcdef\x81", too_long},
    {"abcde\x81" "0x", "abcde\x81" "0", too_long},
    {std::string("a\xd6\0", 3), "a\xd6", at_nul},
    {std::string("abcdefg\0k", 9), "abcdefg", at_nul},
#else
const NameCase name_cases[] = {
    {"abcdefghij", "abcdefghij", none},
    {"abcdefghijk", "abcdefghij", too_long},
    {zhu + cai + dan + "a", zhu + cai + dan + "a", none},
    {zhu + cai + dan + dan, zhu + cai + dan, too_long},
    {"abcdefgh" + zhu, "abcdefgh", too_long},
    {"a" + zhu + cai + dan + "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "a" + zhu + cai + dan, too_long},
    // Two-, three- and four-byte characters at the cut, kept or dropped whole.
    {"abcdefghé", "abcdefghé", none},
    {"abcdefghiéx", "abcdefghi", too_long},
    {"abcdefgก", "abcdefgก", none},                // Thai, E0 B8 81
    {"abcdefghกx", "abcdefgh", too_long},
    {"abcdefghＡ", "abcdefgh", too_long},           // full-width A, EF BC A1
    {"abcdef\U0001F3A4", "abcdef\U0001F3A4", none},
    {"abcdefg\U0001F3A4", "abcdefg", too_long},
    {"\U0001F3A4\U0001F3A4\U0001F3A4", "\U0001F3A4\U0001F3A4", too_long},
    // Bytes that begin no character are one character each.
    {"A" + std::string(11, '\x80'), "A" + std::string(9, '\x80'), too_long},
    {"abcdefgh\xf0\x87\x80", "abcdefgh\xf0\x87", too_long},
    // A lead whose next byte does not continue it is a character of its
    // own, kept where it fits; one the cut would part is dropped.
    {"AAAAAAAAA\xe4" "b", "AAAAAAAAA\xe4", too_long},
    {"abcdefgh\xe4\xb8x", "abcdefgh\xe4\xb8", too_long},
    {"abcdefg\xe4\xb8xy", "abcdefg\xe4\xb8x", too_long},
    {"abcdefghi\xe4\xb8\xbb", "abcdefghi", too_long},
    {std::string("ab\xe4\xb8\0", 5), "ab\xe4\xb8", at_nul},
    {std::string("a\xc8\0", 3), "a\xc8", at_nul},
    {std::string("abcdefghij\0k", 12), "abcdefghij", at_nul},
#endif
    // A NUL byte ends what is kept, as C would.
    {std::string("A\0B", 3), "A", at_nul},
    {std::string("\0abc", 4), "", at_nul},
    {std::string("abc\0", 4), "abc", at_nul},
};

const char* cut_name(Cut cut)
{
    switch (cut) {
    case Cut::none: return "whole";
    case Cut::too_long: return "cut, too long";
    case Cut::at_nul: return "cut at a NUL";
    case Cut::by_terminal: return "on a line the terminal cut";
    }
    return "?";
}

// Each name read into a field of NAME_SIZE, whole or in chunks of a byte,
// and followed by another name.
template <std::size_t rows>
void expect_names(const NameCase (&cases)[rows])
{
    for (const auto& row : cases) {
        for (std::size_t chunk : {std::size_t(1), std::size_t(1 << 20)}) {
            Reader r(row.input + " next", chunk);
            char field[NAME_SIZE + 1];
            std::memset(field, 'X', sizeof field);
            Cut cut = row.cut == none ? too_long : none;
            ASSERT_TRUE(read_name(r.in, field, NAME_SIZE, cut));
            EXPECT_EQ(spelled(field), spelled(row.kept)) << spelled(row.input);
            EXPECT_STREQ(cut_name(cut), cut_name(row.cut)) << spelled(row.input);
            EXPECT_EQ(field[NAME_SIZE], 'X') << "wrote past the field";
            // The dropped rest is never taken as the next token.
            ASSERT_TRUE(read_name(r.in, field, NAME_SIZE, cut));
            EXPECT_EQ(std::string(field), "next");
        }
    }
}

// The dropped rest of a long name, in reads of any size: the line end
// after it counted once, CR LF as one, and the next token on the next line.
TEST(ReadName, TheDroppedRestOfALongNameEndsAtItsLineEnd)
{
    const std::string rest(40, 'n');
    const struct {
        std::string after;  // what follows the long name
        std::uint64_t line;  // the line the next token stands on
    } rows[] = {
        {" next", 0}, {"\nnext", 1}, {"\r\nnext", 1}, {"\rnext", 1}, {"\r\n\r\nnext", 2}, {"\t\n next", 1},
    };
    for (const auto& row : rows) {
        for (std::size_t chunk : {std::size_t(1), std::size_t(3), std::size_t(17), std::size_t(1 << 20)}) {
            Reader r("abcdefghijk" + rest + row.after, chunk);
            char field[NAME_SIZE + 1];
            Cut cut;
            ASSERT_TRUE(read_name(r.in, field, NAME_SIZE, cut));
            EXPECT_EQ(cut, Cut::too_long);
            ASSERT_TRUE(read_name(r.in, field, NAME_SIZE, cut)) << spelled(row.after) << " in reads of " << chunk;
            EXPECT_EQ(std::string(field), "next") << spelled(row.after) << " in reads of " << chunk;
            EXPECT_EQ(r.in.token_line, row.line) << spelled(row.after) << " in reads of " << chunk;
        }
    }
    for (std::size_t chunk : {std::size_t(1), std::size_t(3), std::size_t(1 << 20)}) {
        Reader r("abcdefghijk" + rest, chunk);
        char field[NAME_SIZE + 1];
        Cut cut;
        ASSERT_TRUE(read_name(r.in, field, NAME_SIZE, cut));
        EXPECT_FALSE(read_name(r.in, field, NAME_SIZE, cut)) << "a name at the end of input, in reads of " << chunk;
        EXPECT_TRUE(r.in.ended);
    }
}

TEST(ReadName, KeepsTheLongestPrefixOfWholeCharacters)
{
    expect_names(name_cases);
}

// The field full but for one byte, and the lead of a character there: the
// byte after it is cut off, and the lead goes with it where that byte would
// have continued it, or stays as a character of its own where not.
#if CONTEST_CONSOLE_GBK
const std::string six = "aaaaaa";
const NameCase lead_at_the_cut[] = {
    {six + "\x81\x3f", six + "\x81", too_long},
    {six + "\x81\x40", six, too_long},
    {six + "\x81\x7e", six, too_long},
    {six + "\x81\x7f", six + "\x81", too_long},
    {six + "\x81\x80", six, too_long},
    {six + "\x81\xfe", six, too_long},
    {six + "\x81\xff", six + "\x81", too_long},
    {six + "\xfe\x40", six, too_long},
    // 0x80 and 0xFF lead nothing.
    {six + "\x80\x40", six + "\x80", too_long},
    {six + "\xff\x40x", six + "\xff", too_long},
};
#else
const std::string nine = "aaaaaaaaa";
const NameCase lead_at_the_cut[] = {
    {nine + "\xc1\x80", nine + "\xc1", too_long},  // C1 leads nothing
    {nine + "\xc2\x7f", nine + "\xc2", too_long},
    {nine + "\xc2\x80", nine, too_long},
    {nine + "\xc2\xbf", nine, too_long},
    {nine + "\xdf\x80", nine, too_long},
    {nine + "\xdf\xbf", nine, too_long},
    {nine + "\xdf\xc0", nine + "\xdf", too_long},
    {nine + "\xe0\x9f", nine + "\xe0", too_long},
    {nine + "\xe0\xa0", nine, too_long},
    {nine + "\xe0\xbf", nine, too_long},
    {nine + "\xe1\x80", nine, too_long},
    {nine + "\xe1\xbf", nine, too_long},
    {nine + "\xec\x80", nine, too_long},
    {nine + "\xec\xbf", nine, too_long},
    {nine + "\xed\x80", nine, too_long},
    {nine + "\xed\x9f", nine, too_long},
    {nine + "\xed\xa0", nine + "\xed", too_long},
    {nine + "\xee\x80", nine, too_long},
    {nine + "\xee\xbf", nine, too_long},
    {nine + "\xef\x80", nine, too_long},
    {nine + "\xef\xbf", nine, too_long},
    {nine + "\xf0\x8f", nine + "\xf0", too_long},
    {nine + "\xf0\x90", nine, too_long},
    {nine + "\xf0\xbf", nine, too_long},
    {nine + "\xf1\x80", nine, too_long},
    {nine + "\xf3\xbf", nine, too_long},
    {nine + "\xf4\x80", nine, too_long},
    {nine + "\xf4\x8f", nine, too_long},
    {nine + "\xf4\x90", nine + "\xf4", too_long},
    {nine + "\xf5\x80", nine + "\xf5", too_long},  // nor does F5
    // A character with all its bytes is whole: what follows begins another.
    {"aaaaaaaa\xc3\xa9\x80", "aaaaaaaa\xc3\xa9", too_long},
};
#endif

TEST(ReadName, ALeadAtTheCutGoesWithTheByteThatWouldContinueIt)
{
    expect_names(lead_at_the_cut);
}

TEST(ReadName, EndOfInputIsNotAName)
{
    Reader r(" \n\t");
    char field[8] = "keep";
    Cut cut;
    EXPECT_FALSE(read_name(r.in, field, sizeof field, cut));
    EXPECT_STREQ(field, "keep");
    EXPECT_TRUE(r.in.ended);
}

}  // namespace
