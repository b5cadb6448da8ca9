// libFuzzer target: arbitrary bytes as the operator's input, run to the end
// of the dialogue. The bytes come in small chunks so that tokens straddle
// the reader's refills.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "app/menu.h"

namespace {

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
    std::size_t chunk;
};

std::size_t read_input(void* source, char* buf, std::size_t cap)
{
    auto& in = *static_cast<Input*>(source);
    std::size_t n = in.size - in.pos;
    if (n > in.chunk)
        n = in.chunk;
    if (n > cap)
        n = cap;
    std::memcpy(buf, in.data + in.pos, n);
    in.pos += n;
    return n;
}

std::FILE* console;
Tokens tokens{nullptr, nullptr, nullptr};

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
    Input input{data, size, 0, size % 16 + 1};
    tokens = Tokens{read_input, &input, console};
    int status = run_contest(tokens, console);
    if (status != 0 && status != 1)
        std::abort();
    return 0;
}
