// The terminal standard input is typed on, on POSIX. Each call is made
// only where standard input is a terminal.
#pragma once

#include <cstddef>

#include "system/system.h"

// Whether a read of n bytes was a line the terminal cut at its limit.
bool cut_by_terminal(const char* bytes, std::size_t n);

// Whether input holds what the next read takes without waiting (on any
// standard input: what a pipe or a file has left, too).
bool more_at_hand();

// Whether a terminal that handed over nothing was only waiting for a key
// (it hands over keys, with no minimum): waits until one or a hang-up
// comes, and is true where a key did.
bool only_waiting();

// Discards what the terminal has had typed and not yet handed over, and
// what comes until it has been quiet a moment (system/system.h).
Discarded discard_typed_ahead();
