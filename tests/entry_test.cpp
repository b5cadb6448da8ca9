#include "contest/entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/report.h"
#include "tests/support/memory_input.h"

namespace {

const std::string retry = "输入错误，请重新输入:";

// A source that hands its bytes over a line at a time, as a terminal does,
// or all at once, as a pipe that was written in one go.
struct Typed {
    std::string bytes;
    bool by_line;
    std::size_t pos = 0;

    static std::ptrdiff_t read(void* source, char* buf, std::size_t cap, ReadNote&)
    {
        auto& self = *static_cast<Typed*>(source);
        std::size_t end = self.bytes.size();
        if (self.by_line) {
            std::size_t eol = self.bytes.find('\n', self.pos);
            end = eol == std::string::npos ? end : eol + 1;
        }
        std::size_t n = std::min(cap, end - self.pos);
        self.bytes.copy(buf, n, self.pos);
        self.pos += n;
        return static_cast<std::ptrdiff_t>(n);
    }
};

struct Console {
    Typed typed;
    MemoryOutput shown, told;
    Output out{MemoryOutput::write, &shown};
    Output errors{MemoryOutput::write, &told};
    Screen screen;
    Tokens in{Typed::read, &typed, &screen};

    Console(std::string bytes, bool terminal, bool by_line) : typed{std::move(bytes), by_line}
    {
        in.terminal = terminal;
        screen.dialogue = &out;
        screen.notices = &errors;
        screen.typed_here = terminal;
        bind_reports(screen);
    }
    ~Console()
    {
        static MemoryOutput dropped;
        static Output nowhere{MemoryOutput::write, &dropped};
        bind_reports(nowhere, nowhere);
    }
};

std::string refused(const std::string& token, const std::string& again)
{
    return "提示：“" + token + "”不是整数；" + again + "\n";
}

const std::vector<std::int32_t> one_to_ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

struct ScoreCase {
    std::string typed;
    bool terminal;
    bool by_line;
    int refusals;
    std::string told;  // on standard error
};

const ScoreCase score_cases[] = {
    // A typo takes back what its line gave: the whole line, typed again, counts once.
    {"1 2 3 x 5\n1 2 3 4 5 6 7 8 9 10\n", false, false, 1, refused("x", "第2位选手的成绩请从第1个起重新输入。")},
    {"1 2 3 x 5\n1 2 3 4 5 6 7 8 9 10\n", true, true, 1, refused("x", "第2位选手的成绩请从第1个起重新输入。")},
    // Earlier lines stay; the rest of the typo's line, a second typo in it too, is dropped.
    {"1 2 3\n4 5 x 7 y\n4 5 6 7 8 9 10\n", false, false, 1, refused("x", "第2位选手的成绩请从第4个起重新输入。")},
    {"1 2 3\n4 5 x 7 y\n4 5 6 7 8 9 10\n", true, true, 1,
     "提示：还需输入7个成绩。\n" + refused("x", "第2位选手的成绩请从第4个起重新输入。")},
    // A line that ends short on a terminal is told what it owes, once.
    {"1 2 3 4 5 6 7 8 9\n10\n", true, true, 0, "提示：还需输入1个成绩。\n"},
    {"1 2 3 4 5 6 7 8 9   \n\n\n10\n", true, true, 0, "提示：还需输入1个成绩。\n"},
    {"1 2 3\n4 5 6 7\n8 9 10", true, true, 0, "提示：还需输入7个成绩。\n提示：还需输入3个成绩。\n"},
    // Not on a pipe, nor where the rest was typed ahead and is at hand.
    {"1 2 3 4 5 6 7 8 9\n10\n", false, true, 0, ""},
    {"1 2 3 4 5 6 7 8 9\n10\n", true, false, 0, ""},
    // After a typo the notice says it all: nothing is owed on top of it.
    {"1 2 x\n1 2 3 4 5 6 7 8 9 10\n", true, true, 1, refused("x", "第2位选手的成绩请从第1个起重新输入。")},
};

const std::string first_ten = "0 0 0 0 0 0 0 0 0 0\n";  // the first contestant's, on a line of their own

// What operation 2 shows as a contestant's scores are all in.
std::string echo(const std::vector<std::int32_t>& scores)
{
    std::string text;
    for (std::int32_t v : scores)
        text += std::to_string(v) + "\t";
    return text + "\n";
}
const std::string zeros = echo(std::vector<std::int32_t>(10, 0));
const std::string ask_second = "2位选手的成绩 (请输入十个[0,10]数, eg：1 2 ...)：";

TEST(Inputscore, ARefusedValueTakesBackItsLine)
{
    for (const auto& row : score_cases) {
        Console c(first_ten + row.typed, row.terminal, row.by_line);
        std::int32_t score[20] = {};
        EXPECT_EQ(Inputscore(score, 20, c.in, c.screen), 20);
        EXPECT_EQ(std::vector<std::int32_t>(score + 10, score + 20), one_to_ten) << row.typed;
        std::string retries;
        for (int i = 0; i < row.refusals; ++i)
            retries += retry;
        // The first contestant is echoed once its line ends, before any typo after it.
        EXPECT_EQ(contents(c.out), zeros + ask_second + retries + echo(one_to_ten)) << row.typed;
        EXPECT_EQ(contents(c.errors), row.told) << row.typed;
        EXPECT_FALSE(c.in.ended);
    }
}

struct PlayerCase {
    std::string typed;
    bool terminal;
    std::string told;
};

const PlayerCase player_cases[] = {
    // A line of more than one contestant's is dropped whole, and the notice says so.
    {"7 Tom 8 Ann l Bob\n7 Tom 8 Ann 9 Bob\n", false, refused("l", "本行已作废，请从第1位选手的编号起重新输入本行。")},
    {"7\nTom 8 Ann x\nTom 8 Ann 9 Bob\n", false, refused("x", "本行已作废，请从第1位选手的姓名起重新输入本行。")},
    {"7 Tom\n8 Ann 9x\n8 Ann 9 Bob\n", false, refused("9x", "本行已作废，请从第2位选手的编号起重新输入本行。")},
    {"7 Tom\n8x Ann\n8 Ann 9 Bob\n", false, refused("8x", "请从第2位选手的编号起重新输入。")},
    {"7 Tom\n8\nAnn 9 Bob\n", true,
     "提示：还需输入2位选手的编号和姓名。\n提示：还需输入第2位选手的姓名，以及另外1位选手的编号和姓名。\n"},
    {"7 Tom 8 Ann 9\nBob\n", true, "提示：还需输入第3位选手的姓名。\n"},
};

TEST(Inistplayer, ARefusedNumberTakesBackItsLine)
{
    for (const auto& row : player_cases) {
        Console c(row.typed, row.terminal, true);
        player a[3] = {};
        Inistplayer(a, 3, c.in, c.screen);
        EXPECT_EQ(a[0].num, 7) << row.typed;
        EXPECT_STREQ(a[0].name, "Tom") << row.typed;
        EXPECT_EQ(a[1].num, 8) << row.typed;
        EXPECT_STREQ(a[1].name, "Ann") << row.typed;
        EXPECT_EQ(a[2].num, 9) << row.typed;
        EXPECT_STREQ(a[2].name, "Bob") << row.typed;
        EXPECT_EQ(contents(c.errors), row.told) << row.typed;
    }
}

TEST(Inputscore, ATypoTakesBackWhatItsLineGaveEveryContestant)
{
    // The first contestant's scores and the second's, on one line with a
    // typo: nothing of the line stands, and the line typed again counts once.
    const std::string line = "1 2 3 4 5 6 7 8 9 10 1 2 3 4 5 6 7 8 9 10";
    for (bool by_line : {false, true}) {
        Console c(line.substr(0, 28) + " x " + line.substr(29) + "\n" + line + "\n", by_line, by_line);
        std::int32_t score[20] = {};
        Inputscore(score, 20, c.in, c.screen);
        EXPECT_EQ(std::vector<std::int32_t>(score, score + 10), one_to_ten);
        EXPECT_EQ(std::vector<std::int32_t>(score + 10, score + 20), one_to_ten);
        // Nothing was echoed before the typo, and its notice says the line is dropped whole.
        EXPECT_EQ(contents(c.out), retry + echo(one_to_ten) + ask_second + echo(one_to_ten));
        EXPECT_EQ(contents(c.errors), refused("x", "本行已作废，请从第1位选手的第1个成绩起重新输入本行。"));
    }
}

// A source handed over in the chunks given, each one noted as having more
// at hand after it (a pipe's buffer full), so that no read waits.
struct Chunks {
    std::vector<std::string> chunks;
    std::size_t next = 0;

