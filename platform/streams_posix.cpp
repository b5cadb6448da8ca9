// The standard streams on POSIX: file descriptors 0, 1 and 2.
#include "platform/platform.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/io_posix.h"

struct Stream {
    int fd;
};

static Stream output{1};
static Stream error_output{2};

// Puts a stand-in at a standard descriptor that is not open: the null
// device opened for the other direction, so that using it fails as a
// closed descriptor does (EBADF), and no file the program opens later
// takes its place. The descriptors are filled lowest first, so each open
// lands where it is wanted; where the null device is missing, one end of a
// pipe does the same.
static void stand_in(int fd)
{
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
        return;
    int got = open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    if (got >= 0) {
        if (got != fd) {
            dup2(got, fd);
            close(got);
        }
        return;
    }
    int ends[2];
    if (pipe(ends) != 0)
        return;
    int wanted = fd == 0 ? ends[1] : ends[0];
    int other = fd == 0 ? ends[0] : ends[1];
    if (wanted != fd) {
        dup2(wanted, fd);
        close(wanted);
    }
    if (other != fd)
        close(other);
}

void start_system()
{
    for (int fd = 0; fd <= 2; ++fd)
        stand_in(fd);
    // A closed pipe or a file-size limit is a failed write to report, not a
    // silent end of the run.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

Stream* standard_output() { return &output; }
Stream* standard_error() { return &error_output; }

int write_stream(void* stream, const char* bytes, std::size_t len)
{
    return write_all(static_cast<Stream*>(stream)->fd, bytes, len);
}

int finish_stream(Stream*) { return 0; }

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
