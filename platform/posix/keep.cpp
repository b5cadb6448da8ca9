#include "platform/posix/keep.h"

#include <cerrno>

#include <unistd.h>

#include "platform/posix/calls.h"
#ifdef __linux__
#include "platform/posix/flags_linux.h"
#include "platform/posix/syscalls.h"
#include "platform/posix/xattr_linux.h"
#endif

int make_private(int fd, struct stat& st, bool& is_private)
{
    uid_t me = sys::geteuid();
    if (st.st_uid == me && (st.st_mode & 077) != 0 && sys::fchmod(fd, 0600) == 0 && stat_of(fd, &st) != 0)
        return errno;
    is_private = st.st_uid == me && (st.st_mode & 077) == 0;
    return 0;
}

int keep_owner_of(const struct stat& st, int to, struct stat& made)
{
    if (made.st_uid == st.st_uid && made.st_gid == st.st_gid)
        return 0;
    if (sys::fchown(to, st.st_uid, st.st_gid) != 0)
        return error_write_in_place;
    // A file system may take the call and keep its own owner.
    if (stat_of(to, &made) != 0)
        return errno;
    return made.st_uid == st.st_uid && made.st_gid == st.st_gid ? 0 : error_write_in_place;
}

// The new file is given the earlier one's owner and group while it grants
// no one else anything (0600, no ACL), and only then its ACL, attributes,
// flags and permissions: no moment, and no kill, leaves it readable by
// anyone who could not read the earlier file. Where either cannot be kept,
// nothing more is given: the content is written in place instead.
int keep_metadata(const SaveNotes& notes, int from, const struct stat& st, int to, struct stat& made,
                  bool owner_kept)
{
#ifdef __linux__
    // An ACL the folder's default ACL gave it goes first.
    if (int error = clear_access_acl(to))
        return error;
#endif
    if (!owner_kept)
        if (int error = keep_owner_of(st, to, made))
            return error;
#ifdef __linux__
    // The access ACL is the earlier file's or none, never one the folder's
    // default ACL gave the new file.
    AclKept acl = keep_attributes(notes, from, to);
    if (acl.error != 0)
        return acl.error;
    if (acl.had && !acl.kept)
        return error_write_in_place;
    keep_flags(notes, from, to);
#else
    (void)notes;
    (void)from;
#endif
    // A mode it has already is not set again: a file system whose new files
    // belong to someone else may refuse that to us. One that cannot be set
    // for want of the right, the earlier file keeps.
    mode_t mode = st.st_mode & 07777;
    struct stat now;
    if (stat_of(to, &now) == 0 && (now.st_mode & 07777) == mode)
        return 0;
    if (sys::fchmod(to, mode) == 0)
        return 0;
    return errno == EPERM ? error_write_in_place : errno;
}

int new_file_mode(int folder, mode_t& mode)
{
    mode_t mask = sys::umask(0);
    sys::umask(mask);
    mode = 0666 & ~mask;
#ifdef __linux__
    unsigned from_acl = 0;
    int error = mode_from_default_acl(folder, 0666, from_acl);
    if (error == 0)
        mode = from_acl;
    else if (error != ENODATA)
        return error;
#else
    (void)folder;
#endif
    return 0;
}
