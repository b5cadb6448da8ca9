// libFuzzer target: arbitrary bytes as the operator's input, run to the end
// of the dialogue. The bytes come in small chunks so that tokens and lines
// straddle the reader's refills.
#include <cstdint>
#include <cstdlib>

#include "app/menu.h"
#include "contest/state.h"
#include "tests/support/memory_input.h"

namespace {

int discard(void*, const char*, std::size_t) { return 0; }

MemoryInput input;
Output console{discard, nullptr};
Output errors{discard, nullptr};
Screen screen;
Tokens tokens{MemoryInput::read, &input, &screen};

// The data file stays in memory, checked for its lines, the contest players'
// and the one appended: replacing it on disk is the platform's work, not
// the dialogue's.
SaveResult save(const char*, const char* text, std::size_t len, const SaveNotes&)
{
    std::size_t lines = 0;
    for (std::size_t i = 0; i < len; ++i)
        lines += text[i] == '\n';
    if (lines != static_cast<std::size_t>(N) + 1 || len == 0 || text[len - 1] != '\n')
        std::abort();
    return {0, SaveStep::write};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Nothing of one input's run is left for the next.
    input = MemoryInput{};
    input.bytes.assign(reinterpret_cast<const char*>(data), size);
    input.chunk = size % 16 + 1;
    tokens = Tokens{MemoryInput::read, &input, &screen};
    // Half the inputs as typed at a terminal, which is told what a short line owes.
    tokens.terminal = size % 2 == 1;
    screen = Screen{console, errors, false, tokens.terminal};
    console.len = 0;
    console.error = 0;
    errors.len = 0;
    errors.error = 0;
    int status = run_contest(tokens, screen, save);
    if (status != 0 && status != 1)
        std::abort();
    return 0;
}
