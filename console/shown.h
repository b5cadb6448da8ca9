// Bytes that were typed, as a notice shows them again, so that the notice
// stays readable on any stream: whole characters as they are; a control
// byte as a terminal echoes it (^@ for NUL, ^[ for ESC, ^? for DEL); a C1
// control, or an invisible or bidirectional format character, by its code
// (<U+202E>); and each byte that begins no whole character by its value
// (<81>), so that no reader joins it to the character after it.
#pragma once

#include <cstddef>

#include "console/output.h"

// The most a byte shown takes: <81> for one byte, <U+202E> for three.
constexpr std::size_t shown_per_byte = 4;

// Shows the whole characters of bytes[0..len) that end within the first
// limit bytes into out, NUL-terminated; out holds at least
// limit * shown_per_byte + 1 bytes. A character that len cuts short is
// bytes that begin none. True where some of the bytes are not shown.
bool show_typed(const char* bytes, std::size_t len, std::size_t limit, char* out);

// Adds len bytes shown safely, as above.
void put_shown(Output& out, const char* bytes, std::size_t len);

// Adds a name shown safely, as above, NUL-terminated.
void put_shown_name(Output& out, const char* name);

// Adds lines of text, NUL-terminated, each line's bytes as typed or, where
// out shows it on a terminal, shown safely, and the line ends between them.
void put_lines(Output& out, const char* lines);

// Adds a name as typed; where out shows it on a terminal, shown safely, so
// that no name moves the cursor or turns the lines around it.
inline void put_name(Output& out, const char* name)
{
    if (out.terminal)
        put_shown_name(out, name);
    else
        put(out, name);
}
