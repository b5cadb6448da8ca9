// libFuzzer target: arbitrary bytes as the operator's input, run to the end
// of the dialogue. The bytes come in small chunks so that tokens straddle
// the reader's refills.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "app/menu.h"
#include "tests/memory_input.h"

namespace {

MemoryInput input;
std::FILE* console;
Tokens tokens{MemoryInput::read, &input, nullptr};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The run writes date.txt into the current folder: keep it out of the way.
    char folder[] = "/tmp/contest-fuzz-XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0)
        std::abort();
    console = std::fopen("/dev/null", "w");
    return console ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    input.bytes.assign(reinterpret_cast<const char*>(data), size);
    input.chunk = size % 16 + 1;
    input.pos = 0;
    tokens = Tokens{MemoryInput::read, &input, console};
    int status = run_contest(tokens, console);
    if (status != 0 && status != 1)
        std::abort();
    return 0;
}
