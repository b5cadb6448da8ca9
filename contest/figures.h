// How the contest's figures are written, the same on every platform.
#pragma once

#include <cstdint>
#include <cstdio>

// A signed decimal integer, as "%d" writes it.
void write_integer(std::FILE* out, std::int64_t value);

// An average as "%5.2f" writes it: two digits after the point, right-aligned
// in at least five characters, a halfway value rounded to the even digit.
// The value must be a multiple of one eighth, as every trimmed average is.
void write_average(std::FILE* out, float average);
