#include "console/report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/memory_input.h"

namespace {

struct Reports : testing::Test {
    MemoryOutput dialogue_shown, errors_shown;
    Output dialogue{MemoryOutput::write, &dialogue_shown};
    Output errors{MemoryOutput::write, &errors_shown};
    Screen screen{dialogue, errors};
};

TEST_F(Reports, TheDialogueWrittenBeforeAReportIsFlushedFirst)
{
    put(dialogue, "asked:");
    report(screen, "noticed");
    EXPECT_EQ(dialogue_shown.text, "asked:");
    EXPECT_EQ(errors_shown.text, "noticed\n");
}

// Each write a sink was handed, one string a write.
struct Writes {
    std::vector<std::string> each;
    static Failure write(void* sink, const char* bytes, std::size_t len)
    {
        static_cast<Writes*>(sink)->each.emplace_back(bytes, len);
        return {};
    }
    static Failure end(void* sink)
    {
        static_cast<Writes*>(sink)->each.emplace_back("<end>");
        return {};
    }
};

// A notice of many texts is handed to the sink in one write, so that
// another writer to the same log cannot land inside it.
TEST(ReportTexts, ANoticeIsOneWrite)
{
    Writes writes, shown;
    Output errors{Writes::write, &writes}, dialogue{Writes::write, &shown};
    Screen screen{dialogue, errors};
    report(screen, "提示：“", "abc", "”。");
    report_texts(screen, {"a", "b"}, {"c", "d"});
    report_reason(screen, {"错误：", "x"}, errno_failure(EIO), "。");
    ASSERT_EQ(writes.each.size(), 3u);
    EXPECT_EQ(writes.each[0], "提示：“abc”。\n");
    EXPECT_EQ(writes.each[1], "abcd\n");
}

// A kept name that ends in a lone GBK lead byte is a text of its own: the
// sink is told where it ends, so that a console does
// not join the byte to the closing quote. A whole name is written in one.
TEST(ReportTexts, ANameEndingInALoneLeadByteEndsThereForTheSink)
{
    if (!CONTEST_CONSOLE_GBK)
        GTEST_SKIP() << "GBK text only";
    Writes writes, shown;
    Output errors{Writes::write, &writes}, dialogue{Writes::write, &shown};
    errors.end_text = Writes::end;
    Screen screen{dialogue, errors};
    report(screen, "<", "abcdef\x81", ">");
    report(screen, "<", "abcdef\x81\x40", ">");
    std::vector<std::string> want{"<abcdef\x81", "<end>", ">\n", "<abcdef\x81\x40>\n"};
    EXPECT_EQ(writes.each, want);
}

}  // namespace
