// The whole run over a system: the dialogue bound to it, run from the
// banner to its end, and its outputs finished.
#pragma once

#include "system/system.h"

// Runs one contest over system, each run with buffers of its own, and
// writes out what is left. Returns the exit status: that of the contest,
// or 1 where an output could not be written.
int run_program(const System& system);
