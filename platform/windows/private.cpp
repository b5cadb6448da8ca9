#include "platform/windows/private.h"

PSID token_user()
{
    static union {
        TOKEN_USER token;
        char bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    } buffer;
    static bool read = false;
    if (!read) {
        HANDLE token;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return nullptr;
        DWORD len = 0;
        read = GetTokenInformation(token, TokenUser, &buffer, sizeof buffer, &len) && IsValidSid(buffer.token.User.Sid);
        CloseHandle(token);
    }
    return read ? buffer.token.User.Sid : nullptr;
}

SECURITY_ATTRIBUTES* private_attributes()
{
    static SECURITY_ATTRIBUTES attributes;
    static SECURITY_DESCRIPTOR descriptor;
    static union {
        ACL acl;
        char bytes[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
    } dacl;
    static bool made = false;
    if (made)
        return &attributes;
    PSID me = token_user();
    if (!me || !InitializeAcl(&dacl.acl, sizeof dacl, ACL_REVISION) ||
        !AddAccessAllowedAce(&dacl.acl, ACL_REVISION, FILE_ALL_ACCESS, me) ||
        !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, &dacl.acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return nullptr;
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = &descriptor;
    attributes.bInheritHandle = FALSE;
    made = true;
    return &attributes;
}

// A descriptor's DACL, and its entries' count; false where it has none,
// or a null one.
static bool dacl_of(PSECURITY_DESCRIPTOR sd, PACL& dacl, DWORD& count)
{
    BOOL present = FALSE, defaulted = FALSE;
    ACL_SIZE_INFORMATION size;
    if (!GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) || !present || !dacl ||
        !GetAclInformation(dacl, &size, sizeof size, AclSizeInformation))
        return false;
    count = size.AceCount;
    return true;
}

// An entry of a DACL: its kind, its SID and what it allows or denies, a
// file's generic rights made specific.
struct Entry {
    BYTE type;
    BYTE flags;
    PSID sid;
    ACCESS_MASK mask;
};

static bool entry_of(PACL dacl, DWORD i, Entry& entry)
{
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace))
        return false;
    entry.type = static_cast<ACE_HEADER*>(ace)->AceType;
    entry.flags = static_cast<ACE_HEADER*>(ace)->AceFlags;
    if (entry.type != ACCESS_ALLOWED_ACE_TYPE && entry.type != ACCESS_DENIED_ACE_TYPE)
        return true;  // of a kind weighed as allowing anyone anything
    auto allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    entry.sid = &allowed->SidStart;
    entry.mask = allowed->Mask;
    GENERIC_MAPPING file{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    MapGenericMask(&entry.mask, &file);
    return true;
}

bool private_dacl(PSECURITY_DESCRIPTOR sd, PSID me)
{
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    PACL dacl = nullptr;
    DWORD count = 0;
    if (!me || !GetSecurityDescriptorControl(sd, &control, &revision) || !(control & SE_DACL_PROTECTED) ||
        !dacl_of(sd, dacl, count))
        return false;
    // An entry that denies takes nothing from what we may do alone.
    for (DWORD i = 0; i < count; ++i) {
        Entry entry{};
        if (!entry_of(dacl, i, entry))
            return false;
        if (entry.type != ACCESS_DENIED_ACE_TYPE && (entry.type != ACCESS_ALLOWED_ACE_TYPE || !EqualSid(entry.sid, me)))
            return false;
    }
    return true;
}

// What earlier's entries allow sid, or everyone, on the file itself: an
// entry only its children would inherit allows nothing there.
static ACCESS_MASK allowed_to(PACL dacl, DWORD count, PSID sid)
{
    static SID everyone{SID_REVISION, 1, SECURITY_WORLD_SID_AUTHORITY, {SECURITY_WORLD_RID}};
    ACCESS_MASK mask = 0;
    for (DWORD i = 0; i < count; ++i) {
        Entry entry{};
        if (entry_of(dacl, i, entry) && entry.type == ACCESS_ALLOWED_ACE_TYPE && !(entry.flags & INHERIT_ONLY_ACE) &&
            (EqualSid(entry.sid, sid) || EqualSid(entry.sid, &everyone)))
            mask |= entry.mask;
    }
    return mask;
}

bool grants_no_more(PSECURITY_DESCRIPTOR earlier, PSECURITY_DESCRIPTOR made, PSID me)
{
    static SID system{SID_REVISION, 1, SECURITY_NT_AUTHORITY, {SECURITY_LOCAL_SYSTEM_RID}};
    PACL had = nullptr, has = nullptr;
    DWORD had_count = 0, has_count = 0;
    bool earlier_limits = dacl_of(earlier, had, had_count);
    if (!dacl_of(made, has, has_count))
        return !earlier_limits;
    if (!earlier_limits)
        return true;
    bool earlier_denies = false;
    for (DWORD i = 0; i < had_count; ++i) {
        Entry entry{};
        if (!entry_of(had, i, entry))
            return false;
        earlier_denies = earlier_denies || entry.type == ACCESS_DENIED_ACE_TYPE;
    }
    for (DWORD i = 0; i < has_count; ++i) {
        Entry entry{};
        if (!entry_of(has, i, entry))
            return false;
        if (entry.type == ACCESS_DENIED_ACE_TYPE)
            continue;
        if (entry.type != ACCESS_ALLOWED_ACE_TYPE)
            return false;
        if ((me && EqualSid(entry.sid, me)) || EqualSid(entry.sid, &system))
            continue;
        if (earlier_denies || (entry.mask & ~allowed_to(had, had_count, entry.sid)) != 0)
            return false;
    }
    return true;
}

bool is_private(HANDLE handle)
{
    static struct {
        alignas(void*) char bytes[65536];
    } security;
    DWORD needed = 0;
    return GetKernelObjectSecurity(handle, DACL_SECURITY_INFORMATION, security.bytes, sizeof security.bytes,
                                   &needed) &&
           private_dacl(security.bytes, token_user());
}
