// The program on POSIX: file descriptors 0, 1 and 2, and the data file
// replaced through a new file beside it, in the same steps as on Windows:
// resolve, create beside, write, flush, move over.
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
#ifdef __linux__
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif
#ifdef __APPLE__
#include <sys/random.h>
#endif

#include "console/report.h"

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

int finish_stream(Stream*) { return 0; }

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

// Whether the link at path is one of /proc's, which name what a process
// has open rather than a place in the file system (/dev/stdout, /dev/fd/N).
static bool in_proc(const char* path)
{
#ifdef __linux__
    char folder[PATH_MAX];
    std::size_t end = folder_end(path);
    if (end == 0 || !place(folder, 0, path))
        return false;
    folder[end] = '\0';
    struct statfs fs;
    return statfs(folder, &fs) == 0 && fs.f_type == 0x9fa0;  // PROC_SUPER_MAGIC
#else
    (void)path;
    return false;
#endif
}

// The file that takes the content: opened as any program writing it opens
// it, through the system's own checks, and where its name stands.
struct Target {
    int fd = -1;
    struct stat st;
    bool created = false;  // this run's open made it
    bool in_place = false;  // no regular file of its own, or reached through /proc
    bool through_proc = false;  // a link into /proc led to it
    char path[PATH_MAX];   // the link-free path of the file
    int folder = -1;       // the folder that holds its name
    const char* base = nullptr;
};

// Follows target.path's symbolic links, as text, to the path of the file the
// system opened. Returns 0 or an errno.
static int follow_links(Target& target)
{
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(target.path, &st) != 0)
            return errno;
        if (!S_ISLNK(st.st_mode))
            return 0;
        if (in_proc(target.path)) {
            target.through_proc = true;
            return 0;
        }
        if (hops == 40)
            return ELOOP;
        char link[PATH_MAX];
        ssize_t n = readlink(target.path, link, sizeof link - 1);
        if (n < 0)
            return errno;
        link[n] = '\0';
        // A relative link is relative to the folder of the link.
        if (!place(target.path, link[0] == '/' ? 0 : folder_end(target.path), link))
            return ENAMETOOLONG;
    }
}

static bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens name as fopen("w") would, but neither emptying it nor waiting for a
// FIFO's reader, so that the system refuses what it refuses any program:
// a file the operator may not write, a link or FIFO that the protections of
// a shared folder forbid (they apply to an open that may create). Then
// finds where the file's name stands, and makes sure that is the file open.
static int resolve(const char* name, Target& target)
{
    struct stat before;
    bool existed = stat(name, &before) == 0 || errno != ENOENT;
    target.fd = open(name, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (target.fd < 0)
        return errno;
    target.created = !existed;
    if (fstat(target.fd, &target.st) != 0)
        return errno;
    if (!S_ISREG(target.st.st_mode)) {
        target.in_place = true;
        return 0;
    }
    if (!place(target.path, 0, name))
        return ENAMETOOLONG;
    if (int error = follow_links(target))
        return error;
    if (target.through_proc) {
        target.in_place = true;
        return 0;
    }
    char folder[PATH_MAX];
    std::size_t end = folder_end(target.path);
    place(folder, 0, end ? target.path : ".");
    if (end)
        folder[end] = '\0';
    target.base = target.path + end;
    target.folder = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
    // A folder we may search and write but not list still holds the name.
    if (target.folder < 0 && errno == EACCES)
        target.folder = open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    if (target.folder < 0)
        return errno;
    struct stat named;
    if (fstatat(target.folder, target.base, &named, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? error_path_moved : errno;
    return same_file(named, target.st) ? 0 : error_path_moved;
}

// A FIFO, a device or a stream of this process takes the content directly,
// as any program writing it would: a stream reached through /proc gets it
// after what it holds, and the program's own standard output or error gets
// it through its descriptor, in its place in the dialogue.
static SaveResult write_in_place(Target& target, const char* text, std::size_t len)
{
    int fd = target.fd;
    struct stat st;
    if (fstat(1, &st) == 0 && same_file(st, target.st))
        fd = 1;
    else if (fstat(2, &st) == 0 && same_file(st, target.st))
        fd = 2;
    int flags = fcntl(target.fd, F_GETFL);
    if (flags >= 0) {
        flags &= ~O_NONBLOCK;
        if (target.through_proc && S_ISREG(target.st.st_mode))
            flags |= O_APPEND;
        fcntl(target.fd, F_SETFL, flags);
    }
    int error = write_all(fd, text, len);
    // What the device or FIFO could not take may show only at its close.
    if (close(target.fd) != 0 && error == 0)
        error = errno;
    target.fd = -1;
    return {error, SaveStep::write};
}

// Creates the new file beside the target: exclusively, under a random name
// that no one can take first, and readable by no one else until it is
// whole. The name says what it is should the run be killed before the move,
// and fits the system's limit for a name whatever the target's name is.
static int create_beside(Target& target, char* temporary)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static const char tag[] = ".tmp-";
    const std::size_t random_len = 8;
    const std::size_t limit = 255;  // NAME_MAX on every system we build for
    std::size_t keep = std::strlen(target.base);
    if (keep > limit - (sizeof tag - 1) - random_len)
        keep = limit - (sizeof tag - 1) - random_len;
    std::memcpy(temporary, target.base, keep);
    std::memcpy(temporary + keep, tag, sizeof tag - 1);
    char* random = temporary + keep + sizeof tag - 1;
    random[random_len] = '\0';
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char bytes[random_len];
        if (getentropy(bytes, sizeof bytes) != 0)
            return -1;
        for (std::size_t i = 0; i < random_len; ++i)
            random[i] = letters[bytes[i] % (sizeof letters - 1)];
        int fd = openat(target.folder, temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

#ifdef __linux__
// The earlier file's extended attributes, its ACL among them, on the new
// one. What cannot be kept is said, and the replacement goes ahead.
static void keep_attributes(const char* name, int from, int to)
{
    static char names[65536];   // XATTR_LIST_MAX
    static char value[65536];   // XATTR_SIZE_MAX
    ssize_t len = flistxattr(from, names, sizeof names);
    if (len < 0) {
        if (errno != ENOTSUP)
            report_not_kept(name, "扩展属性", errno);
        return;
    }
    for (const char* attribute = names; attribute < names + len;
         attribute += std::strlen(attribute) + 1) {
        ssize_t n = fgetxattr(from, attribute, value, sizeof value);
        if (n >= 0 && fsetxattr(to, attribute, value, static_cast<std::size_t>(n), 0) == 0)
            continue;
        int error = errno;
        char what[512] = "访问控制列表（ACL）";
        if (std::strncmp(attribute, "system.posix_acl_", 17) != 0)
            std::snprintf(what, sizeof what, "扩展属性 %.255s", attribute);
        report_not_kept(name, what, error);
    }
}
#endif

// What the earlier file had that the new one can keep: its owner where we
// may set it, else its group where we belong to it, its attributes, and
// its permissions. Only the permissions are required; what else cannot be
// kept is said.
static int keep_earlier(const char* name, const Target& target, int fd)
{
    const struct stat& st = target.st;
    struct stat made;
    if (fstat(fd, &made) != 0)
        return errno;
    if ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
        fchown(fd, st.st_uid, st.st_gid) != 0) {
        int error = errno;
        if (made.st_uid != st.st_uid)
            report_not_kept(name, "所有者", error);
        if (made.st_gid != st.st_gid && fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0)
            report_not_kept(name, "属组", errno);
    }
#ifdef __linux__
    keep_attributes(name, target.fd, fd);
#endif
    if (st.st_nlink > 1)
        report_split_links(name);
    return fchmod(fd, st.st_mode & 07777) == 0 ? 0 : errno;
}

// Puts the new file in the target's place and makes the move last, where
// the file system can say so.
static int move_over(Target& target, const char* temporary)
{
    if (renameat(target.folder, temporary, target.folder, target.base) != 0)
        return errno == EBUSY ? error_mount_point : errno;
    if (fsync(target.folder) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EBADF)
        return errno;
    return 0;
}

// Undoes what this run made, once the replacement has failed: its new file,
// and the target itself where this run's open created it.
static void remove_made(Target& target, const char* temporary)
{
    if (target.folder < 0)
        return;
    if (temporary[0] != '\0')
        unlinkat(target.folder, temporary, 0);
    struct stat named;
    if (target.created && fstatat(target.folder, target.base, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(named, target.st))
        unlinkat(target.folder, target.base, 0);
}

static void close_target(Target& target)
{
    if (target.fd >= 0)
        close(target.fd);
    if (target.folder >= 0)
        close(target.folder);
    target = Target{};
}

SaveResult replace_file(const char* name, const char* text, std::size_t len)
{
    Target target;
    char temporary[256] = "";
    // Another run may put its own file in the name's place between our open
    // and our look at the name: open what is there now.
    SaveResult result{resolve(name, target), SaveStep::open};
    for (int tries = 0; result.error == error_path_moved && tries < 100; ++tries) {
        close_target(target);
        result.error = resolve(name, target);
    }
    if (result.error == 0 && target.in_place) {
        result = write_in_place(target, text, len);
    } else if (result.error == 0) {
        int fd = create_beside(target, temporary);
        if (fd < 0) {
            result.error = errno;
            temporary[0] = '\0';
        } else {
            result.step = SaveStep::write;
            result.error = write_all(fd, text, len);
            if (result.error == 0)
                result.error = keep_earlier(name, target, fd);
            if (result.error == 0 && fsync(fd) != 0)
                result.error = errno;
            if (close(fd) != 0 && result.error == 0)
                result.error = errno;
            if (result.error == 0)
                result.error = move_over(target, temporary);
        }
    }
    if (result.error != 0 && !target.in_place)
        remove_made(target, temporary);
    close_target(target);
    return result;
}
