// Writing to a file descriptor, for the standard streams and the
// replacement alike, and which standard descriptor was not open.
#pragma once

#include <cstddef>

// Writes all len bytes to fd, waiting where it is non-blocking and full.
// Returns 0 or the errno of the failure.
int write_all(int fd, const char* bytes, std::size_t len);

// Waits until fd is ready for events, for a descriptor that another
// program left non-blocking.
void wait_for(int fd, short events);

// Whether standard descriptor fd holds the stand-in for a stream that was
// not open when the program started (start_system).
bool is_stand_in(int fd);
