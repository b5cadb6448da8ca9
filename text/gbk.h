// GBK's byte classes, so that GBK text is only ever cut between characters.
#pragma once

#include <cstddef>

// A lead byte, 0x81 to 0xFE, which takes one trail byte after it.
bool gbk_lead(unsigned char c);

// A trail byte, 0x40 to 0xFE but 0x7F.
bool gbk_trail(unsigned char c);

// The character a GBK text is in the middle of: whether its last byte is a
// lead that waits for its trail.
struct GbkCharacter {
    bool lead = false;
};

// Whether byte c continues the character before it, following the text one
// byte at a time from GbkCharacter{} at its start: only a trail byte right
// after a lead does. Any other byte is a character of its own, or begins one.
bool gbk_continues(GbkCharacter& ch, unsigned char c);

// The longest prefix of bytes[0..len) that ends between two characters:
// only a lead byte at the very end can be parted from its trail.
std::size_t gbk_whole_prefix(const char* bytes, std::size_t len);

// Puts '?' in place of every byte of bytes[0..len) that begins no whole
// character: 0xFF, and a lead byte whose next byte is no trail (or that
// ends the text). A display then never loses the character after it. 0x80
// is a character of its own, the euro sign in code page 936, as the
// Windows console typed it.
void gbk_mark_broken(char* bytes, std::size_t len);

// GBK text handed on in pieces that each end between two characters: a
// lead byte at the end of what is given is held back for what follows.
struct GbkPieces {
    bool holding = false;
    char held = 0;
};

// Fills piece, of cap bytes (at least 2), with any byte held back and then
// from bytes[0..len), advancing bytes and len past what it took. Returns how
// much of piece to hand on; 0 when all there was is held back.
std::size_t gbk_piece(GbkPieces& pieces, const char*& bytes, std::size_t& len, char* piece,
                      std::size_t cap);

// At the end of the text: what is still held back, a lone lead byte or
// nothing, into piece. Returns its length.
std::size_t gbk_rest(GbkPieces& pieces, char* piece);
