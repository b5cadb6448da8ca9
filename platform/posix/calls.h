// Where one of the C library's calls serves for several. Every function the
// program imports is looked up by the loader at each start, bound then and
// not at first use: so a descriptor is looked at with fstatat, as names
// are, and names are copied, compared and formatted here in a few lines
// rather than by the string and formatting calls.
#pragma once

#include <cstddef>

#include <fcntl.h>
#include <sys/stat.h>

// fstat(fd, st), through the call that looks at names.
inline int stat_of(int fd, struct stat* st)
{
#ifdef AT_EMPTY_PATH
    return fstatat(fd, "", st, AT_EMPTY_PATH);
#else
    return fstat(fd, st);
#endif
}
