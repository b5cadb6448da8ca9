#include "platform/windows/links.h"

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "platform/replace.h"
#include "platform/windows/errors.h"

// The final path of what handle is open on, whatever its length.
int final_path(HANDLE handle, wchar_t* path, std::size_t& base)
{
    const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    DWORD len = GetFinalPathNameByHandleW(handle, path, path_size, flags);
    if (len == 0)
        return from_windows(GetLastError());
    if (len >= path_size)
        return ENAMETOOLONG;
    const wchar_t* slash = std::wcsrchr(path, L'\\');
    base = slash ? static_cast<std::size_t>(slash - path + 1) : 0;
    return 0;
}

// Where a name that does not exist will stand: in the final path of its
// folder, which is opened to find it.
int place_of_new(const wchar_t* name, wchar_t* path, std::size_t& base)
{
    const wchar_t* slash = std::wcsrchr(name, L'\\');
    const wchar_t* alt = std::wcsrchr(name, L'/');
    if (alt > slash)
        slash = alt;
    wchar_t folder[MAX_PATH] = L".";
    if (slash) {
        std::wmemcpy(folder, name, static_cast<std::size_t>(slash - name) + 1);
        folder[slash - name + 1] = L'\0';
    }
    HANDLE handle = CreateFileW(folder, FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return from_windows(GetLastError());
    std::size_t folder_base = 0;
    int error = final_path(handle, path, folder_base);
    CloseHandle(handle);
    if (error != 0)
        return error;
    std::size_t len = std::wcslen(path);
    const wchar_t* last = slash ? slash + 1 : name;
    std::size_t last_len = std::wcslen(last);
    if (len + 1 + last_len >= path_size)
        return ENAMETOOLONG;
    if (len == 0 || path[len - 1] != L'\\')
        path[len++] = L'\\';
    base = len;
    std::wmemcpy(path + len, last, last_len + 1);
    return 0;
}


int folder_flush_failure(bool opened, DWORD error)
{
    if (!opened)
        return 0;  // a folder we may not open for writing, or that is no folder to the system: nothing to ask
    switch (error) {
    case ERROR_INVALID_FUNCTION:  // a file system or a redirector that does not flush folders
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_PARAMETER:
    case ERROR_ACCESS_DENIED:
        return 0;
    default:
        return from_windows(error);
    }
}

int flush_folder(const wchar_t* path, std::size_t base)
{
    static wchar_t folder[path_size];
    std::wmemcpy(folder, path, base);
    folder[base] = L'\0';
    HANDLE handle = CreateFileW(folder, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return folder_flush_failure(false, GetLastError());
    int error = FlushFileBuffers(handle) ? 0 : folder_flush_failure(true, GetLastError());
    CloseHandle(handle);
    return error;
}

// How many units of name (len long) to keep so that they and a suffix tail
// bytes long fit name_limit bytes in UTF-8: the limit of a Unix file system
// under Wine, and, as no character takes fewer bytes than UTF-16 units, of
// NTFS's 255 units too. A pair of surrogates is kept whole or not at all.
static std::size_t kept_in_bytes(const wchar_t* name, std::size_t len, std::size_t tail)
{
    std::size_t bytes = tail, i = 0;
    while (i < len) {
        wchar_t c = name[i];
        bool pair = c >= 0xD800 && c < 0xDC00 && i + 1 < len;
        std::size_t size = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes + size > name_limit)
            break;
        bytes += size;
        i += pair ? 2 : 1;
    }
    return i;
}

int path_beside(const wchar_t* path, std::size_t base, const char* suffix, wchar_t* beside)
{
    std::size_t tail = std::strlen(suffix);
    std::size_t at = base + kept_in_bytes(path + base, std::wcslen(path + base), tail);
    if (at + tail >= path_size)
        return ENAMETOOLONG;
    std::wmemcpy(beside, path, at);
    for (std::size_t i = 0; i <= tail; ++i)
        beside[at + i] = static_cast<wchar_t>(suffix[i]);
    return 0;
}
