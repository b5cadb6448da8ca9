// Console tokens: input read as runs of bytes separated by white space,
// through one fixed buffer, so that no token of any length takes more memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Fills buf with up to cap bytes of input; returns how many, 0 at its end.
using ReadInput = std::size_t (*)(void* source, char* buf, std::size_t cap);

struct Tokens {
    ReadInput read;
    void* source;
    std::FILE* prompt;    // flushed before we wait for more input
    bool eof = false;     // the source has no more bytes
    bool ended = false;   // a token was wanted after the end of input
    int prompt_error = 0; // errno of the first flush of the prompt that failed
    std::size_t pos = 0;
    std::size_t len = 0;
    char buf[16384] = {};
};

// Writes the text that refuses an answer and asks for it again.
void refuse(std::FILE* out);

// Reads a number token: an optional sign and decimal digits that fit a
// signed 32-bit integer. Any other token is refused on out and the next one
// is read. Returns false, with in.ended set, when the input ends first.
bool read_number(Tokens& in, std::FILE* out, std::int32_t& value);

// Reads a name token into field, NUL-terminated. A longer token keeps its
// longest prefix of whole characters that fits, and shortened is set; the
// rest of the token is dropped. Returns false, with in.ended set, when the
// input ends first.
bool read_name(Tokens& in, char* field, std::size_t size, bool& shortened);
