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
