#include "contest/average.h"

#include <cstdint>

// Formatted here rather than by printf because C libraries differ in how
// they round a value that lies halfway, and every eighth ending in 5 does:
// the Windows build must write what the Linux one writes.
void write_average(Output& out, double average)
{
    // An exact multiple of 1/8 times 8 is an exact integer.
    std::int64_t eighths = static_cast<std::int64_t>(average * 8.0);
    bool negative = eighths < 0;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(eighths)
                                       : static_cast<std::uint64_t>(eighths);
    // One eighth is 12.5 hundredths: count in half-hundredths, then round.
    std::uint64_t halves = magnitude * 25;
    std::uint64_t hundredths = halves / 2;
    if (halves % 2 != 0 && hundredths % 2 != 0)
        ++hundredths;

    char text[32];
    char* p = text + sizeof text;
    *--p = static_cast<char>('0' + hundredths % 10);
    *--p = static_cast<char>('0' + hundredths / 10 % 10);
    *--p = '.';
    std::uint64_t whole = hundredths / 100;
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (negative)
        *--p = '-';
    while (text + sizeof text - p < 5)
        *--p = ' ';
    put(out, p, static_cast<std::size_t>(text + sizeof text - p));
}
