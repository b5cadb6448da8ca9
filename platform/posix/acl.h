// An ACL as the kernel stores it, read by the place of its entries: pure,
// so that its reading is tested on its own. The file's ACLs are read and
// set in xattr_linux.cpp.
#pragma once

#include <cstddef>

// A 4-byte version, then 8 bytes an entry (a 16-bit tag, 16-bit
// permissions, a 32-bit id, little-endian). Kept in static storage only,
// too large for a stack: trivial, so that such a static is zero from the
// start and needs no guard of the runtime's.
struct Acl {
    unsigned char bytes[65536];  // XATTR_SIZE_MAX
    std::size_t len;             // 0: no ACL
};

enum AclTag : unsigned { acl_user_obj = 0x01, acl_user = 0x02, acl_group_obj = 0x04, acl_group = 0x08,
                         acl_mask = 0x10, acl_other = 0x20 };

std::size_t acl_entries(const Acl& acl);
unsigned acl_tag(const Acl& acl, std::size_t i);
unsigned acl_id(const Acl& acl, std::size_t i);
unsigned acl_perm(const Acl& acl, std::size_t i);

// Whether acl has an entry of tag (for a named user or group, of id), and
// its permissions in perm.
bool acl_find(const Acl& acl, unsigned tag, unsigned id, unsigned& perm);

// The mode that a file created with mode create gets in a folder whose
// default ACL is acl: its owner's, mask's (or, without a mask, group's)
// and others' entries limit it.
unsigned mode_from_acl(const Acl& acl, unsigned create);
