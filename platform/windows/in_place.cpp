// The steps of a replacement on Windows that write the earlier file in
// place: the turn two runs take at one file (a lock over the whole of it),
// and the write itself. The new file made beside it is private from its
// creation where the file system keeps its DACL, and no copy of the earlier content is kept.
#include "platform/replace.h"

#include <windows.h>

#include "platform/codes.h"
#include "platform/windows/errors.h"
#include "platform/windows/identity.h"
#include "platform/windows/io.h"
#include "target.h"

int keep_copy(Target&, const char*) { return 0; }
const char* copy_name(const Target&) { return nullptr; }

// A replacement's rename is refused while another program holds the file;
// a run that writes it in place takes it alone, through a handle of its
// own opened for writing, locked over its whole length and beyond: another
// run's lock, or a reader's, is a file in use.
int take_turn(Target& t, Turn turn)
{
    if (turn == Turn::replacing || t.handle == INVALID_HANDLE_VALUE)
        return 0;
    if (t.in_place_handle == INVALID_HANDLE_VALUE) {
        t.in_place_handle =
            ReOpenFile(t.handle, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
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

// Through the handle the turn was taken with: the same file, whatever its
// name leads to now. The file is cut to nothing before the first byte,
// then the content goes over it from its start in order and is flushed;
// it keeps its owner, DACL, attributes and other names. The name must lead
// to it still, before the write and after it.
int write_in_place(Target& t, const char* text, std::size_t len, Written& written)
{
    written = Written::nothing;
    HANDLE h = t.in_place_handle;
    if (h == INVALID_HANDLE_VALUE)
        return error_write_in_place;
    if (still_names(t.path, t.info) != 0)
        return error_path_moved;
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN) || !SetEndOfFile(h))
        return from_windows(GetLastError());
    written = Written::part;
    if (int error = write_text(h, text, len))
        return error;
    written = Written::all;
    if (!FlushFileBuffers(h))
        return from_windows(GetLastError());
    return still_names(t.path, t.info) != 0 ? error_path_moved : 0;
}
