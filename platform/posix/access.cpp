#include "platform/posix/access.h"

#include <cerrno>
#include <cstddef>
#include <initializer_list>

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/keep.h"
#include "platform/posix/xattr_linux.h"

// What a file grants: its owner, group and mode, and its access ACL.
struct Grants {
    struct stat st;
    Acl acl;
};

static unsigned owner_bits(const Grants& g) { return (g.st.st_mode >> 6) & 7; }
static unsigned other_bits(const Grants& g) { return g.st.st_mode & 7; }

// An entry of the group class as the mask lets it through.
static unsigned masked(const Grants& g, unsigned perm)
{
    unsigned mask = 7;
    acl_find(g.acl, acl_mask, 0, mask);
    return perm & mask;
}

static unsigned group_bits(const Grants& g)
{
    unsigned perm = 0;
    return acl_find(g.acl, acl_group_obj, 0, perm) ? masked(g, perm) : (g.st.st_mode >> 3) & 7;
}

// What a user the earlier file does not name as its owner was given by it:
// its entry, else, for us, what the system lets us do with it, else what
// everyone else was given.
static unsigned earlier_user(const Grants& e, unsigned uid, unsigned ours)
{
    unsigned perm = 0;
    if (uid == e.st.st_uid)
        return owner_bits(e);
    if (acl_find(e.acl, acl_user, uid, perm))
        return masked(e, perm);
    return uid == geteuid() ? ours : other_bits(e);
}

static unsigned earlier_group(const Grants& e, unsigned gid)
{
    unsigned perm = 0;
    if (gid == e.st.st_gid)
        return group_bits(e);
    if (acl_find(e.acl, acl_group, gid, perm))
        return masked(e, perm);
    return other_bits(e);
}

// The most the new file gives someone it does not name, who may belong to
// any of its groups.
static unsigned unnamed(const Grants& n)
{
    unsigned bits = other_bits(n) | group_bits(n);
    for (std::size_t i = 0; i < acl_entries(n.acl); ++i)
        if (acl_tag(n.acl, i) == acl_group)
            bits |= masked(n, acl_perm(n.acl, i));
    return bits;
}

// The bits the new file n grants anyone beyond what the earlier file e
// did; ours is what the system let us do with e.
static unsigned beyond(const Grants& e, const Grants& n, unsigned ours)
{
    unsigned more = (n.st.st_mode & 07000) & ~(e.st.st_mode & 07000);
    more |= other_bits(n) & ~other_bits(e);
    more |= owner_bits(n) & ~earlier_user(e, n.st.st_uid, ours);
    more |= group_bits(n) & ~earlier_group(e, n.st.st_gid);
    for (std::size_t i = 0; i < acl_entries(n.acl); ++i) {
        unsigned tag = acl_tag(n.acl, i), id = acl_id(n.acl, i), perm = masked(n, acl_perm(n.acl, i));
        if (tag == acl_user)
            more |= perm & ~earlier_user(e, id, ours);
        else if (tag == acl_group)
            more |= perm & ~earlier_group(e, id);
    }
    // Those the earlier file named and the new one does not: the earlier
    // owner, its group, the users and groups of its ACL.
    unsigned perm = 0;
    if (n.st.st_uid != e.st.st_uid && !acl_find(n.acl, acl_user, e.st.st_uid, perm))
        more |= unnamed(n) & ~owner_bits(e);
    if (n.st.st_gid != e.st.st_gid && !acl_find(n.acl, acl_group, e.st.st_gid, perm))
        more |= other_bits(n) & ~group_bits(e);
    for (std::size_t i = 0; i < acl_entries(e.acl); ++i) {
        unsigned tag = acl_tag(e.acl, i), id = acl_id(e.acl, i), was = masked(e, acl_perm(e.acl, i));
        if (tag == acl_user && id != n.st.st_uid && !acl_find(n.acl, acl_user, id, perm))
            more |= unnamed(n) & ~was;
        else if (tag == acl_group && id != n.st.st_gid && !acl_find(n.acl, acl_group, id, perm))
            more |= other_bits(n) & ~was;
    }
    return more;
}

// What the system lets us do with base in folder.
static unsigned our_access(int folder, const char* base)
{
    unsigned bits = 0;
    for (int how : {R_OK, W_OK, X_OK})
        if (faccessat(folder, base, how, AT_EACCESS) == 0)
            bits |= how == R_OK ? 4 : how == W_OK ? 2 : 1;
    return bits;
}

int prove_no_more(int earlier, const struct stat& st, int folder, const char* base, int made)
{
    static Grants e, n;
    e.st = st;
    if (fstat(made, &n.st) != 0)
        return errno;
    if (int error = read_access_acl(earlier, e.acl))
        return error;
    if (int error = read_access_acl(made, n.acl))
        return error;
    unsigned ours = n.st.st_uid == st.st_uid ? 0 : our_access(folder, base);
    // Written over, the earlier file grants what it did.
    return beyond(e, n, ours) == 0 ? 0 : error_not_kept;
}

int prove_new(int folder, int made, const struct stat& created, Gain& gain)
{
    struct stat st;
    if (fstat(made, &st) != 0)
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
