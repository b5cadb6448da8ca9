// The steps of a replacement on Windows that put the new file in the
// target's place: flushed, renamed over it through its own handle, and
// the rename flushed with its folder.
#include "platform/replace.h"

#include <cwchar>

#include <windows.h>

#include "platform/codes.h"
#include "platform/windows/errors.h"
#include "platform/windows/identity.h"
#include "platform/windows/links.h"
#include "target.h"

// FlushFileBuffers writes what the system holds of the file, its data and
// its metadata, to the device, and asks the device to write its own cache;
// it promises nothing of a device that ignores that, nor of the folder's
// entry, which sync_rename flushes.
int sync_new(Target& t)
{
    return FlushFileBuffers(t.made_handle) ? 0 : from_windows(GetLastError());
}

// The rename's information classes beyond FileRenameInfo, by their
// numbers, which MinGW-w64's headers do not all name.
constexpr auto rename_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);  // FileRenameInfoEx
constexpr DWORD replace_if_exists = 0x1;  // FILE_RENAME_FLAG_REPLACE_IF_EXISTS
constexpr DWORD posix_semantics = 0x2;    // FILE_RENAME_FLAG_POSIX_SEMANTICS

// Where the system has no POSIX rename: Windows before 10 1607, and Wine,
// refuse its class; file systems other than NTFS refuse it too.
static bool refuses_posix_rename(DWORD error)
{
    return error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED;
}

// Renames the file at handle to path, over what is there where replace is
// set: with POSIX semantics where the system has them, so that a reader
// holding the earlier file, sharing its removal, stands in no one's way;
// else as Windows renamed before them. Returns 0 or Windows' error.
static DWORD rename_to(HANDLE handle, const wchar_t* path, bool replace)
{
    static union {
        FILE_RENAME_INFO info;
        char bytes[sizeof(FILE_RENAME_INFO) + path_size * sizeof(wchar_t)];
    } rename;
    static bool no_posix_rename = false;
    std::size_t len = std::wcslen(path);
    rename.info = FILE_RENAME_INFO{};
    rename.info.RootDirectory = nullptr;
    rename.info.FileNameLength = static_cast<DWORD>(len * sizeof(wchar_t));
    std::wmemcpy(rename.info.FileName, path, len + 1);
    if (!no_posix_rename) {
        rename.info.Flags = (replace ? replace_if_exists : 0) | posix_semantics;
        if (SetFileInformationByHandle(handle, rename_info_ex, &rename, sizeof rename))
            return 0;
        DWORD error = GetLastError();
        if (!refuses_posix_rename(error))
            return error;
        no_posix_rename = true;
        rename.info.Flags = 0;
    }
    rename.info.ReplaceIfExists = replace;
    return SetFileInformationByHandle(handle, FileRenameInfo, &rename, sizeof rename) ? 0 : GetLastError();
}

// One rename through the new file's own handle, so that the name never
// stands without a whole file, over the file that was opened and no
// other. The new file is closed at once: no reader meets it held.
int move_over(Target& t)
{
    // Our own handle would stand in the way.
    if (t.handle != INVALID_HANDLE_VALUE) {
        CloseHandle(t.handle);
        t.handle = INVALID_HANDLE_VALUE;
    }
    if (t.existed)
        if (int error = still_names(t.path, t.info))
            return error;
    DWORD error = rename_to(t.made_handle, t.path, t.existed);
    if (error == 0) {
        t.moved = true;
        CloseHandle(t.made_handle);
        t.made_handle = INVALID_HANDLE_VALUE;
        return 0;
    }
    if (!t.existed && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
        return error_path_moved;
    if (error != ERROR_ACCESS_DENIED)
        return from_windows(error);
    // Told once: each look opens the file for removal, which a reader that
    // does not share that would meet.
    if (t.held)
        return error_in_use;
    int why = refused_rename(t.path);
    t.held = why == error_in_use;
    return why;
}

// The rename to the disk: the folder that holds the name, flushed. The
// file's content was flushed before it.
int sync_rename(Target& t)
{
    return flush_folder(t.path, t.base);
}
