// One run over a System of memory: each run starts from nothing, whatever
// the run before it left half done.
#include <gtest/gtest.h>

#include <string>

#include "app/run.h"
#include "console/report.h"
#include "tests/support/memory_input.h"

namespace {

struct Ran {
    int status;
    std::string dialogue;
    std::string notices;
};

Failure ended(void*) { return {}; }

SaveResult saved(const char*, const char*, std::size_t, const SaveNotes&) { return {Failure{}, SaveStep::write}; }

Ran run(const std::string& typed, bool terminal)
{
    MemoryInput input;
    input.bytes = typed;
    MemoryOutput dialogue, notices;
    System memory{MemoryInput::read, &input, nullptr, terminal, terminal,
                  MemoryOutput::write, ended, &dialogue, &notices, false, false, false, saved, nullptr};
    Run fresh;
    int status = run_program(memory, fresh);
    return {status, dialogue.text, notices.text};
}

TEST(Run, ARunAfterOneLeftHalfDoneGoesAsTheFirstDid)
{
    struct Row {
        const char* left;  // what the run before ended in the middle of
        const char* typed;
        bool terminal;
    };
    const Row rows[] = {
        {"2\nab", "7\n", false},         // a name half typed, its echo held
        {"1\nx", "7\n", true},           // a refused number, its notices owed
        {"", "1\n1 2 x\n7\n", true},     // input that ended before anything
    };
    for (const Row& row : rows) {
        Ran first = run(row.typed, row.terminal);
        run(row.left, row.terminal);
        Ran again = run(row.typed, row.terminal);
        EXPECT_EQ(again.status, first.status) << "after \"" << row.left << "\", the exit status differs";
        EXPECT_EQ(again.dialogue, first.dialogue) << "after \"" << row.left << "\", the dialogue differs";
        EXPECT_EQ(again.notices, first.notices) << "after \"" << row.left << "\", the notices differ";
    }
}

}  // namespace
