// Input from memory for the token reader, handed out in chunks of a chosen
// size so that tokens can be split across reads; and output kept in memory.
#pragma once

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>

#include "console/output.h"
#include "console/screen.h"
#include "console/tokens.h"

struct MemoryInput {
    std::string bytes;
    std::size_t chunk = 1 << 20;
    std::size_t pos = 0;

    static std::size_t read(void* source, char* buf, std::size_t cap, ReadNote&)
    {
        auto& self = *static_cast<MemoryInput*>(source);
        std::size_t n = std::min({cap, self.chunk, self.bytes.size() - self.pos});
        std::memcpy(buf, self.bytes.data() + self.pos, n);
        self.pos += n;
        return n;
    }
};

// A failure as a test's message shows it.
inline void PrintTo(const Failure& failure, std::ostream* os)
{
    static const char* const kinds[] = {"none", "errno", "seam", "system"};
    *os << kinds[static_cast<int>(failure.kind)] << ' ' << failure.code;
}

// Everything written to an output, as far as it was flushed.
struct MemoryOutput {
    std::string text;

    static Failure write(void* sink, const char* bytes, std::size_t len)
    {
        static_cast<MemoryOutput*>(sink)->text.append(bytes, len);
        return {};
    }
};

// Everything written to out so far.
inline std::string contents(Output& out)
{
    flush(out);
    return static_cast<MemoryOutput*>(out.sink)->text;
}

// What put writes to an output of its own, flushed.
template <typename Put>
std::string written_by(Put put)
{
    MemoryOutput shown;
    Output out{MemoryOutput::write, &shown};
    put(out);
    return contents(out);
}

// A screen that shows the dialogue, and its notices, on out.
inline Screen screen_of(Output& out)
{
    return Screen{out, out};
}
