// The target of a replacement on Windows, opened as any program writing
// it opens it and followed to its final path; or, where it is one of the
// program's own streams or no file on a disk, written in place.
#include "platform/replace.h"

#include <cerrno>

#include <windows.h>

#include "platform/codes.h"
#include "platform/windows/errors.h"
#include "platform/windows/identity.h"
#include "platform/windows/io.h"
#include "platform/windows/links.h"
#include "target.h"

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Whether the file open at handle is one of the program's own streams: its
// output and error take the content in place, its input is refused.
static int own_stream(Target& t, HANDLE handle)
{
    DWORD which = standard_stream_on(handle);
    if (which == STD_INPUT_HANDLE)
        return error_own_input;
    if (which != 0) {
        t.own_stream = GetStdHandle(which);
        t.direct = true;
    }
    return 0;
}

// What the name leads to, told before anything opens it for writing: it
// is opened for its identity alone, its links followed, so that the
// stream's own handle (cmd shares a redirection for reading only) does not
// stand in the way, and so that the read-only attribute and the folder are
// the target's, not a link's own. A folder is refused, as is the
// program's own input, and so is what the operator may not write, as
// writing it in place would refuse it. A name that cannot be opened so is
// judged by the attributes of the name itself, then left to the open that
// writes it.
static int look_at_target(Target& t, const wchar_t* name, DWORD attributes)
{
    HANDLE handle = open_identity(name);
    if (handle == INVALID_HANDLE_VALUE) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return EISDIR;
        return attributes & FILE_ATTRIBUTE_READONLY ? error_read_only : 0;
    }
    BY_HANDLE_FILE_INFORMATION info;
    int error = 0;
    if (!GetFileInformationByHandle(handle, &info))
        info.dwFileAttributes = 0;  // a device or a pipe has none to give
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        error = EISDIR;
    else
        error = own_stream(t, handle);
    if (error == 0 && !t.direct && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
        error = error_read_only;
    CloseHandle(handle);
    return error;
}

// Opens an existing name as any program writing it opens it, shared with
// everyone and not emptied. A file on a disk is then held only for what
// the run reads of it, so that no reader meets our write access.
static int open_target(Target& t, const wchar_t* name)
{
    t.handle = CreateFileW(name, GENERIC_WRITE | READ_CONTROL | FILE_READ_ATTRIBUTES, share_all, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (t.handle == INVALID_HANDLE_VALUE)
        return from_windows(GetLastError());
    // Only a link that led nowhere, or a name removed since we looked, has
    // the open create what it opens; Windows says which.
    t.made = GetLastError() != ERROR_ALREADY_EXISTS;
    t.existed = true;
    DWORD type = GetFileType(t.handle);
    if (type != FILE_TYPE_DISK) {
        if (int error = own_stream(t, t.handle))
            return error;
        // A pipe by a file's name (a FIFO, as Wine shows a Unix one) may
        // have no reader, which no call here can tell: it is refused, as
        // a FIFO with no reader is on POSIX, rather than take lines that
        // no one may read.
        if (!t.direct && type == FILE_TYPE_PIPE)
            return ENXIO;
        t.direct = true;  // a device, or one of our own streams
        return 0;
    }
    if (int error = own_stream(t, t.handle))
        return error;
    if (t.direct)
        return 0;
    HANDLE reading = ReOpenFile(t.handle, READ_CONTROL | FILE_READ_ATTRIBUTES, share_all, 0);
    if (reading == INVALID_HANDLE_VALUE)
        return from_windows(GetLastError());
    CloseHandle(t.handle);
    t.handle = reading;
    return 0;
}

// Where the opened file's name stands: a link is followed to the file it
// ends at, which is replaced beside itself. That final path must name the
// very file opened: Windows drops a trailing dot or space from a name.
static int find_name(Target& t)
{
    if (!GetFileInformationByHandle(t.handle, &t.info))
        return from_windows(GetLastError());
    if (int error = final_path(t.handle, t.path, t.base))
        return error;
    return still_names(t.path, t.info);
}

int resolve(Target& t, const char* name)
{
    wchar_t wide[MAX_PATH];
    if (MultiByteToWideChar(gbk, 0, name, -1, wide, MAX_PATH) <= 0)
        return ENAMETOOLONG;
    // Nothing by that name, not even a link: there is nothing to open, and
    // the move alone makes the file. What has no attributes to give (a
    // device) is left to the open.
    DWORD attributes = GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND)
            return place_of_new(wide, t.path, t.base);
        attributes = 0;
    }
    if (int error = look_at_target(t, wide, attributes))
        return error;
    if (t.direct)
        return 0;
    if (int error = open_target(t, wide))
        return error;
    return t.direct ? 0 : find_name(t);
}

bool direct(const Target& t) { return t.direct; }

// A device or a pipe takes the content directly, as any program writing it
// would; the program's own output gets it through its handle, in its place
// in the dialogue.
int write_direct(Target& t, const char* text, std::size_t len)
{
    return write_text(t.own_stream != INVALID_HANDLE_VALUE ? t.own_stream : t.handle, text, len);
}
