#include "text/utf8.h"

bool utf8_continues(Utf8Character& ch, unsigned char c)
{
    if (ch.due != 0 && c >= ch.low && c <= ch.high) {
        --ch.due;
        ch.low = 0x80;
        ch.high = 0xBF;
        return true;
    }
    // E0, ED, F0 and F4 narrow the byte after them, so that no overlong
    // form, surrogate or code point past U+10FFFF is taken for a character.
    ch = Utf8Character{};
    if (c >= 0xC2 && c <= 0xDF) {
        ch.due = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        ch.due = 2;
        ch.low = c == 0xE0 ? 0xA0 : 0x80;
        ch.high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        ch.due = 3;
        ch.low = c == 0xF0 ? 0x90 : 0x80;
        ch.high = c == 0xF4 ? 0x8F : 0xBF;
    }
    return false;
}
