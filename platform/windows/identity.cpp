#include "platform/windows/identity.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "platform/codes.h"
#include "platform/windows/errors.h"
#include "platform/windows/io.h"

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// Whether handle is open on the same file as target: the same 128-bit ID
// on the same volume. Wine names no volume for a standard handle it was
// given; there the file's creation and change times must agree as well.
static bool is_open_on(HANDLE handle, HANDLE target)
{
    FILE_ID_INFO a, b;
    if (!valid_handle(handle) || GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandleEx(handle, FileIdInfo, &a, sizeof a) ||
        !GetFileInformationByHandleEx(target, FileIdInfo, &b, sizeof b) ||
        std::memcmp(&a.FileId, &b.FileId, sizeof a.FileId) != 0)
        return false;
    if (a.VolumeSerialNumber != 0 && b.VolumeSerialNumber != 0)
        return a.VolumeSerialNumber == b.VolumeSerialNumber;
    FILE_BASIC_INFO x, y;
    return GetFileInformationByHandleEx(handle, FileBasicInfo, &x, sizeof x) &&
           GetFileInformationByHandleEx(target, FileBasicInfo, &y, sizeof y) &&
           x.CreationTime.QuadPart == y.CreationTime.QuadPart && x.ChangeTime.QuadPart == y.ChangeTime.QuadPart;
}

DWORD standard_stream_on(HANDLE handle)
{
    for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE, STD_INPUT_HANDLE})
        if (is_open_on(GetStdHandle(which), handle))
            return which;
    return 0;
}

HANDLE open_identity(const wchar_t* name)
{
    return CreateFileW(name, FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Opens path exactly as it is, a link as itself, with access.
static HANDLE open_exactly(const wchar_t* path, DWORD access)
{
    return CreateFileW(path, access, share_all, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

int still_names(const wchar_t* path, const BY_HANDLE_FILE_INFORMATION& info)
{
    HANDLE handle = open_exactly(path, FILE_READ_ATTRIBUTES);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? error_path_moved
                                                                              : from_windows(error);
    }
    BY_HANDLE_FILE_INFORMATION named;
    int error = 0;
    if (!GetFileInformationByHandle(handle, &named))
        error = from_windows(GetLastError());
    else if (!same_file(named, info))
        error = error_path_moved;
    CloseHandle(handle);
    return error;
}

// A rename over a file is refused alike where another program holds it
// and where this one may not remove it (Wine refuses it wherever the file
// is open at all): the file opened for removal tells which.
int refused_rename(const wchar_t* path)
{
    HANDLE handle = open_exactly(path, DELETE);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return error_in_use;
    }
    DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED ? EACCES : from_windows(error);
}

int delete_through(HANDLE handle)
{
    FILE_DISPOSITION_INFO dispose{TRUE};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &dispose, sizeof dispose)
               ? 0
               : from_windows(GetLastError());
}

int delete_if_empty(const wchar_t* path, const BY_HANDLE_FILE_INFORMATION& info)
{
    HANDLE handle = open_exactly(path, DELETE | FILE_READ_ATTRIBUTES);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : from_windows(error);
    }
    BY_HANDLE_FILE_INFORMATION now;
    int error = 0;
    if (GetFileInformationByHandle(handle, &now) && same_file(now, info) && now.nFileSizeHigh == 0 &&
        now.nFileSizeLow == 0)
        error = delete_through(handle);
    CloseHandle(handle);
    return error;
}
