#include "platform/xattr_linux.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/xattr.h>

#include "console/report.h"

// The earlier file's extended attributes, its ACL among them, on the new
// one. What cannot be kept is said, and the replacement goes ahead.
void keep_attributes(const char* name, int from, int to)
{
    static char names[65536];   // XATTR_LIST_MAX
    static char value[65536];   // XATTR_SIZE_MAX
    ssize_t len = flistxattr(from, names, sizeof names);
    if (len < 0) {
        if (errno != ENOTSUP)
            report_not_kept(name, "扩展属性", errno);
        return;
    }
    for (const char* attribute = names; attribute < names + len;
         attribute += std::strlen(attribute) + 1) {
        ssize_t n = fgetxattr(from, attribute, value, sizeof value);
        if (n >= 0 && fsetxattr(to, attribute, value, static_cast<std::size_t>(n), 0) == 0)
            continue;
        int error = errno;
        char what[512] = "访问控制列表（ACL）";
        if (std::strncmp(attribute, "system.posix_acl_", 17) != 0)
            std::snprintf(what, sizeof what, "扩展属性 %.255s", attribute);
        report_not_kept(name, what, error);
    }
}

bool mode_from_default_acl(int folder, unsigned create, unsigned& mode)
{
    // As the kernel stores it: a 4-byte version, then 8 bytes an entry: a
    // 16-bit tag, 16-bit permissions and a 32-bit id, little-endian.
    static unsigned char acl[65536];
    ssize_t len = fgetxattr(folder, "system.posix_acl_default", acl, sizeof acl);
    if (len < 4)
        return false;
    enum { user_obj = 0x01, group_obj = 0x04, mask = 0x10, other = 0x20 };
    unsigned user = 7, group = 7, masked = 8, others = 7;
    for (ssize_t i = 4; i + 8 <= len; i += 8) {
        unsigned tag = acl[i] | acl[i + 1] << 8;
        unsigned perm = (acl[i + 2] | acl[i + 3] << 8) & 7;
        if (tag == user_obj)
            user = perm;
        else if (tag == group_obj)
            group = perm;
        else if (tag == mask)
            masked = perm;
        else if (tag == other)
            others = perm;
    }
    mode = create & (user << 6 | (masked != 8 ? masked : group) << 3 | others);
    return true;
}
