// The steps of a replacement on POSIX that open the target: through the
// kernel's own checks, as any program writing it opens it, its folder held
// open; and those that write a target that takes the content as it is.
#include "platform/replace.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/codes.h"
#include "platform/posix/calls.h"
#include "platform/posix/io.h"
#include "platform/posix/streams.h"
#include "platform/posix/links.h"
#include "platform/posix/syscalls.h"
#include "target.h"

// Whether fd is open for access (O_WRONLY or O_RDONLY) on the very file st
// describes: a stand-in, or a stream opened the other way, is not.
static bool is_open_on(int fd, int access, const struct stat& st)
{
    struct stat s;
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && ((flags & O_ACCMODE) == O_RDWR || (flags & O_ACCMODE) == access) &&
           stat_of(fd, &s) == 0 && same_file(s, st);
}

// A link that leads nowhere yet: the system's own look has followed it, so
// its protections have had their say, and the move alone makes its target.
static int resolve_dangling(Target& t, const char* name)
{
    if (int error = follow_links(name, t.place))
        return error;
    // One that ends in /proc names a descriptor that is not open.
    if (t.place.through_proc)
        return ENOENT;
    return t.place.missing ? 0 : error_path_moved;
}

// Follows a link to where it leads, once, before the file is opened: a
// failure there is the run's, and so is one of our standard descriptors
// through /proc that holds a closed stream's stand-in, which fails as that
// stream does. Where the name stands is kept, for the proof after the open
// that it is the very file opened.
static int follow_to_end(Target& t, const char* name)
{
    int error = follow_links(name, t.place);
    if (error == 0 && t.place.through_proc && t.place.base[0] >= '0' && t.place.base[0] <= '2' &&
        t.place.base[1] == '\0' && is_stand_in(t.place.base[0] - '0'))
        error = EBADF;
    return error;
}

// Opens an existing name as fopen("w") opens it, so that the system
// refuses what it refuses any program (a file we may not write; in a shared
// folder, a link or a FIFO that its protections forbid, which they do only
// to an open that may create), but neither emptied nor waiting for a
// FIFO's reader. before is what our look found there.
static int open_target(Target& t, const char* name, const struct stat& before)
{
    t.fd = sys::openat(AT_FDCWD, name, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    // A lease another program holds (a file server's, F_SETLEASE) makes a
    // non-blocking open fail while the open asks it to let go: a file in
    // use, opened again in a moment.
    if (t.fd < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return error_in_use;
    if (t.fd < 0)
        return errno == ENOENT ? error_path_moved : errno;
    // Only where a standard stream could not get its stand-in.
    if (t.fd <= 2)
        return EMFILE;
    if (stat_of(t.fd, &t.st) != 0)
        return errno;
    // Another file than the one we looked at: another program's, or one our
    // open made where the name was removed meanwhile, which no one can tell
    // apart. Begin again with what stands there now.
    return same_file(before, t.st) ? 0 : error_path_moved;
}

// What takes the content as it is: the program's own output, a device or a
// FIFO. Its own input is refused.
static int take_direct(Target& t)
{
    for (int fd : {1, 2}) {
        if (is_open_on(fd, O_WRONLY, t.st)) {
            t.own_stream = fd;
            t.direct = true;
            return 0;
        }
    }
    if (is_open_on(0, O_RDONLY, t.st))
        return error_own_input;
    t.direct = !S_ISREG(t.st.st_mode);
    return 0;
}

// Where the opened file's name stands (found by following its links where
// it is one, else now), which must be the very file the system opened; a
// file reached through /proc is written in place.
static int find_name(Target& t, const char* name, bool followed)
{
    if (!followed)
        if (int error = follow_links(name, t.place))
            return error;
    if (t.place.through_proc) {
        t.direct = true;
        return 0;
    }
    if (t.place.missing || !still_named(t.place.folder, t.place.base, t.st))
        return error_path_moved;
    // In a sticky folder only the file's owner, the folder's or root may put
    // another file in its place: known now, before anything is made.
    struct stat folder;
    uid_t me = sys::geteuid();
    t.kept_by_owner = stat_of(t.place.folder, &folder) == 0 && (folder.st_mode & S_ISVTX) && me != 0 &&
                      t.st.st_uid != me && folder.st_uid != me;
    return 0;
}

int resolve(Target& t, const char* name)
{
    struct stat before;
    if (fstatat(AT_FDCWD, name, &before, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return errno;
        // Nothing by that name, not even a link: there is nothing to open,
        // and the move alone makes the file.
        return place_of_new(name, t.place);
    }
    // A link is followed once: by the system's look, then by ours, which
    // the name found must match once the file is open.
    bool linked = S_ISLNK(before.st_mode);
    if (linked && fstatat(AT_FDCWD, name, &before, 0) != 0)
        return errno == ENOENT ? resolve_dangling(t, name) : errno;
    if (linked)
        if (int error = follow_to_end(t, name))
            return error;
    if (int error = open_target(t, name, before))
        return error;
    if (int error = take_direct(t))
        return error;
    return t.direct ? 0 : find_name(t, name, linked);
}

bool direct(const Target& t) { return t.direct; }

// A FIFO or a device takes the content directly, as any program writing it
// would; a file reached through /proc gets it after what it holds; the
// program's own output gets it through its descriptor, in its place in the
// dialogue.
int write_direct(Target& t, const char* text, std::size_t len)
{
    int flags = fcntl(t.fd, F_GETFL);
    if (flags >= 0) {
        flags &= ~O_NONBLOCK;
        if (t.place.through_proc && S_ISREG(t.st.st_mode))
            flags |= O_APPEND;
        fcntl(t.fd, F_SETFL, flags);
    }
    int error = write_all(t.own_stream >= 0 ? t.own_stream : t.fd, text, len);
    // What a device or a FIFO could not take may show only at its close.
    if (sys::close(t.fd) != 0 && error == 0)
        error = errno;
    t.fd = -1;
    return error;
}
