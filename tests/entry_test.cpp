#include "contest/entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/memory_input.h"

namespace {

const std::string retry = "输入错误，请重新输入:";

// A source that hands its bytes over a line at a time, as a terminal does,
// or all at once, as a pipe that was written in one go.
struct Typed {
    std::string bytes;
    bool by_line;
    std::size_t pos = 0;

    static std::size_t read(void* source, char* buf, std::size_t cap, ReadNote&)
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
        return n;
    }
};

struct Console {
    Typed typed;
    MemoryOutput shown, told;
    Output out{MemoryOutput::write, &shown};
    Output errors{MemoryOutput::write, &told};
    Screen screen;
    Tokens in{Typed::read, &typed, &screen};
    Asker ask{in, screen};

    Console(std::string bytes, bool terminal, bool by_line)
        : typed{std::move(bytes), by_line}, screen{out, errors, false, terminal}
    {
        in.terminal = terminal;
    }
};

std::string refused(const std::string& token, const std::string& again)
{
    return "提示：“" + token + "”不是整数；" + again + "\n";
}

// The numbers from first to last, one space between each.
std::string counting(int first, int last)
{
    std::string text;
    for (int v = first; v <= last; ++v)
        text += (v == first ? "" : " ") + std::to_string(v);
    return text;
}

// A contestant's scores 1 to M, typed on a line of their own.
const std::string all_scores = counting(1, M) + "\n";
const std::vector<std::int32_t> one_to_m = [] {
    std::vector<std::int32_t> v;
    for (int i = 1; i <= M; ++i)
        v.push_back(i);
    return v;
}();

std::string owed(int n)
{
    return "提示：还需输入" + std::to_string(n) + "个成绩。\n";
}

struct ScoreCase {
    std::string typed;
    bool terminal;
    bool by_line;
    int refusals;
    std::string told;  // on standard error
};

// The second contestant's scores as typed, with typos and short lines in
// them: seven typed on a line or two before the last line, so that the
// rows need seven judges at least.
const ScoreCase score_cases[] = {
    // A typo takes back what its line gave: the whole line, typed again, counts once.
    {"1 2 3 x 5\n" + all_scores, false, false, 1, refused("x", "第2位选手的成绩请从第1个起重新输入。")},
    {"1 2 3 x 5\n" + all_scores, true, true, 1, refused("x", "第2位选手的成绩请从第1个起重新输入。")},
    // Earlier lines stay; the rest of the typo's line, a second typo in it too, is dropped.
    {"1 2 3\n4 5 x 7 y\n" + counting(4, M) + "\n", false, false, 1, refused("x", "第2位选手的成绩请从第4个起重新输入。")},
    {"1 2 3\n4 5 x 7 y\n" + counting(4, M) + "\n", true, true, 1,
     owed(M - 3) + refused("x", "第2位选手的成绩请从第4个起重新输入。")},
    // A line that ends short on a terminal is told what it owes, once.
    {counting(1, M - 1) + "\n" + std::to_string(M) + "\n", true, true, 0, owed(1)},
    {counting(1, M - 1) + "   \n\n\n" + std::to_string(M) + "\n", true, true, 0, owed(1)},
    {"1 2 3\n4 5 6 7\n" + counting(8, M), true, true, 0, owed(M - 3) + (M > 7 ? owed(M - 7) : "")},
    // Not on a pipe, nor where the rest was typed ahead and is at hand.
    {counting(1, M - 1) + "\n" + std::to_string(M) + "\n", false, true, 0, ""},
    {counting(1, M - 1) + "\n" + std::to_string(M) + "\n", true, false, 0, ""},
    // After a typo the notice says it all: nothing is owed on top of it.
    {"1 2 x\n" + all_scores, true, true, 1, refused("x", "第2位选手的成绩请从第1个起重新输入。")},
};

