#include "platform/windows/errors.h"

#include <cerrno>
#include <cwchar>

#include "platform/platform.h"
#include "platform/windows/io.h"
#include "platform/codes.h"

// One row per Windows error the program can meet.
static const struct {
    DWORD windows;
    int error;
} table[] = {
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, error_in_use},
    {ERROR_LOCK_VIOLATION, error_in_use},
    {ERROR_USER_MAPPED_FILE, error_in_use},
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},
    {ERROR_PIPE_NOT_CONNECTED, EPIPE},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_INVALID_FUNCTION, ENOTSUP},
    {ERROR_NOT_SUPPORTED, ENOTSUP},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_MORE_DATA, ENAMETOOLONG},  // met only where a path does not fit
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
};

int from_windows(DWORD error)
{
    for (const auto& row : table)
        if (row.windows == error)
            return row.error;
    return system_error(error);
}

int from_windows_read(DWORD error)
{
    int named = from_windows(error);
    return named < 0 ? system_error(error) : named;
}

// FormatMessageW's text for the code, in the user's language, without the
// line end and full stop that end it, as GBK like every other text.
std::size_t system_words(unsigned code, char* words, std::size_t cap)
{
    wchar_t text[512];
    DWORD units = sizeof text / sizeof text[0];
    if (cap / 2 < units)
        units = static_cast<DWORD>(cap / 2);
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                                 FORMAT_MESSAGE_MAX_WIDTH_MASK,
                             nullptr, code, 0, text, units, nullptr);
    while (n > 0 && (std::wcschr(L" \t\r\n.", text[n - 1]) || text[n - 1] == L'\u3002'))
        --n;
    if (n == 0)
        return 0;
    int len = WideCharToMultiByte(gbk, 0, text, static_cast<int>(n), words, static_cast<int>(cap), nullptr,
                                  nullptr);
    return len > 0 ? static_cast<std::size_t>(len) : 0;
}
