// The steps of a replacement on Windows that make the new file: made
// beside the target (resolve.cpp opens it), given what the earlier
// file had, and renamed over it through its own handle.
#define _CRT_RAND_S
#include "platform/replace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>

#include <windows.h>

#include "system/system.h"
#include "platform/windows/errors.h"
#include "platform/windows/identity.h"
#include "platform/windows/io.h"
#include "platform/windows/keep.h"
#include "platform/windows/links.h"
#include "target.h"

// The new file gets the earlier one's hidden, system and archive
// attributes from its start. It is shared for reading and removal from
// then on, so that a reader of date.txt never meets it locked, and a later
// run may replace it.
int create_beside(Target& t, const char* suffix, const SaveNotes&)
{
    std::size_t tail = std::strlen(suffix);
    std::size_t at = t.base + kept_of_name(std::wcslen(t.path + t.base), tail);
    if (at + tail >= path_size)
        return ENAMETOOLONG;
    std::wmemcpy(t.made_path, t.path, at);
    for (std::size_t i = 0; i <= tail; ++i)
        t.made_path[at + i] = static_cast<wchar_t>(suffix[i]);
    const DWORD kept_attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    DWORD attributes = had_earlier(t) ? t.info.dwFileAttributes & kept_attributes : 0;
    t.made_handle = CreateFileW(t.made_path, GENERIC_WRITE | DELETE | WRITE_DAC | READ_CONTROL | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                attributes ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
    return t.made_handle != INVALID_HANDLE_VALUE ? 0 : from_windows(GetLastError());
}

int write_new(Target& t, const char* text, std::size_t len)
{
    return write_text(t.made_handle, text, len);
}

// The earlier file's access rights, exactly, or no replacement; and its
// creation time, whose loss is said. A rename over it keeps neither.
int keep_earlier(Target& t, const SaveNotes& notes)
{
    if (!had_earlier(t))
        return 0;
    if (int error = keep_access(t.handle, t.made_handle))
        return error;
    keep_created(t.made_handle, t.info.ftCreationTime, notes);
    return 0;
}

// keep_earlier read the DACL back as it set it: nothing is left to prove.
int prove_access(Target&)
{
    return 0;
}

// FlushFileBuffers writes what the system holds of the file, its data and
// its metadata, to the device, and asks the device to write its own cache;
// it promises nothing of a device that ignores that, nor of the folder's
// entry, which sync_rename flushes.
int sync_new(Target& t)
{
    return FlushFileBuffers(t.made_handle) ? 0 : from_windows(GetLastError());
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
    static union {
        FILE_RENAME_INFO info;
        char bytes[sizeof(FILE_RENAME_INFO) + path_size * sizeof(wchar_t)];
    } rename;
    std::size_t len = std::wcslen(t.path);
    rename.info = FILE_RENAME_INFO{};
    rename.info.ReplaceIfExists = t.existed;
    rename.info.RootDirectory = nullptr;
    rename.info.FileNameLength = static_cast<DWORD>(len * sizeof(wchar_t));
    std::wmemcpy(rename.info.FileName, t.path, len + 1);
    if (SetFileInformationByHandle(t.made_handle, FileRenameInfo, &rename, sizeof rename)) {
        t.moved = true;
        CloseHandle(t.made_handle);
        t.made_handle = INVALID_HANDLE_VALUE;
        return 0;
    }
    DWORD error = GetLastError();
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

bool has_other_names(const Target& t)
{
    return had_earlier(t) && t.info.nNumberOfLinks > 1;
}

// A file is deleted only through a handle that is proven to be on the
// file this run made: its own, or one whose file ID is the made file's.
void undo(Target& t, const SaveNotes&)
{
    if (t.made_handle != INVALID_HANDLE_VALUE && !t.moved)
        delete_through(t.made_handle);
    if (t.made && !t.in_place)
        delete_if_empty(t.path, t.info);
}

void release(Target& t)
{
    for (HANDLE* handle : {&t.handle, &t.made_handle}) {
        if (*handle != INVALID_HANDLE_VALUE)
            CloseHandle(*handle);
        *handle = INVALID_HANDLE_VALUE;
    }
}

int random_bytes(unsigned char* bytes, std::size_t len)
{
    for (std::size_t i = 0; i < len; ++i) {
        unsigned value = 0;
        if (rand_s(&value) != 0)
            return EIO;
        bytes[i] = static_cast<unsigned char>(value);
    }
    return 0;
}

void pause_for(unsigned ms)
{
    Sleep(ms);
}

// Not yet on Windows: where a new file cannot keep what the earlier one
// had, the run is refused, as before.
int write_over(Target&, const char*, std::size_t)
{
    return error_not_kept;
}
