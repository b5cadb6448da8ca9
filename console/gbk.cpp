#include "console/gbk.h"

bool gbk_lead(unsigned char c)
{
    return c >= 0x81 && c <= 0xFE;
}

bool gbk_trail(unsigned char c)
{
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

std::size_t gbk_whole_prefix(const char* bytes, std::size_t len)
{
    std::size_t i = 0;
    while (i < len) {
        if (!gbk_lead(static_cast<unsigned char>(bytes[i])))
            ++i;
        else if (i + 1 == len)
            return i;
        else
            i += gbk_trail(static_cast<unsigned char>(bytes[i + 1])) ? 2 : 1;
    }
    return i;
}
