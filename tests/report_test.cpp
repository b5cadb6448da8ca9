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

// On a terminal, a name among a notice's texts (a link's target another
// user chose, an attribute's name) moves no cursor and sets no title: its
// controls are shown as a terminal echoes them, the notice's words as they
// are. In a file or a pipe the bytes stay as they are.
TEST(ReportTexts, NamesInANoticeAreShownSafelyOnATerminal)
{
    struct Row {
        bool terminal;
        const char* want;
    } rows[] = {
        {true, "提示：“date.txt”原来的内容另存在“sub^[[31m^[]0;t^G/date.txt.orig-1”中。\n"},
        {false, "提示：“date.txt”原来的内容另存在“sub\x1b[31m\x1b]0;t\a/date.txt.orig-1”中。\n"},
    };
    for (const Row& row : rows) {
        MemoryOutput dialogue_shown, errors_shown;
        Output dialogue{MemoryOutput::write, &dialogue_shown};
        Output errors{MemoryOutput::write, &errors_shown};
        errors.terminal = row.terminal;
        Screen screen{dialogue, errors};
        const char* path = "sub\x1b[31m\x1b]0;t\a/date.txt.orig-1";
        report_texts(screen, {"提示：“", "date.txt", "”原来的内容另存在“", path, "”中。"});
        report_reason(screen, {"提示：未能删除临时文件“", path, "”（"}, errno_failure(EIO), "）。");
        std::string first = errors_shown.text.substr(0, errors_shown.text.find('\n') + 1);
        EXPECT_EQ(first, row.want) << (row.terminal ? "on a terminal" : "in a file");
        EXPECT_EQ(errors_shown.text.find('\x1b') != std::string::npos, !row.terminal)
            << (row.terminal ? "an ESC reached the terminal" : "the bytes in a file were changed");
    }
}

}  // namespace
