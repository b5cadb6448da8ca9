// Bytes as a failing row shows them: printable ASCII as it is, any other
// byte in hex, so that a name in either encoding reads the same on any
// terminal.
#pragma once

#include <string>

inline std::string spelled(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    bool in_word = false;
    for (unsigned char c : bytes) {
        bool plain = c > ' ' && c < 0x7F;
        if (!text.empty() && !(plain && in_word))
            text += ' ';
        if (plain) {
            text += static_cast<char>(c);
        } else {
            text += digits[c >> 4];
            text += digits[c & 0xF];
        }
        in_word = plain;
    }
    return text.empty() ? "(nothing)" : text;
}
