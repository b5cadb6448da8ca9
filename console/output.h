// Console output: text gathered in one buffer and handed to a sink when the
// buffer is full or when the program is about to wait, so that a run costs
// one write per wait, not one per message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "system/system.h"

struct Output {
    Output() = default;
    // The buffer is left as it is: only its first len bytes are ever read.
    Output(WriteOutput write_to, void* sink_to) : write(write_to), sink(sink_to) {}

    WriteOutput write = nullptr;
    void* sink = nullptr;
    EndText end_text = nullptr;  // where the sink is told a text ends; null where it need not be
    Failure error;  // the first write that failed; what follows is dropped
    bool terminal = false;  // the sink shows its text on a terminal (a console): typed text goes there shown safely
    std::size_t len = 0;
    char buf[16384];
};

// Adds a NUL-terminated text, len bytes, or one byte.
void put(Output& out, const char* text);
void put(Output& out, const char* bytes, std::size_t len);
void put(Output& out, char c);

// A signed decimal integer as "%d" writes it, NUL-terminated: for a text
// that is put together before it is written.
struct Decimal {
    explicit Decimal(std::int64_t value);
    char text[21];  // a sign and 19 digits at most
    std::size_t len;
};

// Adds a signed decimal integer, as "%d" writes it.
void put_integer(Output& out, std::int64_t value);

// Hands what is buffered to the sink. False once any write has failed.
bool flush(Output& out);

// Hands what is buffered to the sink and tells it that the text ends
// there. False once any write has failed.
bool end_text(Output& out);
