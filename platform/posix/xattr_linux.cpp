#include "platform/posix/xattr_linux.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/xattr.h>

#include "platform/posix/calls.h"
#include "platform/posix/syscalls.h"

static const char access_acl[] = "system.posix_acl_access";

// What fgetxattr gives for attribute: its length, 0 where it is not there.
static int read_attribute(int fd, const char* attribute, Acl& acl)
{
    ssize_t n = sys::fgetxattr(fd, attribute, acl.bytes, sizeof acl.bytes);
    acl.len = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n >= 0 || errno == ENODATA || errno == ENOTSUP ? 0 : errno;
}

int read_access_acl(int fd, Acl& acl)
{
    return read_attribute(fd, access_acl, acl);
}

// The earlier file's extended attributes, its ACL among them, on the new
// one. What cannot be kept is told, and the replacement goes ahead.
AclKept keep_attributes(const SaveNotes& notes, int from, int to)
{
    static char names[65536];   // XATTR_LIST_MAX
    static char value[65536];   // XATTR_SIZE_MAX
    AclKept acl;
    ssize_t len = sys::flistxattr(from, names, sizeof names);
    if (len < 0) {
        if (errno != ENOTSUP)
            tell(notes, SaveNote::What::attributes, errno);
        // The access ACL is looked for by its name all the same: what the
        // group may do hangs on it. One that cannot be told is taken as had.
        ssize_t n = sys::fgetxattr(from, access_acl, value, sizeof value);
        if (n < 0 && errno == EIO) {
            acl.error = errno;
            return acl;
        }
        acl.had = n >= 0 || (errno != ENODATA && errno != ENOTSUP);
        acl.kept = n >= 0 && sys::fsetxattr(to, access_acl, value, static_cast<std::size_t>(n), 0) == 0;
        len = 0;
    }
    for (const char* attribute = names; attribute < names + len;
         attribute += std::strlen(attribute) + 1) {
        bool is_access = same_name(attribute, access_acl);
        acl.had = acl.had || is_access;
        ssize_t n = sys::fgetxattr(from, attribute, value, sizeof value);
        if (n >= 0 && sys::fsetxattr(to, attribute, value, static_cast<std::size_t>(n), 0) == 0) {
            acl.kept = acl.kept || is_access;
            continue;
        }
        // An earlier ACL that cannot be read is no loss to write in place
        // for: the run fails with its reason.
        if (n < 0 && is_access && errno != ENODATA && errno != ENOTSUP && errno != ERANGE) {
            acl.error = errno;
            return acl;
        }
        if (begins_with(attribute, "system.posix_acl_"))
            tell(notes, SaveNote::What::acl, errno);
        else
            tell(notes, SaveNote::What::attribute, errno, attribute);
    }
    return acl;
}

int clear_access_acl(int fd)
{
    // One that is not there is not removed: a file system may refuse that
    // to a file its owner did not make.
    if (sys::fgetxattr(fd, access_acl, nullptr, 0) < 0)
        return errno == ENODATA || errno == ENOTSUP ? 0 : errno;
    return sys::fremovexattr(fd, access_acl) == 0 || errno == ENODATA || errno == ENOTSUP ? 0 : errno;
}

int mode_from_default_acl(int folder, unsigned create, unsigned& mode)
{
    static Acl acl;
    const char* attribute = "system.posix_acl_default";
    int error = read_attribute(folder, attribute, acl);
    if (error == EBADF) {
        // Held for writing only (O_PATH): its descriptor's name in /proc
        // reaches the folder itself.
        char path[32];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", folder);
        ssize_t n = sys::getxattr(path, attribute, acl.bytes, sizeof acl.bytes);
        acl.len = n > 0 ? static_cast<std::size_t>(n) : 0;
        error = n >= 0 || errno == ENODATA || errno == ENOTSUP ? 0 : errno;
    }
    if (error != 0)
        return error;
    if (acl.len == 0)
        return ENODATA;
    mode = mode_from_acl(acl, create);
    return 0;
}
