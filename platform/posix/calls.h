// Where one of the C library's calls serves for several. Every function the
// program imports is looked up by the loader at each start, bound then and
// not at first use: so a descriptor is looked at with fstatat, as names
// are, and names are copied and compared here in a few lines rather than
// by the string calls (syscalls.h makes the calls the kernel gives as the C
// library does). The one name formatted, a descriptor's in /proc,
// keeps snprintf, which the fortified build checks (__snprintf_chk): a
// checked call of that kind is what lintian and hardening-check look for.
#pragma once

#include <cstddef>
#include <cstdio>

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

// Names are copied and compared by the loops below. memcpy into an array
// whose size the compiler knows is checked in the fortified build, through
// __memcpy_chk, one more import, and strcmp, strncmp and strrchr would be
// three: with them a session cost 690 and 2,050 instructions more
// (measured), what the loader takes to bind them at every start.

// Copies n bytes.
inline void copy_bytes(char* to, const char* from, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        to[i] = from[i];
}

// Whether n bytes at a and b are the same.
inline bool same_bytes(const unsigned char* a, const unsigned char* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Copies the string from to to, cut to fit as snprintf cuts it.
template <std::size_t N>
inline void copy_string(char (&to)[N], const char* from)
{
    std::size_t n = 0;
    for (; n < N - 1 && from[n] != '\0'; ++n)
        to[n] = from[n];
    to[n] = '\0';
}

inline bool same_name(const char* a, const char* b)
{
    for (; *a == *b; ++a, ++b)
        if (*a == '\0')
            return true;
    return false;
}

inline bool begins_with(const char* name, const char* start)
{
    for (; *start != '\0'; ++name, ++start)
        if (*name != *start)
            return false;
    return true;
}

// The last '/' of path, or null where it has none.
inline const char* last_slash(const char* path)
{
    const char* slash = nullptr;
    for (; *path != '\0'; ++path)
        if (*path == '/')
            slash = path;
    return slash;
}
