// Whether a file is the runner's alone on Windows, and whether a new file
// lets anyone do more than the earlier one, over DACLs written as SDDL
// ("ME" stands for the user this test runs as), row by row; and a file
// made with the runner's own attributes, as it reads back. Run under Wine
// (or on Windows).
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <string>

#include "platform/windows/private.h"

static int failures = 0;

static void check(const std::string& row, bool ok, const char* detail)
{
    std::printf("%s %s%s%s\n", ok ? "ok  " : "FAIL", row.c_str(), ok ? "" : ": ", ok ? "" : detail);
    failures += !ok;
}

// The descriptor that sddl writes, with ME as this user's SID; null where
// the text is not one. A null DACL is made by hand: Wine reads
// "D:NO_ACCESS_CONTROL" as an empty one.
static PSECURITY_DESCRIPTOR descriptor(std::wstring sddl)
{
    if (sddl == L"D:NO_ACCESS_CONTROL") {
        auto sd = static_cast<PSECURITY_DESCRIPTOR>(LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH));
        if (sd && InitializeSecurityDescriptor(sd, SECURITY_DESCRIPTOR_REVISION) &&
            SetSecurityDescriptorDacl(sd, TRUE, nullptr, FALSE))
            return sd;
        LocalFree(sd);
        return nullptr;
    }
    static wchar_t* me = nullptr;
    if (!me && !ConvertSidToStringSidW(token_user(), &me))
        return nullptr;
    for (std::size_t at; (at = sddl.find(L";ME)")) != std::wstring::npos;)
        sddl.replace(at + 1, 2, me);
    PSECURITY_DESCRIPTOR sd = nullptr;
    return ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr) ? sd
                                                                                                          : nullptr;
}

static std::string narrow(const wchar_t* text)
{
    std::string s;
    for (; *text; ++text)
        s += static_cast<char>(*text);
    return s;
}

static void private_rows()
{
    static const struct {
        const wchar_t* dacl;
        bool alone;
        const char* why;
    } rows[] = {
        {L"D:P(A;;FA;;;ME)", true, "protected, the user's alone"},
        {L"D:P", true, "protected and empty: no one is allowed anything"},
        {L"D:P(D;;FA;;;BU)(A;;FA;;;ME)", true, "an entry that denies others takes nothing from the user"},
        {L"D:(A;;FA;;;ME)", false, "not protected: the folder's entries may be inherited into it"},
        {L"D:P(A;;FA;;;ME)(A;;FR;;;BU)", false, "Users may read it"},
        {L"D:P(A;;FA;;;ME)(A;;FR;;;WD)", false, "everyone may read it"},
        {L"D:P(A;;FA;;;SY)(A;;FA;;;ME)", false, "the system is allowed too"},
        {L"D:P(A;;FA;;;CO)", false, "an entry for the creator owner, not the user"},
        {L"D:NO_ACCESS_CONTROL", false, "a null DACL grants everyone everything"},
        {L"O:BA", false, "no DACL at all"},
    };
    PSID me = token_user();
    for (const auto& row : rows) {
        PSECURITY_DESCRIPTOR sd = descriptor(row.dacl);
        bool alone = sd && private_dacl(sd, me);
        check("alone: " + narrow(row.dacl), sd && alone == row.alone,
              !sd ? "the SDDL was not taken" : row.alone ? row.why : (std::string("taken as the user's alone, but ") +
                                                                      row.why).c_str());
        LocalFree(sd);
    }
}

static void gain_rows()
{
    static const struct {
        const wchar_t* earlier;
        const wchar_t* made;
        bool no_more;
        const char* why;
    } rows[] = {
        {L"D:(A;;FA;;;ME)(A;;FR;;;BU)", L"D:(A;;FA;;;ME)(A;;FR;;;BU)", true, "the same entries"},
        {L"D:(A;;FA;;;ME)", L"D:(A;;FA;;;SY)(A;;FA;;;ME)", true, "only the user and the system are allowed"},
        {L"D:(A;;FA;;;ME)(A;;FR;;;WD)", L"D:(A;;FA;;;ME)(A;;FR;;;BU)", true, "everyone could read the earlier file"},
        {L"D:(A;;GR;;;BU)", L"D:(A;;FR;;;BU)", true, "generic read is a file's read"},
        {L"D:NO_ACCESS_CONTROL", L"D:(A;;FA;;;WD)", true, "the earlier file let everyone do everything"},
        {L"D:NO_ACCESS_CONTROL", L"D:NO_ACCESS_CONTROL", true, "neither has a DACL, as on FAT"},
        {L"D:(A;;FA;;;ME)", L"D:(A;;FA;;;ME)(A;;FR;;;BU)", false, "Users would gain reading"},
        {L"D:(A;;FR;;;BU)", L"D:(A;;FA;;;BU)", false, "Users would gain writing"},
        {L"D:(A;OICIIO;FR;;;BU)", L"D:(A;;FR;;;BU)", false,
         "Users would gain reading: the earlier entry was only for children to inherit"},
        {L"D:(D;;FR;;;S-1-5-21-1-2-3-1001)(A;;FR;;;WD)", L"D:(A;;FR;;;WD)", false,
         "a user the earlier file denied would gain reading"},
        {L"D:(A;;FA;;;ME)", L"D:NO_ACCESS_CONTROL", false, "a null DACL lets everyone in"},
    };
    PSID me = token_user();
    for (const auto& row : rows) {
        PSECURITY_DESCRIPTOR earlier = descriptor(row.earlier), made = descriptor(row.made);
        bool no_more = earlier && made && grants_no_more(earlier, made, me);
        std::string detail = row.no_more ? std::string("taken as a gain, but ") + row.why : row.why;
        check("gains: " + narrow(row.earlier) + " then " + narrow(row.made), earlier && made && no_more == row.no_more,
              !earlier || !made ? "the SDDL was not taken" : detail.c_str());
        LocalFree(earlier);
        LocalFree(made);
    }
}

// On Windows the file reads back the user's alone. Wine keeps no DACL: it
// sets the Unix mode from one and reads back one made from the mode, never
// protected; it lets no one else in all the same.
static void made_rows()
{
    wchar_t folder[MAX_PATH], path[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, L"prv", 0, path) || !DeleteFileW(path)) {
        check("a file made the runner's alone", false, "no temporary name");
        return;
    }
    HANDLE file = CreateFileW(path, GENERIC_WRITE | READ_CONTROL | DELETE, 0, private_attributes(), CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    static char sd[65536];
    DWORD needed = 0;
    bool read = file != INVALID_HANDLE_VALUE &&
                GetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, sd, sizeof sd, &needed);
    PSECURITY_DESCRIPTOR mine = descriptor(L"D:P(A;;FA;;;ME)");
    check("a file made the runner's alone lets no one else in, as it reads back",
          read && mine && grants_no_more(mine, sd, token_user()), read ? "another is allowed in" : "not made or read");
    const char* wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") ? "" : nullptr;
    if (!wine)
        check("a file made the runner's alone reads back so", read && is_private(file), "it does not");
    LocalFree(mine);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

int main()
{
    private_rows();
    gain_rows();
    made_rows();
    return failures != 0;
}
