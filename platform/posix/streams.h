// The standard streams on POSIX, as start_system found them.
#pragma once

// Whether standard descriptor fd holds the stand-in for a stream that was
// not open when the program started (start_system).
bool is_stand_in(int fd);
