// The steps of a replacement on POSIX: the target opened through the
// kernel's own checks, its folder held open, the new file made and renamed
// through that folder.
#include "platform/replace.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __APPLE__
#include <sys/random.h>
#endif

#include "console/io.h"
#include "console/report.h"
#include "platform/access_posix.h"
#include "platform/io_posix.h"
#include "platform/keep_posix.h"
#include "platform/links_posix.h"

struct Target {
    int fd = -1;             // the target as the system opened it; -1 where no name stood
    struct stat st;          // what it was when opened
    int own_stream = -1;     // 1 or 2 where it is the program's own output
    bool in_place = false;   // takes the content as it is
    Place place;             // where its name stands
    int made_fd = -1;        // the new file
    struct stat made_st;
    bool moved = false;      // the new file has taken the target's place
    char made_name[name_limit + 1];
};

static Target target;

Target& fresh_target()
{
    target = Target{};
    return target;
}

static bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether folder's entry name is still the file st describes.
static bool still_named(int folder, const char* name, const struct stat& st)
{
    struct stat named;
    return fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(named, st);
}

// Whether fd is open for access (O_WRONLY or O_RDONLY) on the very file st
// describes: a stand-in, or a stream opened the other way, is not.
static bool is_open_on(int fd, int access, const struct stat& st)
{
    struct stat s;
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && ((flags & O_ACCMODE) == O_RDWR || (flags & O_ACCMODE) == access) &&
           fstat(fd, &s) == 0 && same_file(s, st);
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

// Follows a link to where it leads: a failure there is the run's, and so is
// one of our standard descriptors through /proc that holds a closed
// stream's stand-in, which fails as that stream does.
static int follow_to_end(const char* name)
{
    Place place;
    int error = follow_links(name, place);
    if (error == 0 && place.through_proc && place.base[0] >= '0' && place.base[0] <= '2' &&
        place.base[1] == '\0' && is_stand_in(place.base[0] - '0'))
        error = EBADF;
    if (place.folder >= 0)
        close(place.folder);
    return error;
}

// Opens an existing name as fopen("w") opens it, so that the system
// refuses what it refuses any program (a file we may not write; in a shared
// folder, a link or a FIFO that its protections forbid, which they do only
// to an open that may create), but neither emptied nor waiting for a
// FIFO's reader. before is what our look found there.
static int open_target(Target& t, const char* name, const struct stat& before)
{
    t.fd = open(name, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (t.fd < 0)
        return errno == ENOENT ? error_path_moved : errno;
    // Only where a standard stream could not get its stand-in.
    if (t.fd <= 2)
        return EMFILE;
    if (fstat(t.fd, &t.st) != 0)
        return errno;
    // Another file than the one we looked at: another program's, or one our
    // open made where the name was removed meanwhile, which no one can tell
    // apart. Begin again with what stands there now.
    return same_file(before, t.st) ? 0 : error_path_moved;
}

// What takes the content as it is: the program's own output, a device or a
// FIFO. Its own input is refused.
static int take_in_place(Target& t)
{
    for (int fd : {1, 2}) {
        if (is_open_on(fd, O_WRONLY, t.st)) {
            t.own_stream = fd;
            t.in_place = true;
            return 0;
        }
    }
    if (is_open_on(0, O_RDONLY, t.st))
        return error_own_input;
    t.in_place = !S_ISREG(t.st.st_mode);
    return 0;
}

// Where the opened file's name stands, which must be the very file the
// system opened; a file reached through /proc is written in place.
static int find_name(Target& t, const char* name)
{
    if (int error = follow_links(name, t.place))
        return error;
    if (t.place.through_proc) {
        t.in_place = true;
        return 0;
    }
    if (t.place.missing || !still_named(t.place.folder, t.place.base, t.st))
        return error_path_moved;
    // In a sticky folder only the file's owner, the folder's or root may put
    // another file in its place: said now, before anything is written.
    struct stat folder;
    uid_t me = geteuid();
    if (fstat(t.place.folder, &folder) == 0 && (folder.st_mode & S_ISVTX) && me != 0 &&
        t.st.st_uid != me && folder.st_uid != me)
        return EPERM;
    return 0;
}

int resolve(Target& t, const char* name)
{
    struct stat before;
    if (lstat(name, &before) != 0) {
        if (errno != ENOENT)
            return errno;
        // Nothing by that name, not even a link: there is nothing to open,
        // and the move alone makes the file.
        return place_of_new(name, t.place);
    }
    if (S_ISLNK(before.st_mode))
        if (int error = follow_to_end(name))
            return error;
    if (S_ISLNK(before.st_mode) && stat(name, &before) != 0)
        return errno == ENOENT ? resolve_dangling(t, name) : errno;
    if (int error = open_target(t, name, before))
        return error;
    if (int error = take_in_place(t))
        return error;
    return t.in_place ? 0 : find_name(t, name);
}

bool in_place(const Target& t) { return t.in_place; }

// A FIFO or a device takes the content directly, as any program writing it
// would; a file reached through /proc gets it after what it holds; the
// program's own output gets it through its descriptor, in its place in the
// dialogue.
int write_in_place(Target& t, const char* text, std::size_t len)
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
    if (close(t.fd) != 0 && error == 0)
        error = errno;
    t.fd = -1;
    return error;
}

int create_beside(Target& t, const char* suffix)
{
    std::size_t tail = std::strlen(suffix);
    std::size_t keep = kept_of_name(std::strlen(t.place.base), tail);
    std::memcpy(t.made_name, t.place.base, keep);
    std::memcpy(t.made_name + keep, suffix, tail + 1);
    t.made_fd = openat(t.place.folder, t.made_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (t.made_fd < 0)
        return errno;
    if (fstat(t.made_fd, &t.made_st) == 0)
        return 0;
    // Made exclusively a moment ago: ours, whatever else is known of it.
    int error = errno;
    if (unlinkat(t.place.folder, t.made_name, 0) != 0)
        report_not_removed(t.made_name, errno);
    return error;
}

int write_new(Target& t, const char* text, std::size_t len)
{
    return write_all(t.made_fd, text, len);
}

int keep_earlier(Target& t, const char* name)
{
    if (t.fd >= 0)
        return keep_metadata(name, t.fd, t.st, t.made_fd, t.made_st);
    return give_new_mode(t.place.folder, t.made_fd);
}

int prove_access(Target& t)
{
    if (t.fd >= 0)
        return prove_no_more(t.fd, t.st, t.place.folder, t.place.base, t.made_fd);
    return prove_new(t.place.folder, t.made_fd);
}

int flush(Target& t)
{
    return fsync(t.made_fd) == 0 ? 0 : errno;
}

int move_over(Target& t)
{
#ifdef RENAME_NOREPLACE
    // Where no name stood, a file that took the place meanwhile is not
    // renamed over unseen: the replacement begins again with it.
    if (t.fd < 0) {
        if (renameat2(t.place.folder, t.made_name, t.place.folder, t.place.base, RENAME_NOREPLACE) == 0) {
            t.moved = true;
            return 0;
        }
        if (errno == EEXIST)
            return error_path_moved;
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
    }
#endif
    // Without it, such a file is looked for just before the rename.
    struct stat there;
    if (t.fd < 0 && fstatat(t.place.folder, t.place.base, &there, AT_SYMLINK_NOFOLLOW) == 0)
        return error_path_moved;
    if (renameat(t.place.folder, t.made_name, t.place.folder, t.place.base) != 0)
        return errno == EBUSY ? error_mount_point : errno;
    t.moved = true;
    return 0;
}

int confirm(Target& t)
{
    if (t.place.readable) {
        if (fsync(t.place.folder) == 0 || errno == EINVAL || errno == ENOTSUP)
            return 0;
        return errno;
    }
#ifdef __linux__
    // A folder we may not read cannot be flushed alone: its whole file
    // system is.
    return syncfs(t.made_fd) == 0 ? 0 : errno;
#else
    return 0;
#endif
}

bool has_other_names(const Target& t)
{
    return t.fd >= 0 && t.st.st_nlink > 1;
}

void undo(Target& t)
{
    if (t.place.folder >= 0 && t.made_fd >= 0 && !t.moved &&
        still_named(t.place.folder, t.made_name, t.made_st) && unlinkat(t.place.folder, t.made_name, 0) != 0)
        report_not_removed(t.made_name, errno);
}

void release(Target& t)
{
    for (int* fd : {&t.fd, &t.place.folder, &t.made_fd}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

int random_bytes(unsigned char* bytes, std::size_t len)
{
    return getentropy(bytes, len) == 0 ? 0 : errno;
}

void pause_for(unsigned ms)
{
    poll(nullptr, 0, static_cast<int>(ms));
}
