// Input from memory for the token reader, handed out in chunks of a chosen
// size so that tokens can be split across reads.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "console/tokens.h"

struct MemoryInput {
    std::string bytes;
    std::size_t chunk = 1 << 20;
    std::size_t pos = 0;
    int reads = 0;

    static std::size_t read(void* source, char* buf, std::size_t cap)
    {
        auto& self = *static_cast<MemoryInput*>(source);
        ++self.reads;
        std::size_t n = std::min({cap, self.chunk, self.bytes.size() - self.pos});
        std::memcpy(buf, self.bytes.data() + self.pos, n);
        self.pos += n;
        return n;
    }
};

// Everything written to a temporary stream so far.
inline std::string contents(std::FILE* file)
{
    std::fflush(file);
    long end = std::ftell(file);
    std::string text(static_cast<std::size_t>(end), '\0');
    std::rewind(file);
    std::size_t got = std::fread(&text[0], 1, text.size(), file);
    text.resize(got);
    std::fseek(file, 0, SEEK_END);
    return text;
}
