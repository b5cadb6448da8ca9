// What the operator sees: the dialogue on standard output, the notices on
// standard error (console/report.h), whether the line shown last is left
// open, and the dialogue held back until the program is about to wait. The
// operations write their dialogue to it; the tokenizer tells it what a read
// brought and asks it to show what is due before a read that may wait.
#pragma once

#include <cstddef>

#include "console/output.h"
#include "system/system.h"

struct Screen {
    Output* dialogue = nullptr;
    Output* notices = nullptr;
    bool one_terminal = false;  // the two are shown on one terminal
    bool typed_here = false;    // input is typed on the terminal that shows the notices, which echoes it
    bool line_open = false;     // what was shown last, typed or written, ends mid-line
    unsigned long notices_written = 0;
    unsigned long notices_then = 0;  // notices_written when line_open was last set
    Output held;  // dialogue written here is shown once the program is about to wait, or let go; never flushed itself
};

// Before a read of input: the held dialogue where the read may wait for the
// operator, then all the dialogue written so far.
void show_before_read(Screen& screen, bool may_wait);

// After a read of n bytes (0 at the end, negative where it failed): what the
// terminal showed of it, and what the system noted.
void note_read(Screen& screen, const char* bytes, std::ptrdiff_t n, const ReadNote& note);

// Whether, input typed here, the line shown last was left open: by what was
// typed, or by a prompt, with no notice since to end it.
bool line_left_open(const Screen& screen);

// Dialogue written to screen.held is shown at the latest before the program
// waits: held until then, or until let go, or withdrawn unseen.
void let_go(Screen& screen);
void withdraw(Screen& screen);

// Whether held dialogue is still unseen.
bool holding(const Screen& screen);
