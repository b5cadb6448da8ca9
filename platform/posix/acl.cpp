#include "platform/posix/acl.h"

std::size_t acl_entries(const Acl& acl) { return acl.len < 4 ? 0 : (acl.len - 4) / 8; }

static unsigned field(const Acl& acl, std::size_t at, int bytes)
{
    unsigned value = 0;
    for (int b = bytes - 1; b >= 0; --b)
        value = value << 8 | acl.bytes[at + b];
    return value;
}

unsigned acl_tag(const Acl& acl, std::size_t i) { return field(acl, 4 + 8 * i, 2); }
unsigned acl_perm(const Acl& acl, std::size_t i) { return field(acl, 4 + 8 * i + 2, 2) & 7; }
unsigned acl_id(const Acl& acl, std::size_t i) { return field(acl, 4 + 8 * i + 4, 4); }

bool acl_find(const Acl& acl, unsigned tag, unsigned id, unsigned& perm)
{
    bool named = tag == acl_user || tag == acl_group;
    for (std::size_t i = 0; i < acl_entries(acl); ++i) {
        if (acl_tag(acl, i) == tag && (!named || acl_id(acl, i) == id)) {
            perm = acl_perm(acl, i);
            return true;
        }
    }
    return false;
}

unsigned mode_from_acl(const Acl& acl, unsigned create)
{
    unsigned user = 7, group = 7, masked = 7, others = 7;
    acl_find(acl, acl_user_obj, 0, user);
    acl_find(acl, acl_group_obj, 0, group);
    if (!acl_find(acl, acl_mask, 0, masked))
        masked = group;
    acl_find(acl, acl_other, 0, others);
    return create & (user << 6 | masked << 3 | others);
}
