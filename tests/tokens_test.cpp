#include "console/tokens.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "contest/state.h"
#include "memory_input.h"

namespace {

#if CONTEST_CONSOLE_GBK
const std::string retry = "\xca\xe4\xc8\xeb\xb4\xed\xce\xf3\xa3\xac\xc7\xeb\xd6\xd8\xd0\xc2\xca\xe4\xc8\xeb:";
#else
const std::string retry = "\xe8\xbe\x93\xe5\x85\xa5\xe9\x94\x99\xe8\xaf\xaf\xef\xbc\x8c\xe8\xaf\xb7\xe9\x87\x8d\xe6\x96\xb0\xe8\xbe\x93\xe5\x85\xa5:";
#endif

struct Reader {
    MemoryInput input;
    std::FILE* out = std::tmpfile();
    Tokens in{MemoryInput::read, &input, out};

    Reader(std::string bytes, std::size_t chunk = 1 << 20)
    {
        input.bytes = std::move(bytes);
        input.chunk = chunk;
    }
    ~Reader() { std::fclose(out); }
};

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
    {"\xef\xbc\x95 8", {8}, 1},  // a full-width digit is no digit
    {std::string("1\0" "2 9", 5), {9}, 1},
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
    std::string path = testing::TempDir() + "/prompt.txt";
    std::FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    static char buffer[1 << 16];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    struct Source {
        std::string path;
        std::vector<long> seen;  // bytes on disk at each read
        MemoryInput input;
    } source{path, {}, {}};
    source.input.bytes = "1 2 3\n4\n";
    source.input.chunk = 6;
    auto read = [](void* s, char* buf, std::size_t cap) {
        auto& src = *static_cast<Source*>(s);
        std::FILE* f = std::fopen(src.path.c_str(), "r");
        std::fseek(f, 0, SEEK_END);
        src.seen.push_back(std::ftell(f));
        std::fclose(f);
        return MemoryInput::read(&src.input, buf, cap);
    };
    Tokens in{read, &source, out};
    std::int32_t value;
    std::fputs("ask:", out);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(read_number(in, out, value));
        std::fputs("more:", out);
    }
    ASSERT_TRUE(read_number(in, out, value));
    EXPECT_EQ(value, 4);
    // The first read sees the first prompt on disk; the three answers on the
    // first line come without waiting, so their prompts are not flushed one
    // by one, and the next read sees all of them.
    EXPECT_EQ(source.seen, (std::vector<long>{4, 19}));
    std::fclose(out);
}

struct NameCase {
    std::string input;
    std::string kept;
    bool shortened;
};

#if CONTEST_CONSOLE_GBK
const std::string zhu = "\xd6\xf7", cai = "\xb2\xcb", dan = "\xb5\xa5";
const NameCase name_cases[] = {
    {"abcdefg", "abcdefg", false},
    {"abcdefgh", "abcdefg", true},
    {zhu + cai + dan + "a", zhu + cai + dan + "a", false},
    {zhu + cai + dan + dan, zhu + cai + dan, true},
    {"abcdef" + zhu, "abcdef", true},
    {"a" + zhu + cai + dan + "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "a" + zhu + cai + dan, true},
    {"\x81\x40\x81\x40\x81\x40\x81", "\x81\x40\x81\x40\x81\x40\x81", false},
    {"\xfe\xfe\xfe\xfe\xfe\xfe\xfe\xfe", "\xfe\xfe\xfe\xfe\xfe\xfe", true},
};
#else
const std::string zhu = "\xe4\xb8\xbb", cai = "\xe8\x8f\x9c", dan = "\xe5\x8d\x95";
const NameCase name_cases[] = {
    {"abcdefghij", "abcdefghij", false},
    {"abcdefghijk", "abcdefghij", true},
    {zhu + cai + dan + "a", zhu + cai + dan + "a", false},
    {zhu + cai + dan + dan, zhu + cai + dan, true},
    {"abcdefgh" + zhu, "abcdefgh", true},
    {"a" + zhu + cai + dan + "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "a" + zhu + cai + dan, true},
    {"\xf0\x9f\x8e\xa4\xf0\x9f\x8e\xa4\xf0\x9f\x8e\xa4", "\xf0\x9f\x8e\xa4\xf0\x9f\x8e\xa4", true},
};
#endif

TEST(ReadName, KeepsTheLongestPrefixOfWholeCharacters)
{
    for (const auto& row : name_cases) {
        for (std::size_t chunk : {std::size_t(1), std::size_t(1 << 20)}) {
            Reader r(row.input + " next", chunk);
            char field[NAME_SIZE + 1];
            std::memset(field, 'X', sizeof field);
            bool shortened = !row.shortened;
            ASSERT_TRUE(read_name(r.in, field, NAME_SIZE, shortened));
            EXPECT_EQ(std::string(field), row.kept) << row.input;
            EXPECT_EQ(shortened, row.shortened) << row.input;
            EXPECT_EQ(field[NAME_SIZE], 'X') << "wrote past the field";
            // The dropped rest is never taken as the next token.
            ASSERT_TRUE(read_name(r.in, field, NAME_SIZE, shortened));
            EXPECT_EQ(std::string(field), "next");
        }
    }
}

TEST(ReadName, EndOfInputIsNotAName)
{
    Reader r(" \n\t");
    char field[8] = "keep";
    bool shortened;
    EXPECT_FALSE(read_name(r.in, field, sizeof field, shortened));
    EXPECT_STREQ(field, "keep");
    EXPECT_TRUE(r.in.ended);
}

}  // namespace
