// Writing to a file descriptor, for the standard streams and the
// replacement alike.
#pragma once

#include <cstddef>

// Writes all len bytes to fd, waiting where it is non-blocking and full.
// Returns 0 or the errno of the failure.
int write_all(int fd, const char* bytes, std::size_t len);

// Waits until fd is ready for events, for a descriptor that another
// program left non-blocking, or a terminal that hands over nothing while
// no key is at hand. False where it hung up or failed instead.
bool wait_for(int fd, short events);
