// The standard streams on POSIX: file descriptors 0, 1 and 2.
#include "platform/platform.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/io.h"
#include "platform/posix/streams.h"

struct Stream {
    int fd;
};

static Stream output{1};
static Stream error_output{2};
static bool input_terminal;
static bool stood_in[3];

// Whether fd is a terminal, as isatty tells it, asked through ioctl, the
// call this file asks the terminal with already.
static bool is_terminal(int fd)
{
#ifdef TCGETS
    struct termios settings;
    return ioctl(fd, TCGETS, &settings) == 0;
#else
    return isatty(fd) == 1;
#endif
}

// Opens what stands in for standard descriptor fd, where it lands: the
// lowest descriptor free, which fd is when those below it are open.
static void open_at(int fd, const char* path, int flags)
{
    int got = openat(AT_FDCWD, path, flags | O_NOCTTY);
    if (got >= 0 && got != fd) {
        fcntl(got, F_DUPFD, fd);  // fd itself, the lowest free from fd on
        close(got);
    }
}

// Puts a stand-in at a standard descriptor that is not open, so that no
// file the program opens later takes its place, and using it fails as a
// closed descriptor does (EBADF). Output gets the root folder, which no
// one can write, nor open for writing through /dev/stdout; input, whose
// first read ends the run, the null device opened for writing.
static void stand_in(int fd)
{
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
        return;
    stood_in[fd] = true;
    if (fd == 0)
        open_at(fd, "/dev/null", O_WRONLY);
    else
        open_at(fd, "/", O_RDONLY | O_DIRECTORY);
}

void start_system()
{
    for (int fd = 0; fd <= 2; ++fd)
        stand_in(fd);
    input_terminal = is_terminal(0);
    // A closed pipe or a file-size limit is a failed write to report, not a
    // silent end of the run.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool is_stand_in(int fd) { return fd >= 0 && fd <= 2 && stood_in[fd]; }

Stream* standard_output() { return &output; }
Stream* standard_error() { return &error_output; }

int write_stream(void* stream, const char* bytes, std::size_t len)
{
    return write_all(static_cast<Stream*>(stream)->fd, bytes, len);
}

int finish_stream(Stream*) { return 0; }

bool output_shown_with_errors()
{
    return is_terminal(1) && is_terminal(2);
}

bool output_is_terminal()
{
    return is_terminal(1);
}

bool input_is_terminal()
{
    return input_terminal && is_terminal(2);
}

// What input holds that the next read takes without waiting: what a pipe
// or a file has left, or the lines a terminal has whole (typed ahead, or
// pasted), since it hands over a line a read.
static bool more_at_hand()
{
    int waiting = 0;
    return ioctl(0, FIONREAD, &waiting) == 0 && waiting > 0;
}

std::ptrdiff_t read_input(void*, char* buf, std::size_t cap, ReadNote& note)
{
    for (;;) {
        ssize_t n = read(0, buf, cap);
        if (n > 0)
            note.typed_ahead = more_at_hand();
        if (n >= 0)
            return n;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            wait_for(0, POLLIN);
        else if (errno != EINTR)
            return -errno;
    }
}

bool drop_typed_ahead(void*)
{
    if (!input_terminal)
        return false;
    bool some = more_at_hand();
#ifdef TCFLSH
    // tcflush(0, TCIFLUSH), asked through ioctl as the terminal is.
    return ioctl(0, TCFLSH, TCIFLUSH) == 0 && some;
#else
    return tcflush(0, TCIFLUSH) == 0 && some;
#endif
}
