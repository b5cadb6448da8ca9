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

// The bits the new file n grants anyone beyond what the earlier file e
// did; ours is what the system let us do with e.
unsigned beyond(const Grants& e, const Grants& n, unsigned me, unsigned ours)
{
    unsigned more = (n.st.st_mode & 07000) & ~(e.st.st_mode & 07000);
    more |= other_bits(n) & ~other_bits(e);
    more |= owner_bits(n) & ~earlier_user(e, n.st.st_uid, me, ours);
    more |= group_bits(n) & ~earlier_group(e, n.st.st_gid);
    for (std::size_t i = 0; i < acl_entries(n.acl); ++i) {
        unsigned tag = acl_tag(n.acl, i), id = acl_id(n.acl, i), perm = masked(n, acl_perm(n.acl, i));
        if (tag == acl_user)
            more |= perm & ~earlier_user(e, id, me, ours);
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
