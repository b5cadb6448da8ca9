#include "platform/posix/io.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

#include "platform/posix/syscalls.h"

bool wait_for(int fd, short events)
{
    pollfd p{fd, events, 0};
    int n;
    while ((n = sys::poll(&p, 1, -1)) < 0 && errno == EINTR) {
    }
    return n > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

int write_all(int fd, const char* bytes, std::size_t len)
{
    while (len != 0) {
        ssize_t n = sys::write(fd, bytes, len);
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
