// A text's bytes as an encoding's rule classes them: "b" where a byte
// begins a character (or is one), "c" where it continues the one before.
#pragma once

#include <string>

template <typename Character, typename Continues>
std::string byte_classes(const std::string& bytes, Continues continues)
{
    Character ch;
    std::string seen;
    for (unsigned char c : bytes)
        seen += continues(ch, c) ? 'c' : 'b';
    return seen;
}
