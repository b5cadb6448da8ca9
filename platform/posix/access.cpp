#include "platform/posix/access.h"

#include <cerrno>
#include <cstddef>
#include <initializer_list>

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/calls.h"
#include "platform/posix/grants.h"
#include "platform/posix/keep.h"
#include "platform/posix/syscalls.h"
#include "platform/posix/xattr_linux.h"

// What the system lets us do with base in folder.
static unsigned our_access(int folder, const char* base)
{
    unsigned bits = 0;
    for (int how : {R_OK, W_OK, X_OK})
        if (faccessat(folder, base, how, AT_EACCESS) == 0)
            bits |= how == R_OK ? 4 : how == W_OK ? 2 : 1;
    return bits;
}

// Reads what the earlier file and the new one grant into e and n; 0, or
// the errno of what could not be read.
static int read_grants(int earlier, const struct stat& st, int made, Grants& e, Grants& n)
{
    e.st = st;
    if (stat_of(made, &n.st) != 0)
        return errno;
    if (int error = read_access_acl(made, n.acl))
        return error;
    return read_access_acl(earlier, e.acl);
}

int prove_no_gain(int earlier, const struct stat& st, int folder, const char* base, int made)
{
    static Grants e, n;
    if (int error = read_grants(earlier, st, made, e, n))
        return error;
    unsigned ours = n.st.st_uid == st.st_uid ? 0 : our_access(folder, base);
    return gained_bits(e, n, sys::geteuid(), ours) == 0 ? 0 : error_write_in_place;
}

int prove_no_more(int earlier, const struct stat& st, int folder, const char* base, int made)
{
    static Grants e, n;
    if (int error = read_grants(earlier, st, made, e, n))
        return error;
    // The same owner, group, mode and ACL grant the same to everyone.
    if (n.st.st_uid == st.st_uid && n.st.st_gid == st.st_gid && n.st.st_mode == st.st_mode &&
        n.acl.len == e.acl.len && same_bytes(n.acl.bytes, e.acl.bytes, e.acl.len))
        return 0;
    unsigned ours = n.st.st_uid == st.st_uid ? 0 : our_access(folder, base);
    // Written in place, the earlier file grants what it did: the way taken
    // where the new file would grant anyone more, or less, as where a file
    // system takes a change of mode and keeps its own.
    if (gained_bits(e, n, sys::geteuid(), ours) != 0)
        return error_write_in_place;
    return gained_bits(n, e, n.st.st_uid, 0) == 0 ? 0 : error_write_in_place;
}

int prove_new(int folder, int made, const struct stat& created, Gain& gain)
{
    struct stat st;
    if (stat_of(made, &st) != 0)
        return errno;
    mode_t allowed = 0600;
    if (new_file_mode(folder, allowed) != 0)
        allowed = 0600;
    // A file system that gives every file a mode of its own gave it this
    // one too, as it gives any program's.
    allowed |= created.st_mode & 07777;
    mode_t more = st.st_mode & 07777 & ~allowed;
    if (more == 0)
        return 0;
    gain = more & 07000  ? Gain{Gain::Who::owner, 0, more & 07000}
           : more & 0700 ? Gain{Gain::Who::owner, 0, (more >> 6) & 7}
           : more & 070  ? Gain{Gain::Who::group, 0, (more >> 3) & 7}
                         : Gain{Gain::Who::others, 0, more & 7};
    return error_would_gain;
}
