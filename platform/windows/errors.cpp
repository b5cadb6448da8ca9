#include "platform/windows/errors.h"

#include <cerrno>

#include "system/system.h"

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
    return EIO;
}
