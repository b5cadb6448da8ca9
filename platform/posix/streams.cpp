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
#include "platform/posix/terminal.h"
#include "platform/posix/syscalls.h"

struct Stream {
    int fd;
};

static Stream output{1};
static Stream error_output{2};
static bool input_terminal, output_terminal, errors_terminal;  // asked once, at the start
static bool stood_in[3];

// Whether fd is a terminal, as isatty tells it, asked through ioctl, the
// call this file asks the terminal with already.
static bool is_terminal(int fd)
{
#ifdef TCGETS
    struct termios settings;
    return sys::ioctl(fd, TCGETS, &settings) == 0;
#else
    return isatty(fd) == 1;
#endif
}

// Opens what stands in for standard descriptor fd, where it lands: the
// lowest descriptor free, which fd is when those below it are open.
static void open_at(int fd, const char* path, int flags)
{
    int got = sys::openat(AT_FDCWD, path, flags | O_NOCTTY);
    if (got >= 0 && got != fd) {
        fcntl(got, F_DUPFD, fd);  // fd itself, the lowest free from fd on
        sys::close(got);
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
    output_terminal = is_terminal(1);
    errors_terminal = is_terminal(2);
    // A closed pipe or a file-size limit is a failed write to report, not a
    // silent end of the run.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool is_stand_in(int fd) { return fd >= 0 && fd <= 2 && stood_in[fd]; }

Stream* standard_output() { return &output; }
Stream* standard_error() { return &error_output; }

Failure write_stream(void* stream, const char* bytes, std::size_t len)
{
    return errno_failure(write_all(static_cast<Stream*>(stream)->fd, bytes, len));
}

Failure finish_stream(void*) { return {}; }

bool output_shown_with_errors()
{
    return output_terminal && errors_terminal;
}

bool output_is_terminal()
{
    return output_terminal;
}

bool errors_are_terminal()
{
    return errors_terminal;
}

bool input_is_terminal()
{
    return input_terminal;
}

bool input_shown_with_errors()
{
    return input_terminal && errors_terminal;
}

std::size_t read_input(void*, char* buf, std::size_t cap, ReadNote& note)
{
    for (;;) {
        ssize_t n = sys::read(0, buf, cap);
        if (n > 0)
            note.typed_ahead = more_at_hand();
        if (n > 0 && input_terminal)
            note.cut = cut_by_terminal(buf, static_cast<std::size_t>(n));
        if (n == 0 && input_terminal && only_waiting())
            continue;
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_for(0, POLLIN);
        } else if (errno != EINTR) {
            note.failure = errno_failure(errno);
            return 0;
        }
    }
}

Discarded drop_typed_ahead(void*)
{
    return input_terminal ? discard_typed_ahead() : Discarded{};
}
