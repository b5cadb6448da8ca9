// The whole run over a system: the dialogue bound to it, run from the
// banner to its end, and its outputs finished.
#pragma once

#include "console/output.h"
#include "console/screen.h"
#include "console/tokens.h"
#include "system/system.h"

// What one run holds: its buffers and what it has read and shown.
struct Run {
    Output dialogue;
    Output diagnostics;
    Screen screen;
    Tokens in;
};

// Runs one contest over system in run, which no run has used before, and
// writes out what is left. Returns the exit status: that of the contest,
// or 1 where an output could not be written.
int run_program(const System& system, Run& run);