// What operation 2 shows as a contestant's scores are all in.
std::string echo(const std::vector<std::int32_t>& scores)
{
    std::string text;
    for (std::int32_t v : scores)
        text += std::to_string(v) + "\t";
    return text + "\n";
}
const std::vector<std::int32_t> no_scores(M, 0);
const std::string first_scores = [] {  // the first contestant's, all 0
    std::string text = "0";
    for (int j = 1; j < M; ++j)
        text += " 0";
    return text;
}();
const std::string first_line = first_scores + "\n";  // on a line of their own
const std::string zeros = echo(no_scores);
const char* const numerals[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
const std::string ask_second = std::string("2位选手的成绩 (请输入") + numerals[M - 1] + "个[0,10]数, eg：1 2 ...)：";

// Two contestants' scores: the first's, then the second's.
constexpr int two = 2 * M;

TEST(Inputscore, ARefusedValueTakesBackItsLine)
{
    if (M < 7)
        GTEST_SKIP() << "the rows type seven scores before the last line, more than " << M;
    for (const auto& row : score_cases) {
        Console c(first_line + row.typed, row.terminal, row.by_line);
        std::int32_t score[two] = {};
        EXPECT_EQ(Inputscore(score, two, c.ask), two);
        EXPECT_EQ(std::vector<std::int32_t>(score + M, score + two), one_to_m) << row.typed;
        std::string retries;
        for (int i = 0; i < row.refusals; ++i)
            retries += retry;
        // The first contestant is echoed once its line ends, before any typo after it.
        EXPECT_EQ(contents(c.out), zeros + ask_second + retries + echo(one_to_m)) << row.typed;
        EXPECT_EQ(contents(c.errors), row.told) << row.typed;
        EXPECT_FALSE(c.ask.ended());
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
        Inistplayer(a, 3, c.ask);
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
    // typo in place of the second's fifth: nothing of the line stands, and
    // the line typed again counts once.
    const std::string line = counting(1, M) + " " + counting(1, M);
    for (bool by_line : {false, true}) {
        Console c(counting(1, M) + " 1 2 3 4 x " + counting(6, M) + "\n" + line + "\n", by_line, by_line);
        std::int32_t score[two] = {};
        Inputscore(score, two, c.ask);
        EXPECT_EQ(std::vector<std::int32_t>(score, score + M), one_to_m);
        EXPECT_EQ(std::vector<std::int32_t>(score + M, score + two), one_to_m);
        // Nothing was echoed before the typo, and its notice says the line is dropped whole.
        EXPECT_EQ(contents(c.out), retry + echo(one_to_m) + ask_second + echo(one_to_m));
        EXPECT_EQ(contents(c.errors), refused("x", "本行已作废，请从第1位选手的第1个成绩起重新输入本行。"));
    }
}

// A source handed over in the chunks given, each one noted as having more
// at hand after it (a pipe's buffer full), so that no read waits.
struct Chunks {
    std::vector<std::string> chunks;
    std::size_t next = 0;

    static std::size_t read(void* source, char* buf, std::size_t cap, ReadNote& note)
    {
        auto& self = *static_cast<Chunks*>(source);
        if (self.next == self.chunks.size())
            return 0;
        const std::string& chunk = self.chunks[self.next++];
        note.typed_ahead = self.next < self.chunks.size();
        std::size_t n = std::min(cap, chunk.size());
        chunk.copy(buf, n);
        return n;
    }
};

// A read that ends right after contestant 1's last score, with more at
// hand, then a typo. On the next line: that line began after contestant
// 1's, so contestant 1 is echoed first, then the refusal, which takes back
// none of it. On contestant 1's own line: nothing was waited for, so the
// line is taken back whole, its echo never shown.
TEST(Inputscore, AReadEndingAfterAContestantsLastScoreKeepsItOnlyWhereTheTypoIsOnTheNextLine)
{
    struct Row {
        std::string then;          // what the next read gives
        std::size_t kept_from;     // where in the scores one to M stand
        std::string shown, told;
    };
    const Row rows[] = {
        {"\nx 9\n" + all_scores, M, zeros + ask_second + retry + echo(one_to_m),
         refused("x", "第2位选手的成绩请从第1个起重新输入。")},
        {" x\n" + all_scores + all_scores, 0, retry + echo(one_to_m) + ask_second + echo(one_to_m),
         refused("x", "本行已作废，请从第1位选手的第1个成绩起重新输入本行。")},
    };
    for (const Row& row : rows)
        for (const std::string& first : {first_scores, first_scores + " "}) {
            Chunks chunks{{first, row.then}};
            MemoryOutput shown, told;
            Output out{MemoryOutput::write, &shown}, errors{MemoryOutput::write, &told};
            Screen screen{out, errors};
            Tokens in{Chunks::read, &chunks, &screen};
            Asker ask{in, screen};
            std::int32_t score[two] = {};
            EXPECT_EQ(Inputscore(score, two, ask), two);
            EXPECT_EQ(std::vector<std::int32_t>(score + row.kept_from, score + row.kept_from + M), one_to_m)
                << '"' << first << row.then << '"';
            EXPECT_EQ(contents(out), row.shown) << '"' << first << row.then << '"';
            EXPECT_EQ(contents(errors), row.told) << '"' << first << row.then << '"';
        }
}

TEST(Inputscore, TheEndOfInputAfterATypoTakesNothingMore)
{
    Console c(first_line + "1 2 x 4 5", false, false);
    std::int32_t score[two] = {};
    EXPECT_EQ(Inputscore(score, two, c.ask), M);
    EXPECT_TRUE(c.ask.ended());
    EXPECT_EQ(contents(c.out), zeros + ask_second + retry);
}

}  // namespace
