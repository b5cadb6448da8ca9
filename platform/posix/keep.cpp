#include "platform/posix/keep.h"

#include <cerrno>

#include <unistd.h>

#include "platform/replace.h"
#ifdef __linux__
#include "platform/posix/xattr_linux.h"
#endif

struct OwnerKept {
    bool owner;
    bool group;
};

// The earlier file's owner where we may set it, else its group where we
// belong to it; what cannot be kept is told.
static OwnerKept keep_owner(const SaveNotes& notes, const struct stat& st, int fd, const struct stat& made)
{
    if ((made.st_uid == st.st_uid && made.st_gid == st.st_gid) || fchown(fd, st.st_uid, st.st_gid) == 0)
        return {true, true};
    int error = errno;
    OwnerKept kept{made.st_uid == st.st_uid, made.st_gid == st.st_gid};
    if (!kept.owner)
        tell(notes, SaveNote::What::owner, error);
    if (!kept.group && fchown(fd, static_cast<uid_t>(-1), st.st_gid) == 0)
        kept.group = true;
    else if (!kept.group)
        tell(notes, SaveNote::What::group, errno);
    return kept;
}

int keep_metadata(const SaveNotes& notes, int from, const struct stat& st, int to, const struct stat& made)
{
    mode_t mode = st.st_mode & 07777;
    OwnerKept owner = keep_owner(notes, st, to, made);
    if (!owner.owner || !owner.group)
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
#ifdef __linux__
    // The access ACL is the earlier file's or none, never one the folder's
    // default ACL gave the new file; where the earlier one was not kept,
    // the group gets what its own entry allowed, not the ACL's mask.
    AclKept acl = keep_attributes(notes, from, to);
    if (!acl.kept) {
        if (int error = clear_access_acl(to))
            return error;
    }
    if (acl.had && !acl.kept)
        mode = (mode & ~static_cast<mode_t>(S_IRWXG)) | acl.group << 3;
    const bool acl_kept = acl.kept;
#else
    (void)from;
    const bool acl_kept = false;
#endif
    // The group that has the new file is not the one the rights were for:
    // its members get no more than they had, as others or as that group.
    // Where the ACL was kept, the proof judges it.
    if (!owner.group && !acl_kept)
        mode &= ~static_cast<mode_t>(S_IRWXG) | (mode & S_IRWXO) << 3;
    return fchmod(to, mode) == 0 ? 0 : errno;
}

int new_file_mode(int folder, mode_t& mode)
{
    mode_t mask = umask(0);
    umask(mask);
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

int give_new_mode(int folder, int to)
{
    mode_t mode;
    // A default ACL that cannot be read leaves the file as it was made,
    // readable by no one else.
    if (new_file_mode(folder, mode) != 0)
        return 0;
    return fchmod(to, mode) == 0 ? 0 : errno;
}
