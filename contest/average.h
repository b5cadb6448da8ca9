// How the contest's averages are written, the same on every platform.
#pragma once

#include "console/output.h"

// An average as "%5.2f" writes it: two digits after the point, right-aligned
// in at least five characters, a halfway value rounded to the even digit.
// The value must be a multiple of one eighth, as every trimmed average is.
void write_average(Output& out, double average);
