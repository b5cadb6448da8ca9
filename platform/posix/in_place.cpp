// The steps of a replacement on POSIX that write the earlier file in
// place: the turn two runs take at one file, the copy of its earlier
// content kept beside it, and the write itself.
#include "platform/replace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/codes.h"
#include "platform/posix/calls.h"
#include "platform/posix/io.h"
#include "platform/posix/syscalls.h"
#include "target.h"

// A write lock over the whole file, held by the open file description
// until it closes (where the system has such locks; else by the process).
// A reader's lock stands in its way as a writer's does.
#ifdef F_OFD_SETLK
constexpr int set_lock = F_OFD_SETLK;
constexpr int get_lock = F_OFD_GETLK;
#else
constexpr int set_lock = F_SETLK;
constexpr int get_lock = F_GETLK;
#endif

int take_turn(Target& t, Turn turn)
{
    if (t.fd < 0)
        return 0;
    struct flock whole{};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    int set;
    while ((set = fcntl(t.fd, set_lock, &whole)) != 0 && errno == EINTR) {
    }
    if (set == 0)
        return 0;
    // No locks on this file system at all: it is written as any program
    // writes it. Any other failure is no turn, and the file is not written.
    if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS)
        return 0;
    if (errno != EAGAIN && errno != EACCES)
        return errno;
    if (turn == Turn::in_place)
        return error_in_use;
    // A new file taking the place leaves a reader what it reads: only
    // another run writing the file in place is waited for. A write lock is
    // held by one holder alone; where runs take open file descriptions'
    // locks, the system tells such a lock with no process (-1), and one
    // that names a process is a program's own (lockf's, as a viewer
    // takes), not a run's.
    struct flock held{};
    held.l_type = F_WRLCK;
    held.l_whence = SEEK_SET;
    if (fcntl(t.fd, get_lock, &held) != 0 || held.l_type != F_WRLCK)
        return 0;
#ifdef F_OFD_SETLK
    return held.l_pid == -1 ? error_in_use : 0;
#else
    return error_in_use;
#endif
}

// Let go of before its removal, as the new file is (replace_steps.cpp).
// False where it could not be removed, and stands still.
static bool drop_copy(Target& t)
{
    if (t.copy_fd < 0)
        return true;
    bool ours = still_named(t.place.folder, t.copy_name, t.copy_st);
    sys::close(t.copy_fd);
    t.copy_fd = -1;
    return !ours || sys::unlinkat(t.place.folder, t.copy_name, 0) == 0;
}

// The earlier content, read through a descriptor of its own on the very
// file that was opened, into the copy; then the copy and its name to the
// disk, before the earlier content is cut. The descriptor is held until
// the file is let go: where the turn is a process's lock, closing any
// descriptor of the file would let go of the turn too.
static bool copied(Target& t)
{
    int from = sys::openat(t.place.folder, t.place.base, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (from < 0)
        return false;
    t.read_fd = from;
    struct stat st;
    bool ok = stat_of(from, &st) == 0 && same_file(st, t.st);
    static char buf[16384];
    while (ok) {
        ssize_t n = sys::read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = write_all(t.copy_fd, buf, static_cast<std::size_t>(n)) == 0;
    }
    return ok && sys::fsync(t.copy_fd) == 0 && (!t.place.readable || sys::fsync(t.place.folder) == 0 || errno == EINVAL);
}

// Where the copy is found from the current folder: by its name where it
// stands there; beside a link's target elsewhere, by its folder's path as
// the system tells it (Linux), so that a notice naming it leads to it.
static void find_copy(Target& t)
{
    copy_string(t.copy_found, t.copy_name);
    struct stat here, there;
    if (fstatat(AT_FDCWD, ".", &here, 0) != 0 || stat_of(t.place.folder, &there) != 0 || same_file(here, there))
        return;
#ifdef __linux__
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", t.place.folder);
    char folder[PATH_MAX];
    ssize_t n = sys::readlinkat(AT_FDCWD, link, folder, sizeof folder);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof folder || folder[0] != '/')
        return;
    int at = static_cast<int>(n);
    std::snprintf(t.copy_found, sizeof t.copy_found, "%.*s%s%s", at, folder, folder[at - 1] == '/' ? "" : "/",
                  t.copy_name);
#endif
}

