#include "contest/average.h"

#include <cstdint>

// Formatted here rather than by printf because C libraries differ in how
// they round a value that lies halfway, as an eighth ending in 5 does: the
// Windows build must write what the Linux one writes.
void write_average(Output& out, double average)
{
    // The trimmed total, found again: the average times its divisor lies
    // within a rounding of that integer.
    constexpr std::uint64_t kept = M - 2;
    double product = average * static_cast<double>(kept);
    std::int64_t total = static_cast<std::int64_t>(product < 0 ? product - 0.5 : product + 0.5);
    bool negative = total < 0;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(total)
                                       : static_cast<std::uint64_t>(total);
    // Hundredths of the exact quotient, a remainder of half the divisor
    // rounded to the even digit. Only with eight scores kept does a
    // quotient lie halfway, and then the double holds it exactly, as printf
    // sees it.
    std::uint64_t hundredths = magnitude * 100 / kept;
    std::uint64_t twice_left = magnitude * 100 % kept * 2;
    if (twice_left > kept || (twice_left == kept && hundredths % 2 != 0))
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
