// The steps of a replacement on Windows that write the earlier file in
// place: the turn two runs take at one file (a lock over the whole of it),
// the copy of its earlier content kept beside it, and the write itself.
#include "platform/replace.h"

#include <cerrno>
#include <cwchar>

#include <windows.h>

#include "platform/codes.h"
#include "platform/windows/errors.h"
#include "platform/windows/identity.h"
#include "platform/windows/io.h"
#include "platform/windows/private.h"
#include "target.h"

// A replacement's rename is refused while another program holds the file;
// a run that writes it in place takes it alone, through a handle of its
// own opened for writing (and for reading, where it may be: the copy of
// its earlier content is read through it, as the lock keeps every other
// handle out), locked over its whole length and beyond: another run's
// lock, or a reader's, is a file in use.
int take_turn(Target& t, Turn turn)
{
    if (turn == Turn::replacing || t.handle == INVALID_HANDLE_VALUE)
        return 0;
    const DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    if (t.in_place_handle == INVALID_HANDLE_VALUE)
        t.in_place_handle = ReOpenFile(t.handle, GENERIC_READ | GENERIC_WRITE, share_all, 0);
    if (t.in_place_handle == INVALID_HANDLE_VALUE) {
        t.in_place_handle = ReOpenFile(t.handle, GENERIC_WRITE, share_all, 0);
        if (t.in_place_handle == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            return error == ERROR_ACCESS_DENIED ? error_write_in_place : from_windows(error);
        }
    }
    OVERLAPPED whole{};
    if (LockFileEx(t.in_place_handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                   &whole))
        return 0;
    DWORD error = GetLastError();
    // A file system with no locks at all takes the write as any program's.
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION)
        return 0;
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? error_in_use : from_windows(error);
}

// The copy goes once the new content is on the disk: through its own
// handle, which is on the file this run made. False where it could not be
// removed, and stands still.
static bool drop_copy(Target& t)
{
    if (t.copy_handle == INVALID_HANDLE_VALUE)
        return true;
    bool removed = delete_through(t.copy_handle) == 0;
    CloseHandle(t.copy_handle);
    t.copy_handle = INVALID_HANDLE_VALUE;
    return removed;
}

// The earlier content, read from its start through the handle the turn
// was taken with, into the copy as it is; then the copy and its name to
// the disk, before the earlier content is cut.
static bool copied(Target& t)
{
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(t.in_place_handle, start, nullptr, FILE_BEGIN))
        return false;
    static char buf[16384];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(t.in_place_handle, buf, sizeof buf, &got, nullptr))
            return false;
        if (got == 0)
            break;
        for (DWORD done = 0; done < got;) {
            DWORD put = 0;
            if (!WriteFile(t.copy_handle, buf + done, got - done, &put, nullptr) || put == 0)
                return false;
            done += put;
        }
    }
    return FlushFileBuffers(t.copy_handle) && flush_folder(t.copy_path, t.base) == 0;
}

// Made private from its creation, as the new file is, or not at all: a
// DACL made narrower later does not close a handle someone opened
// meanwhile. Where the new file showed that the folder's file system
// keeps no DACL of ours, none is tried.
int keep_copy(Target& t, const char* suffix)
{
    if (!had_earlier(t) || t.dacl_not_kept || t.in_place_handle == INVALID_HANDLE_VALUE ||
        t.copy_handle != INVALID_HANDLE_VALUE)
        return 0;
    SECURITY_ATTRIBUTES* security = private_attributes();
    if (!security || path_beside(t.path, t.base, suffix, t.copy_path) != 0)
        return 0;
    t.copy_handle = CreateFileW(t.copy_path, GENERIC_WRITE | DELETE | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (t.copy_handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST : 0;
    }
    if (!is_private(t.copy_handle) || !copied(t))
        drop_copy(t);
    return 0;
}

// The copy's name as a notice shows it, in the text's GBK: by its name
// alone where it stands in the current folder, else by its whole path as
// the user writes it (\\server\share\… for a share's).
const char* copy_name(const Target& t)
{
    if (t.copy_handle == INVALID_HANDLE_VALUE && !t.copy_left)
        return nullptr;
    static wchar_t here[path_size], path[path_size];
    static char shown[2 * path_size + 1];
    const wchar_t* from = t.copy_path;
    std::size_t n = 0;
    if (std::wcsncmp(from, L"\\\\?\\UNC\\", 8) == 0) {
        from += 8;
        path[n++] = L'\\';
        path[n++] = L'\\';
    } else if (std::wcsncmp(from, L"\\\\?\\", 4) == 0) {
        from += 4;
    }
    std::size_t folder = n + (t.base - static_cast<std::size_t>(from - t.copy_path));
    for (; *from != L'\0' && n + 1 < path_size; ++from)
        path[n++] = *from;
    path[n] = L'\0';
    const wchar_t* name = path;
    DWORD len = GetCurrentDirectoryW(path_size - 1, here);
    // The current folder's path ends in a backslash only at a drive's root.
    if (len > 0 && len < path_size - 1 && here[len - 1] != L'\\')
        here[len++] = L'\\';
    if (len == folder && CompareStringOrdinal(here, static_cast<int>(len), path, static_cast<int>(folder), TRUE) ==
                             CSTR_EQUAL)
        name += folder;
    int got = WideCharToMultiByte(gbk, 0, name, -1, shown, sizeof shown, nullptr, nullptr);
    return got > 0 ? shown : "?";
}

// Cut to nothing before the first byte, then the content from the start,
// then flushed: written tells how far it came.
static int cut_and_write(HANDLE h, const char* text, std::size_t len, Written& written)
{
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN) || !SetEndOfFile(h))
        return from_windows(GetLastError());
    written = Written::part;
    if (int error = write_text(h, text, len))
        return error;
    written = Written::all;
    return FlushFileBuffers(h) ? 0 : from_windows(GetLastError());
}

// Through the handle the turn was taken with: the same file, whatever its
// name leads to now. The file is cut to nothing before the first byte,
// then the content goes over it from its start in order and is flushed;
// it keeps its owner, DACL, attributes and other names. The name must lead
// to it still, before the write and after it.
int write_in_place(Target& t, const char* text, std::size_t len, Written& written)
{
    written = Written::nothing;
    int error = t.in_place_handle == INVALID_HANDLE_VALUE ? error_write_in_place : 0;
    if (error == 0 && still_names(t.path, t.info) != 0)
        error = error_path_moved;
    if (error == 0)
        error = cut_and_write(t.in_place_handle, text, len, written);
    if (error == 0 && still_names(t.path, t.info) != 0)
        error = error_path_moved;
    // The copy is kept only where the file holds less than the new content
    // confirmed on the disk, and something of its earlier content is gone.
    if (error == 0 || error == error_path_moved || written == Written::nothing)
        t.copy_left = !drop_copy(t);  // one that stands is named
    return error;
}