    static std::ptrdiff_t read(void* source, char* buf, std::size_t cap, ReadNote& note)
    {
        auto& self = *static_cast<Chunks*>(source);
        if (self.next == self.chunks.size())
            return 0;
        const std::string& chunk = self.chunks[self.next++];
        note.typed_ahead = self.next < self.chunks.size();
        std::size_t n = std::min(cap, chunk.size());
        chunk.copy(buf, n);
        return static_cast<std::ptrdiff_t>(n);
    }
};

// A read that ends right after contestant 1's tenth score, with more at
// hand, then a typo. On the next line: that line began after contestant
// 1's, so contestant 1 is echoed first, then the refusal, which takes back
// none of it. On contestant 1's own line: nothing was waited for, so the
// line is taken back whole, its echo never shown.
TEST(Inputscore, AReadEndingAfterAContestantsLastScoreKeepsItOnlyWhereTheTypoIsOnTheNextLine)
{
    struct Row {
        const char* then;          // what the next read gives
        std::size_t kept_from;     // where in the scores one to ten stand
        std::string shown, told;
    };
    const Row rows[] = {
        {"\nx 9\n1 2 3 4 5 6 7 8 9 10\n", 10, zeros + ask_second + retry + echo(one_to_ten),
         refused("x", "第2位选手的成绩请从第1个起重新输入。")},
        {" x\n1 2 3 4 5 6 7 8 9 10\n1 2 3 4 5 6 7 8 9 10\n", 0,
         retry + echo(one_to_ten) + ask_second + echo(one_to_ten),
         refused("x", "本行已作废，请从第1位选手的第1个成绩起重新输入本行。")},
    };
    for (const Row& row : rows)
        for (const char* first : {"0 0 0 0 0 0 0 0 0 0", "0 0 0 0 0 0 0 0 0 0 "}) {
            Chunks chunks{{first, row.then}};
            MemoryOutput shown, told;
            Output out{MemoryOutput::write, &shown}, errors{MemoryOutput::write, &told};
            Screen screen;
            screen.dialogue = &out;
            screen.notices = &errors;
            bind_reports(screen);
            Tokens in{Chunks::read, &chunks, &screen};
            std::int32_t score[20] = {};
            EXPECT_EQ(Inputscore(score, 20, in, screen), 20);
            EXPECT_EQ(std::vector<std::int32_t>(score + row.kept_from, score + row.kept_from + 10), one_to_ten)
                << '"' << first << row.then << '"';
            EXPECT_EQ(contents(out), row.shown) << '"' << first << row.then << '"';
            EXPECT_EQ(contents(errors), row.told) << '"' << first << row.then << '"';
            static MemoryOutput dropped;
            static Output nowhere{MemoryOutput::write, &dropped};
            bind_reports(nowhere, nowhere);
        }
}

TEST(Inputscore, TheEndOfInputAfterATypoTakesNothingMore)
{
    Console c(first_ten + "1 2 x 4 5", false, false);
    std::int32_t score[20] = {};
    EXPECT_EQ(Inputscore(score, 20, c.in, c.screen), 10);
    EXPECT_TRUE(c.in.ended);
    EXPECT_EQ(contents(c.out), zeros + ask_second + retry);
}

}  // namespace
