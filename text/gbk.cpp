#include "text/gbk.h"

bool gbk_lead(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}

bool gbk_trail(unsigned char c)
{
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

bool gbk_continues(GbkCharacter& ch, unsigned char c)
{
    if (ch.lead) {
        ch.lead = false;
        if (gbk_trail(c))
            return true;
    }
    ch.lead = gbk_lead(c);
    return false;
}

std::size_t gbk_whole_prefix(const char* bytes, std::size_t len)
{
    GbkCharacter ch;
    for (std::size_t i = 0; i < len; ++i)
        gbk_continues(ch, static_cast<unsigned char>(bytes[i]));
    return ch.lead ? len - 1 : len;
}

void gbk_mark_broken(char* bytes, std::size_t len)
{
    for (std::size_t i = 0; i < len; ++i) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (gbk_lead(c) && i + 1 < len && gbk_trail(static_cast<unsigned char>(bytes[i + 1])))
            ++i;
        else if (gbk_lead(c) || c == 0xFF)
            bytes[i] = '?';
    }
}

std::size_t gbk_piece(GbkPieces& pieces, const char*& bytes, std::size_t& len, char* piece,
                      std::size_t cap)
{
    std::size_t n = gbk_rest(pieces, piece);
    while (n < cap && len != 0) {
        piece[n++] = *bytes++;
        --len;
    }
    std::size_t whole = gbk_whole_prefix(piece, n);
    if (whole < n) {
        pieces.held = piece[whole];
        pieces.holding = true;
    }
    return whole;
}

std::size_t gbk_rest(GbkPieces& pieces, char* piece)
{
    if (!pieces.holding)
        return 0;
    pieces.holding = false;
    piece[0] = pieces.held;
    return 1;
}
