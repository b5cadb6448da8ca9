#include "console/asking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/memory_input.h"

namespace {

const std::string retry = "输入错误，请重新输入:";
const std::string again = "请从菜单的序号起重新输入。\n";

// A terminal that hands over a line a read: first the lines typed ahead of
// the answer refused, which its discard takes, then those the operator types
// once told.
struct Terminal {
    std::vector<std::string> ahead, later;
    std::size_t next = 0, typed = 0;

    static std::size_t read(void* source, char* buf, std::size_t cap, ReadNote&)
    {
        auto& self = *static_cast<Terminal*>(source);
        const std::string* line = self.next < self.ahead.size()   ? &self.ahead[self.next++]
                                  : self.typed < self.later.size() ? &self.later[self.typed++]
                                                                   : nullptr;
        if (!line)
            return 0;
        std::size_t n = line->copy(buf, cap);
        return n;
    }
    static Discarded drop(void* source)
    {
        auto& self = *static_cast<Terminal*>(source);
        Discarded discarded;
        discarded.some = self.next < self.ahead.size();
        discarded.line_end = discarded.some;
        self.next = self.ahead.size();
        return discarded;
    }
};

struct Asked {
    Terminal typed;
    MemoryOutput shown, told;
    Output out{MemoryOutput::write, &shown};
    Output errors{MemoryOutput::write, &told};
    Screen screen{out, errors, false, true};
    Tokens in{Terminal::read, &typed, &screen};
    Asker ask{in, screen};

    Asked(Terminal source, bool terminal) : typed(std::move(source))
    {
        in.terminal = terminal;
        in.drop_ahead = Terminal::drop;
    }
};

// The menu's answer 2 wanted, after a typo: from a pipe each token is an
// answer of its own; on a terminal a refusal costs the rest of its line and
// the lines typed beyond it, and the notice says what went.
TEST(Asker, TheMenuRefusesEachOtherAnswerAsItsInputIsTyped)
{
    struct Row {
        Terminal typed;
        bool terminal;
        std::string shown, told;
    };
    const Row rows[] = {
        {{{"w 1 2\n"}, {}}, false, retry + retry, ""},
        {{{"w\n"}, {"2\n"}}, true, retry, ""},
        {{{"w 2\n"}, {"2\n"}}, true, retry, "提示：本行其余的内容已丢弃；" + again},
        {{{"w\n", "2\n", "3 4\n"}, {"2\n"}}, true, retry, "提示：本行及之后已输入的内容已丢弃；" + again},
        {{{"w 2\n", "3\n"}, {"2\n"}}, true, retry, "提示：本行及之后已输入的内容已丢弃；" + again},
    };
    for (const Row& row : rows) {
        Asked a(row.typed, row.terminal);
        const std::string typed = row.typed.ahead[0] + (row.terminal ? " (a terminal)" : " (a pipe)");
        EXPECT_TRUE(a.ask.ask_answer(2)) << typed << ": the answer 2 was not taken";
        EXPECT_EQ(contents(a.out), row.shown) << typed;
        EXPECT_EQ(contents(a.errors), row.told) << typed;
        EXPECT_EQ(a.typed.typed, row.terminal ? row.typed.later.size() : 0u) << typed << ": not what the operator typed once told";
    }
}

// One number asked until one is typed: a refusal drops the rest of its line,
// the operator is told, and the next line answers.
TEST(Asker, ANumberIsAskedUntilOneIsTyped)
{
    for (bool terminal : {false, true}) {
        Asked a({{"x 5\n", "7\n"}, {"8\n"}}, terminal);
        std::int32_t value = 0;
        EXPECT_TRUE(a.ask.ask_number(value, {"请再输入。"}));
        // On a terminal the line typed ahead of the refusal goes with it.
        EXPECT_EQ(value, terminal ? 8 : 7);
        EXPECT_EQ(contents(a.out), retry);
        EXPECT_EQ(contents(a.errors), std::string("提示：“x”不是整数；") + (terminal ? "本行之后已输入的内容也已丢弃；" : "") +
                                          "请再输入。\n");
    }
}

}  // namespace
