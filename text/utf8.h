// UTF-8's byte classes, so that UTF-8 text is only ever cut between
// characters.
#pragma once

// The character a UTF-8 text is in the middle of: how many more bytes it
// wants, and the range its next byte must be in to continue it.
struct Utf8Character {
    int due = 0;
    int low = 0x80;
    int high = 0xBF;
};

// Whether byte c continues the character before it, following the text one
// byte at a time from Utf8Character{} at its start. Only Unicode's
// well-formed sequences are characters of more than one byte: a byte that
// begins none (a stray continuation byte, C0, C1, F5 to FF) is a character
// of its own, and so is a lead whose next byte does not continue it.
bool utf8_continues(Utf8Character& ch, unsigned char c);
