// libFuzzer target: arbitrary bytes as the operator's input, run to the end
// of the dialogue. The bytes come in small chunks so that tokens and lines
// straddle the reader's refills.
#include <cstdint>
#include <cstdlib>

#include "app/run.h"
#include "contest/state.h"
#include "tests/support/memory_input.h"

namespace {

Failure discard(void*, const char*, std::size_t) { return {}; }
Failure ended(void*) { return {}; }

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
    return {Failure{}, SaveStep::write};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MemoryInput input;
    input.bytes.assign(reinterpret_cast<const char*>(data), size);
    input.chunk = size % 16 + 1;
    // Half the inputs as typed at a terminal, which is told what a short line owes.
    bool terminal = size % 2 == 1;
    System memory{MemoryInput::read, &input, nullptr, terminal, terminal,
                  discard, ended, nullptr, nullptr, false, false, false, save, nullptr};
    Run run;
    int status = run_program(memory, run);
    if (status != 0 && status != 1)
        std::abort();
    return 0;
}
