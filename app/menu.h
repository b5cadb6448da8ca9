// The menu driver: the banner, then the seven operations in their fixed
// order, each once, and the end of the run.
#pragma once

#include <cstdio>

#include "console/tokens.h"

// Runs one contest from the banner to operation 7, reading in and writing
// the dialogue to out. Returns the exit status: 0 after operation 7 when
// everything was done, 1 when the data file failed or the input ended first.
int run_contest(Tokens& in, std::FILE* out);