int keep_copy(Target& t, const char* suffix)
{
    if (t.fd < 0 || t.place.folder < 0 || t.copy_fd >= 0)
        return 0;
    std::size_t tail = std::strlen(suffix);
    std::size_t keep = kept_of_name(std::strlen(t.place.base), tail);
    std::memcpy(t.copy_name, t.place.base, keep);
    std::memcpy(t.copy_name + keep, suffix, tail + 1);
    t.copy_fd = sys::openat(t.place.folder, t.copy_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (t.copy_fd < 0)
        return errno == EEXIST ? EEXIST : 0;
    // Private as it was made, or not at all: a mode made narrower later
    // does not close a descriptor someone opened meanwhile.
    if (stat_of(t.copy_fd, &t.copy_st) != 0 || t.copy_st.st_uid != sys::geteuid() || (t.copy_st.st_mode & 077) != 0 ||
        !copied(t)) {
        // Made exclusively a moment ago, and ours: nothing of it is left.
        sys::close(t.copy_fd);
        t.copy_fd = -1;
        sys::unlinkat(t.place.folder, t.copy_name, 0);
        return 0;
    }
    find_copy(t);
    return 0;
}

const char* copy_name(const Target& t)
{
    return t.copy_fd >= 0 || t.copy_left ? t.copy_found : nullptr;
}

// What could refuse the content is asked first (a file-size limit, the
// room on the disk), so that a failure mostly comes before the file is
// cut.
static int room_for(const Target& t, std::size_t len)
{
    struct rlimit limit;
    if (sys::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && len > limit.rlim_cur)
        return EFBIG;
#ifdef __linux__
    if (len > static_cast<std::size_t>(t.st.st_size) &&
        sys::fallocate(t.fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(len)) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
        return errno;
#else
    (void)t;
#endif
    return 0;
}

// Through the descriptor the kernel's checks opened and the name was
// proven to hold. The file is cut to nothing before the first byte, so
// that it never holds the new content's beginning with the earlier
// content's end after it.
static int cut_and_write(Target& t, const char* text, std::size_t len, Written& written)
{
    int flags = fcntl(t.fd, F_GETFL);
    if (flags >= 0)
        fcntl(t.fd, F_SETFL, flags & ~O_NONBLOCK);
    if (int error = room_for(t, len))
        return error;
    if (sys::ftruncate(t.fd, 0) != 0)
        return errno;
    written = Written::part;
    // The descriptor is the one the target was opened with, never written
    // nor read, and a cut moves no offset: each write goes on from 0.
    for (std::size_t done = 0; done < len;) {
        ssize_t n = sys::write(t.fd, text + done, len - done);
        if (n < 0 && errno != EINTR)
            return errno;
        if (n == 0)
            return EIO;
        if (n > 0)
            done += static_cast<std::size_t>(n);
    }
    written = Written::all;
    return sys::fsync(t.fd) == 0 ? 0 : errno;
}

int write_in_place(Target& t, const char* text, std::size_t len, Written& written)
{
    written = Written::nothing;
    int error = t.fd < 0 ? error_write_in_place : 0;
    // Another run's rename may have put its file in the name's place
    // meanwhile: that file is the one to write.
    if (error == 0 && !still_named(t.place.folder, t.place.base, t.st))
        error = error_path_moved;
    if (error == 0)
        error = cut_and_write(t, text, len, written);
    if (error == 0 && !still_named(t.place.folder, t.place.base, t.st))
        error = error_path_moved;
    // The copy is kept only where the file holds less than the new content
    // confirmed on the disk, and something of its earlier content is gone.
    if (error == 0 || error == error_path_moved || written == Written::nothing)
        t.copy_left = !drop_copy(t);  // one that stands is named
    return error;
}
