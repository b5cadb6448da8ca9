#include "platform/posix/links.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

#include "platform/codes.h"
#include "platform/posix/calls.h"
#include "platform/posix/syscalls.h"

// Whether folder is one of /proc's, whose links name what a process has
// open rather than a place in the file system (/dev/stdout, /dev/fd/N).
static bool in_proc(int folder)
{
#ifdef __linux__
    struct statfs fs;
    return fstatfs(folder, &fs) == 0 && fs.f_type == 0x9fa0;  // PROC_SUPER_MAGIC
#else
    (void)folder;
    return false;
#endif
}

// Whether the system protects against following other users' links in
// shared folders (fs.protected_symlinks); where it cannot be read, it does.
static bool links_protected()
{
#ifdef __linux__
    int fd = sys::openat(AT_FDCWD, "/proc/sys/fs/protected_symlinks", O_RDONLY | O_CLOEXEC);
    char c = '1';
    if (fd >= 0) {
        if (sys::read(fd, &c, 1) != 1)
            c = '1';
        sys::close(fd);
    }
    return c != '0';
#else
    return false;
#endif
}

// Whether the system would follow the link st describes, in folder: one
// of our own, or the folder's owner's, or in a folder not shared.
static bool may_follow(int folder, const struct stat& link)
{
    struct stat dir;
    if (link.st_uid == sys::geteuid())
        return true;
    if (stat_of(folder, &dir) != 0)
        return false;
    const mode_t shared = S_ISVTX | S_IWOTH;
    return (dir.st_mode & shared) != shared || dir.st_uid == link.st_uid || !links_protected();
}

// Opens the folder part of path, relative to at, and copies its last part
// to base. A folder we may search and write but not list is held all the
// same, and flushed another way.
static int open_folder_of(int at, const char* path, Place& place)
{
    place.folder = -1;
    const char* slash = last_slash(path);
    const char* last = slash ? slash + 1 : path;
    std::size_t len = std::strlen(last);
    if (len == 0)
        return EISDIR;
    if (len > NAME_MAX)
        return ENAMETOOLONG;
    // The folder part ends in "/.", so that a link naming the folder is
    // followed as the system follows one inside a path, not as the last
    // part of its own lookup, which the protection for shared folders
    // would judge.
    // part is filled only as far as its string reaches: the bytes after
    // its end are never read, so they are not cleared.
    char part[PATH_MAX + 2];
    part[0] = '.';
    part[1] = '\0';
    if (slash) {
        std::size_t n = static_cast<std::size_t>(slash - path) + 1;
        copy_bytes(part, path, n);
        part[n] = '.';
        part[n + 1] = '\0';
    }
    place.folder = sys::openat(at, part, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    place.readable = place.folder >= 0;
#ifdef O_PATH
    if (place.folder < 0 && errno == EACCES)
        place.folder = sys::openat(at, part, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    if (place.folder < 0)
        return errno;
    copy_bytes(place.base, last, len + 1);
    return 0;
}

// Follows name's symbolic links one at a time, each relative to the folder
// of the link, to the folder and name of the file itself, so that no chain
// is too long for us that the system follows.
int follow_links(const char* name, Place& place)
{
    char path[PATH_MAX];
    copy_string(path, name);
    int at = AT_FDCWD;
    for (int hops = 0;; ++hops) {
        int error = open_folder_of(at, path, place);
        int folder = place.folder;
        if (at != AT_FDCWD)
            sys::close(at);
        if (error != 0)
            return error;
        struct stat st;
        if (fstatat(folder, place.base, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            error = errno;
            if (error == ENOENT && !in_proc(folder)) {
                place.missing = true;
                return 0;
            }
        } else if (!S_ISLNK(st.st_mode)) {
            return 0;
        } else if (in_proc(folder)) {
            place.through_proc = true;
        } else if (!may_follow(folder, st)) {
            error = EACCES;
        } else if (hops == 40) {
            error = ELOOP;
        } else {
            ssize_t n = sys::readlinkat(folder, place.base, path, sizeof path - 1);
            if (n >= 0) {
                path[n] = '\0';
                // A relative link is relative to the folder it stands in.
                at = path[0] == '/' ? AT_FDCWD : folder;
                if (at == folder)
                    continue;
            } else {
                // Not a link any more (EINVAL): another program put a file
                // of another kind there since the look; the name is
                // opened again from the start.
                error = errno == EINVAL ? error_path_moved : errno;
            }
        }
        sys::close(folder);
        place.folder = -1;
        if (error != 0 || place.through_proc)
            return error;
    }
}

int place_of_new(const char* name, Place& place)
{
    return open_folder_of(AT_FDCWD, name, place);
}
