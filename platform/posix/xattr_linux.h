// Linux's extended attributes, the ACL among them, carried from the
// earlier file to the one that replaces it, and ACLs read as the kernel
// stores them. Elsewhere no file has an ACL: the readers below find none.
#pragma once

#include <cstddef>

#include "platform/posix/acl.h"
#include "platform/codes.h"

#ifdef __linux__
// Reads the access ACL of the file open at fd into acl (len 0 where it has
// none). Returns 0 or an errno.
int read_access_acl(int fd, Acl& acl);
#else
// Elsewhere a file's access is its mode alone: no file has an ACL.
inline int read_access_acl(int, Acl& acl)
{
    acl.len = 0;
    return 0;
}
#endif

// What the earlier file's access ACL came to on the new file.
struct AclKept {
    bool had = false;    // the earlier file had one
    bool kept = false;   // and the new file has it now
    int error = 0;       // the errno of a failure to read it from the earlier file (an I/O error)
};

// Copies every extended attribute of the file open at from to the one at
// to, replacing what to has of them. What cannot be kept is told notes;
// the replacement goes ahead.
AclKept keep_attributes(const SaveNotes& notes, int from, int to);

// Removes the access ACL of the file open at fd, one it got from its
// folder's default ACL, where it has one. Returns 0 or an errno.
int clear_access_acl(int fd);

// The mode that a file created with mode create in folder gets where the
// folder has a default ACL, which the umask then does not narrow. Returns
// 0 with mode, ENODATA where it has none, or the errno that kept it from
// being read. A folder held for writing only is read through /proc.
int mode_from_default_acl(int folder, unsigned create, unsigned& mode);
