// The program on POSIX: file descriptors 0, 1 and 2, and the data file
// replaced through a new file beside it.
#include "app/system.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

struct Stream {
    int fd;
};

static Stream output{1};
static Stream error_output{2};

void start_system()
{
    // A closed pipe or a file-size limit is a failed write to report, not a
    // silent end of the run.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

Stream* standard_output() { return &output; }
Stream* standard_error() { return &error_output; }

// Waits until fd is ready, for a descriptor left non-blocking by someone else.
static void wait_for(int fd, short events)
{
    pollfd p{fd, events, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

std::ptrdiff_t read_input(void*, char* buf, std::size_t cap)
{
    for (;;) {
        ssize_t n = read(0, buf, cap);
        if (n >= 0)
            return n;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            wait_for(0, POLLIN);
        else if (errno != EINTR)
            return -errno;
    }
}

static int write_all(int fd, const char* bytes, std::size_t len)
{
    while (len != 0) {
        ssize_t n = write(fd, bytes, len);
        if (n >= 0) {
            bytes += n;
            len -= static_cast<std::size_t>(n);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_for(fd, POLLOUT);
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

int write_stream(void* stream, const char* bytes, std::size_t len)
{
    return write_all(static_cast<Stream*>(stream)->fd, bytes, len);
}

void finish_stream(Stream*) {}

// Copies text into path[at..]; false when it does not fit.
static bool place(char* path, std::size_t at, const char* text)
{
    std::size_t len = std::strlen(text);
    if (at + len >= PATH_MAX)
        return false;
    std::memcpy(path + at, text, len + 1);
    return true;
}

// Where the folder part of path ends: just after its last '/', or 0.
static std::size_t folder_end(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? static_cast<std::size_t>(slash - path + 1) : 0;
}

// Follows name through symbolic links to the file that takes the content,
// which may not exist yet. Returns 0 or an errno.
static int resolve(const char* name, char* path)
{
    if (!place(path, 0, name))
        return ENAMETOOLONG;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(path, &st) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode))
            return 0;
        if (hops == 40)
            return ELOOP;
        char target[PATH_MAX];
        ssize_t n = readlink(path, target, sizeof target - 1);
        if (n < 0)
            return errno;
        target[n] = '\0';
        // A relative target is relative to the folder of the link.
        if (!place(path, target[0] == '/' ? 0 : folder_end(path), target))
            return ENAMETOOLONG;
    }
}

// A FIFO or a device takes the content directly, as any program writing
// it would.
static SaveResult write_in_place(int fd, const char* text, std::size_t len)
{
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    int error = write_all(fd, text, len);
    if (close(fd) != 0 && error == 0)
        error = errno;
    return {error, true};
}

// Creates the new file beside path under a name of its own, which says what
// it is should the run be killed before it is renamed.
static int create_beside(const char* path, char* temporary)
{
    for (unsigned n = 0; n < 1000; ++n) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%u", static_cast<long>(getpid()), n);
        if (!place(temporary, 0, path) || !place(temporary, std::strlen(path), suffix)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        // 0666 less the umask: the mode any newly created file gets.
        int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Makes the rename itself last, where the file system can say so.
static void sync_folder(const char* path)
{
    char folder[PATH_MAX];
    std::size_t end = folder_end(path);
    if (!place(folder, 0, end ? path : "."))
        return;
    if (end)
        folder[end] = '\0';
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

SaveResult replace_file(const char* name, const char* text, std::size_t len)
{
    char path[PATH_MAX];
    if (int error = resolve(name, path))
        return {error, false};
    // Open what is there, neither creating nor emptying it, and without
    // waiting for a FIFO's reader: this refuses what the operator may not
    // write, as writing it in place would have.
    struct stat earlier;
    bool exists = false;
    int fd = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        if (fstat(fd, &earlier) != 0) {
            int error = errno;
            close(fd);
            return {error, false};
        }
        if (!S_ISREG(earlier.st_mode))
            return write_in_place(fd, text, len);
        close(fd);
        exists = true;
    } else if (errno != ENOENT) {
        return {errno, false};
    }

    char temporary[PATH_MAX];
    fd = create_beside(path, temporary);
    if (fd < 0)
        return {errno, false};
    int error = 0;
    if (exists) {
        // The replacement keeps the earlier file's permissions, and its
        // owner where we may set it; where we may not, it is ours, as a file
        // we had created would be.
        if (fchown(fd, earlier.st_uid, earlier.st_gid) != 0) {
        }
        if (fchmod(fd, earlier.st_mode & 07777) != 0)
            error = errno;
    }
    if (error == 0)
        error = write_all(fd, text, len);
    if (error == 0 && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && rename(temporary, path) != 0)
        error = errno;
    if (error != 0) {
        unlink(temporary);
        return {error, true};
    }
    sync_folder(path);
    return {0, true};
}
