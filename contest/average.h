// How the contest's averages are written, the same on every platform.
#pragma once

#include "console/output.h"
#include "contest/state.h"

// An average as "%5.2f" writes it: two digits after the point, right-aligned
// in at least five characters, a halfway value rounded to the even digit.
// The value must be a trimmed total divided by M - 2, as every average is.
void write_average(Output& out, double average);
