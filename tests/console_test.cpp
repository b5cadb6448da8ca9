#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <string>

#include "console/gbk.h"
#include "console/output.h"
#include "console/report.h"
#include "memory_input.h"

namespace {

TEST(GbkWholePrefix, NeverEndsBetweenALeadByteAndItsTrail)
{
    const struct {
        std::string bytes;
        std::size_t whole;
    } rows[] = {
        {"", 0},
        {"abc", 3},
        {"\xd6\xf7", 2},
        {"a\xd6", 1},          // the trail is still to come
        {"\xd6\xf7\xb2", 2},
        {"\xd6" "0", 2},       // '0' is no trail: the lead stands alone
        {"\xd6\x7f\xb2", 2},   // nor is 0x7F
        {"\x80\xff", 2},       // neither begins a pair
        {"\x81\x40\x81", 2},
        {"\xfe\xfe\xfe\xfe", 4},
    };
    for (const auto& row : rows)
        EXPECT_EQ(gbk_whole_prefix(row.bytes.data(), row.bytes.size()), row.whole) << row.bytes;
}

// However the text is handed over, the pieces add up to it, and none ends
// between a lead byte and its trail.
TEST(GbkPieces, CutTextOnlyBetweenCharacters)
{
    const std::string text = "a\xd6\xf7\xb2\xcb" "b\xd6" "0\x80\xfe\xfe\xd6\x7f\xb5\xa5\xd6";
    for (std::size_t given = 1; given <= text.size(); ++given) {
        for (std::size_t cap : {2, 3, 5}) {
            GbkPieces pieces;
            std::string joined;
            for (std::size_t at = 0; at < text.size(); at += given) {
                const char* bytes = text.data() + at;
                std::size_t len = std::min(given, text.size() - at);
                while (len != 0) {
                    char piece[8];
                    std::size_t n = gbk_piece(pieces, bytes, len, piece, cap);
                    ASSERT_LE(n, cap);
                    EXPECT_EQ(gbk_whole_prefix(piece, n), n) << "given " << given << ", cap " << cap;
                    joined.append(piece, n);
                }
            }
            char rest[1];
            joined.append(rest, gbk_rest(pieces, rest));
            EXPECT_EQ(joined, text) << "given " << given << ", cap " << cap;
        }
    }
}

TEST(GbkMarkBroken, ABrokenByteBecomesAMarkAndTheNextCharacterStays)
{
    const struct {
        std::string bytes, shown;
    } rows[] = {
        {"abc", "abc"},
        {"\xd6\xf7\xb2\xcb", "\xd6\xf7\xb2\xcb"},
        {"x\xd6\t4.50", "x?\t4.50"},         // a lead before a tab
        {"\xd6" "0", "?0"},                      // a lead before a byte that is no trail
        {"\xd6\xd6\xf7", "\xd6\xd6?"},        // a lead takes a lead as its trail, the last is alone
        {"\x80\xff\x81\x40", "??\x81\x40"},  // 0x80 and 0xFF begin nothing
        {"a\xd6", "a?"},                         // a lead at the very end
    };
    for (const auto& row : rows) {
        std::string bytes = row.bytes;
        gbk_mark_broken(bytes.data(), bytes.size());
        EXPECT_EQ(bytes, row.shown) << row.bytes;
    }
}

struct Sink {
    std::string text;
    int writes = 0;
    int fail_with = 0;

    static int write(void* sink, const char* bytes, std::size_t len)
    {
        auto& self = *static_cast<Sink*>(sink);
        ++self.writes;
        if (self.fail_with != 0)
            return self.fail_with;
        self.text.append(bytes, len);
        return 0;
    }
};

TEST(Output, WritesOnlyWhenFullOrFlushed)
{
    Sink sink;
    Output out{Sink::write, &sink};
    std::string big(sizeof out.buf + 10, 'x');
    put(out, "ab");
    put(out, 'c');
    put_integer(out, -42);
    EXPECT_EQ(sink.writes, 0);
    put(out, big.data(), big.size());
    EXPECT_EQ(sink.writes, 1);
    EXPECT_TRUE(flush(out));
    EXPECT_EQ(sink.text, "abc-42" + big);
    EXPECT_TRUE(flush(out));
    EXPECT_EQ(sink.writes, 2) << "nothing buffered, nothing written";
}

TEST(Output, TheFirstFailureIsKeptAndWhatFollowsDropped)
{
    Sink sink;
    sink.fail_with = EPIPE;
    Output out{Sink::write, &sink};
    put(out, "lost");
    EXPECT_FALSE(flush(out));
    sink.fail_with = ENOSPC;
    put(out, "also lost");
    EXPECT_FALSE(flush(out));
    EXPECT_EQ(out.error, EPIPE);
    EXPECT_EQ(sink.writes, 1);
}

struct Reports : testing::Test {
    MemoryOutput dialogue_shown, errors_shown;
    Output dialogue{MemoryOutput::write, &dialogue_shown};
    Output errors{MemoryOutput::write, &errors_shown};

    void SetUp() override { bind_reports(errors, dialogue); }
};

TEST_F(Reports, EveryErrnoTheProgramMeetsHasAReasonInWords)
{
    for (int error : {ENOSPC, EACCES, EPERM, EISDIR, EROFS, ENOENT, ENOTDIR, EIO, EFBIG, EMFILE,
                      ENFILE, EPIPE, EBADF, ELOOP, ENAMETOOLONG, ENXIO, EAGAIN, ETXTBSY, EINVAL,
                      EEXIST, EXDEV,
#ifdef EDQUOT
                      EDQUOT,
#endif
                      ENOMEM}) {
        const char* text = reason(error);
        ASSERT_NE(text, nullptr) << error;
        EXPECT_GT(std::strlen(text), 0u);
        EXPECT_EQ(static_cast<unsigned char>(text[0]) & 0x80, 0x80) << error << " in Chinese";
    }
}

TEST_F(Reports, PastTheTableTheNumberAndTheSystemsOwnText)
{
    report_failure("A", "B", ECHILD);
    std::string text = errors_shown.text;
    EXPECT_NE(text.find(std::to_string(ECHILD)), std::string::npos) << text;
    EXPECT_NE(text.find(std::strerror(ECHILD)), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(Reports, TheDialogueWrittenBeforeAReportIsFlushedFirst)
{
    put(dialogue, "asked:");
    report("noticed");
    EXPECT_EQ(dialogue_shown.text, "asked:");
    EXPECT_EQ(errors_shown.text, "noticed\n");
}

}  // namespace
