#include "platform/windows/keep.h"

#include <cerrno>
#include <cstring>

#include "platform/windows/errors.h"
#include "platform/windows/private.h"
#include "platform/codes.h"

// A file's security descriptor, its DACL alone, as the system gives it.
struct Security {
    alignas(void*) char bytes[65536];
};

static int read_security(HANDLE handle, SECURITY_INFORMATION which, Security& security)
{
    DWORD needed = 0;
    return GetKernelObjectSecurity(handle, which, security.bytes, sizeof security.bytes, &needed)
               ? 0
               : from_windows(GetLastError());
}

// Whether two descriptors grant the same: both without a DACL, or with
// the same entries in the same order.
static bool same_dacl(Security& a, Security& b)
{
    BOOL present_a = FALSE, present_b = FALSE, defaulted = FALSE;
    PACL x = nullptr, y = nullptr;
    if (!GetSecurityDescriptorDacl(a.bytes, &present_a, &x, &defaulted) ||
        !GetSecurityDescriptorDacl(b.bytes, &present_b, &y, &defaulted))
        return false;
    if (!present_a || !present_b || !x || !y)
        return present_a == present_b && (x == nullptr) == (y == nullptr);
    ACL_SIZE_INFORMATION sx, sy;
    if (!GetAclInformation(x, &sx, sizeof sx, AclSizeInformation) ||
        !GetAclInformation(y, &sy, sizeof sy, AclSizeInformation))
        return false;
    return sx.AceCount == sy.AceCount && sx.AclBytesInUse == sy.AclBytesInUse &&
           std::memcmp(x + 1, y + 1, sx.AclBytesInUse - sizeof(ACL)) == 0;
}

// Whether two descriptors name the same owner.
static bool same_owner(Security& a, Security& b)
{
    PSID x = nullptr, y = nullptr;
    BOOL defaulted = FALSE;
    return GetSecurityDescriptorOwner(a.bytes, &x, &defaulted) && GetSecurityDescriptorOwner(b.bytes, &y, &defaulted) &&
           x && y && EqualSid(x, y);
}

int keep_access(HANDLE earlier, HANDLE made)
{
    static Security had, has;
    const SECURITY_INFORMATION which = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    if (int error = read_security(earlier, which, had))
        return error;
    if (int error = read_security(made, which, has))
        return error;
    // Another's file: only a writer with the right to give files away
    // could make the new one its, and it is written over instead.
    if (!same_owner(had, has))
        return error_write_in_place;
    if (same_dacl(had, has))
        return 0;
    // Set as it is: the folder's inheritable entries are not merged in.
    if (!SetKernelObjectSecurity(made, DACL_SECURITY_INFORMATION, had.bytes))
        return error_write_in_place;
    if (int error = read_security(made, DACL_SECURITY_INFORMATION, has))
        return error;
    return same_dacl(had, has) ? 0 : error_write_in_place;
}

int no_one_gains(HANDLE earlier, HANDLE made)
{
    static Security had, has;
    if (int error = read_security(earlier, DACL_SECURITY_INFORMATION, had))
        return error;
    if (int error = read_security(made, DACL_SECURITY_INFORMATION, has))
        return error;
    return grants_no_more(had.bytes, has.bytes, token_user()) ? 0 : error_write_in_place;
}

void keep_created(HANDLE made, const FILETIME& created, const SaveNotes& notes)
{
    FILETIME now;
    int error = 0;
    if (!SetFileTime(made, &created, nullptr, nullptr) || !GetFileTime(made, &now, nullptr, nullptr))
        error = from_windows(GetLastError());
    else if (CompareFileTime(&now, &created) != 0)
        error = ENOTSUP;  // taken, but not kept: Wine has no creation time of its own to set
    if (error != 0)
        tell(notes, SaveNote::What::created, error);
}
