#include "platform/posix/grants.h"

#include <cstddef>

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
static unsigned earlier_user(const Grants& e, unsigned uid, unsigned me, unsigned ours)
{
    unsigned perm = 0;
    if (uid == e.st.st_uid)
        return owner_bits(e);
    if (acl_find(e.acl, acl_user, uid, perm))
        return masked(e, perm);
    return uid == me ? ours : other_bits(e);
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

// The bits the new file grants anyone beyond what the earlier file did.
unsigned gained_bits(const Grants& earlier, const Grants& made, unsigned runner, unsigned runner_may)
{
    unsigned more = (made.st.st_mode & 07000) & ~(earlier.st.st_mode & 07000);
    more |= other_bits(made) & ~other_bits(earlier);
    more |= owner_bits(made) & ~earlier_user(earlier, made.st.st_uid, runner, runner_may);
    more |= group_bits(made) & ~earlier_group(earlier, made.st.st_gid);
    for (std::size_t i = 0; i < acl_entries(made.acl); ++i) {
        unsigned tag = acl_tag(made.acl, i), id = acl_id(made.acl, i), perm = masked(made, acl_perm(made.acl, i));
        if (tag == acl_user)
            more |= perm & ~earlier_user(earlier, id, runner, runner_may);
        else if (tag == acl_group)
            more |= perm & ~earlier_group(earlier, id);
    }
    // Those the earlier file named and the new one does not: the earlier
    // owner, its group, the users and groups of its ACL.
    unsigned perm = 0;
    if (made.st.st_uid != earlier.st.st_uid && !acl_find(made.acl, acl_user, earlier.st.st_uid, perm))
        more |= unnamed(made) & ~owner_bits(earlier);
    if (made.st.st_gid != earlier.st.st_gid && !acl_find(made.acl, acl_group, earlier.st.st_gid, perm))
        more |= other_bits(made) & ~group_bits(earlier);
    for (std::size_t i = 0; i < acl_entries(earlier.acl); ++i) {
        unsigned tag = acl_tag(earlier.acl, i), id = acl_id(earlier.acl, i);
        unsigned was = masked(earlier, acl_perm(earlier.acl, i));
        if (tag == acl_user && id != made.st.st_uid && !acl_find(made.acl, acl_user, id, perm))
            more |= unnamed(made) & ~was;
        else if (tag == acl_group && id != made.st.st_gid && !acl_find(made.acl, acl_group, id, perm))
            more |= other_bits(made) & ~was;
    }
    return more;
}
