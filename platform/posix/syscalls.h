// The system's calls whose interface the kernel gives as the C library
// does: ints, sizes, pointers, no structure of the C library's own (the one
// limit read is converted here, and a 32-bit system's split offsets are
// left to the C library). On
// Linux they are made through syscall(2), one function the loader binds for
// all of them: the program is bound at start (-z now), and each function it
// imports costs the loader some 650 instructions at every start, whether
// the run calls it or not. Imported one by one, these 24 made a session
// 15,300 instructions dearer, 0.084 of plain C's whole session; a call made
// through syscall(2) costs a few instructions more, and a session makes
// some thirty. Elsewhere they are the C library's.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/syscall.h>
#else
#include <csignal>
#include <sys/ioctl.h>
#include <sys/random.h>
#endif

namespace sys {

#ifdef __linux__

// Each argument as the long the kernel takes it as.
template <typename T>
inline long argument(T value)
{
    if constexpr (std::is_null_pointer_v<T>)
        return 0;
    else if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<long>(value);
    else
        return static_cast<long>(value);
}

// The call number, with its arguments; -1 and errno where it fails.
template <typename... Args>
inline long call(long number, Args... args)
{
    return syscall(number, argument(args)...);
}

inline ssize_t read(int fd, void* bytes, std::size_t len) { return call(SYS_read, fd, bytes, len); }
inline ssize_t write(int fd, const void* bytes, std::size_t len) { return call(SYS_write, fd, bytes, len); }
inline int close(int fd) { return static_cast<int>(call(SYS_close, fd)); }

// As the C library's openat, which asks for large files on every system.
inline int openat(int folder, const char* name, int flags, mode_t mode = 0)
{
    return static_cast<int>(call(SYS_openat, folder, name, flags | O_LARGEFILE, mode));
}

template <typename Argument>
inline int ioctl(int fd, unsigned long request, Argument argument)
{
    return static_cast<int>(call(SYS_ioctl, fd, request, argument));
}

inline int fsync(int fd) { return static_cast<int>(call(SYS_fsync, fd)); }
inline int syncfs(int fd) { return static_cast<int>(call(SYS_syncfs, fd)); }
inline int fchmod(int fd, mode_t mode) { return static_cast<int>(call(SYS_fchmod, fd, mode)); }
inline mode_t umask(mode_t mask) { return static_cast<mode_t>(call(SYS_umask, mask)); }

// A 32-bit system's call for a user ID is the one named for 32 bits, where
// it has one; the other takes 16.
inline uid_t geteuid()
{
#ifdef SYS_geteuid32
    return static_cast<uid_t>(call(SYS_geteuid32));
#else
    return static_cast<uid_t>(call(SYS_geteuid));
#endif
}

inline int fchown(int fd, uid_t owner, gid_t group)
{
#ifdef SYS_fchown32
    return static_cast<int>(call(SYS_fchown32, fd, owner, group));
#else
    return static_cast<int>(call(SYS_fchown, fd, owner, group));
#endif
}

inline int unlinkat(int folder, const char* name, int flags)
{
    return static_cast<int>(call(SYS_unlinkat, folder, name, flags));
}

inline ssize_t readlinkat(int folder, const char* name, char* to, std::size_t size)
{
    return call(SYS_readlinkat, folder, name, to, size);
}

// renameat, or where the system has only renameat2, that call with no flags.
inline int renameat(int from_folder, const char* from, int to_folder, const char* to)
{
#ifdef SYS_renameat
    return static_cast<int>(call(SYS_renameat, from_folder, from, to_folder, to));
#else
    return static_cast<int>(call(SYS_renameat2, from_folder, from, to_folder, to, 0));
#endif
}

inline int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags)
{
    return static_cast<int>(call(SYS_renameat2, from_folder, from, to_folder, to, flags));
}

// len random bytes, as getentropy gives them: all of them, or -1.
inline int getentropy(void* bytes, std::size_t len)
{
    char* at = static_cast<char*>(bytes);
    while (len > 0) {
        long n = call(SYS_getrandom, at, len, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        at += n;
        len -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Sends this process the signal, as raise does in a program of one thread.
inline int raise(int signal) { return static_cast<int>(call(SYS_kill, call(SYS_getpid), signal)); }

// Where the system has a poll call of its own (some have only ppoll).
inline int poll(pollfd* fds, nfds_t n, int ms)
{
#ifdef SYS_poll
    return static_cast<int>(call(SYS_poll, fds, n, ms));
#else
    return ::poll(fds, n, ms);
#endif
}

// Through prlimit64, whose limits are 64 bits on every system, as large as
// the system's own or its infinity.
inline int getrlimit(int resource, struct rlimit* limit)
{
    std::uint64_t got[2];
    if (call(SYS_prlimit64, 0, resource, nullptr, got) != 0)
        return -1;
    const std::uint64_t most = static_cast<std::uint64_t>(RLIM_INFINITY);
    limit->rlim_cur = static_cast<rlim_t>(got[0] < most ? got[0] : most);
    limit->rlim_max = static_cast<rlim_t>(got[1] < most ? got[1] : most);
    return 0;
}

// An offset in one argument where it is as wide as a long: a 32-bit
// system splits it in two, as the C library does.
#ifdef __LP64__
inline int ftruncate(int fd, off_t len) { return static_cast<int>(call(SYS_ftruncate, fd, len)); }
inline int fallocate(int fd, int mode, off_t offset, off_t len)
{
    return static_cast<int>(call(SYS_fallocate, fd, mode, offset, len));
}
#else
using ::fallocate;
using ::ftruncate;
#endif

inline ssize_t fgetxattr(int fd, const char* name, void* value, std::size_t size)
{
    return call(SYS_fgetxattr, fd, name, value, size);
}

inline ssize_t getxattr(const char* path, const char* name, void* value, std::size_t size)
{
    return call(SYS_getxattr, path, name, value, size);
}

inline int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags)
{
    return static_cast<int>(call(SYS_fsetxattr, fd, name, value, size, flags));
}

inline ssize_t flistxattr(int fd, char* names, std::size_t size) { return call(SYS_flistxattr, fd, names, size); }
inline int fremovexattr(int fd, const char* name) { return static_cast<int>(call(SYS_fremovexattr, fd, name)); }

#else

using ::close;
using ::fchmod;
using ::fchown;
using ::fsync;
using ::ftruncate;
using ::getentropy;
using ::getrlimit;
using ::geteuid;
using ::ioctl;
using ::openat;
using ::poll;
using ::raise;
using ::read;
using ::readlinkat;
using ::renameat;
using ::umask;
using ::unlinkat;
using ::write;
#ifdef RENAME_NOREPLACE
using ::renameat2;
#endif

#endif

}  // namespace sys
