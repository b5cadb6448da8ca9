// An ACL as the kernel stores it, made from setfacl's short text
// ("u::rw,u:1:r,g::r,m::rw,o::-"), for the tests of its reading and of the
// proof.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/acl.h"

inline void put_le(Acl& acl, unsigned value, int bytes)
{
    for (int b = 0; b < bytes; ++b)
        acl.bytes[acl.len++] = static_cast<unsigned char>(value >> (8 * b));
}

// Fills acl from text; an empty text is no ACL.
inline void acl_from(Acl& acl, const std::string& text)
{
    acl.len = 0;
    if (text.empty())
        return;
    put_le(acl, 2, 4);  // the version
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find(',', at);
        if (end == std::string::npos)
            end = text.size();
        std::string entry = text.substr(at, end - at);
        std::size_t colon = entry.find(':'), last = entry.rfind(':');
        std::string id = entry.substr(colon + 1, last - colon - 1), perms = entry.substr(last + 1);
        unsigned perm = (perms.find('r') != std::string::npos ? 4 : 0) |
                        (perms.find('w') != std::string::npos ? 2 : 0) | (perms.find('x') != std::string::npos ? 1 : 0);
        unsigned tag = 0;
        switch (entry[0]) {
        case 'u': tag = id.empty() ? acl_user_obj : acl_user; break;
        case 'g': tag = id.empty() ? acl_group_obj : acl_group; break;
        case 'm': tag = acl_mask; break;
        default: tag = acl_other; break;
        }
        put_le(acl, tag, 2);
        put_le(acl, perm, 2);
        put_le(acl, id.empty() ? 0xffffffffu : static_cast<unsigned>(std::strtoul(id.c_str(), nullptr, 10)), 4);
        at = end + 1;
    }
}
