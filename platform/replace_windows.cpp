// The steps of a replacement on Windows: the target opened as any program
// writing it opens it and followed to its final path, the new file made
// beside it and renamed over it through its own handle.
#define _CRT_RAND_S
#include "platform/replace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>

#include <windows.h>

#include "console/io.h"
#include "console/report.h"
#include "platform/errors_windows.h"
#include "platform/io_windows.h"
#include "platform/links_windows.h"


struct Target {
    HANDLE handle = INVALID_HANDLE_VALUE;  // the target as opened; none where no name stood
    bool existed = false;    // a file stood at the name
    bool made = false;       // the open created it, at the end of a dangling link
    bool in_place = false;   // no file on a disk (a device, a pipe), or one of our own streams
    HANDLE own_stream = INVALID_HANDLE_VALUE;  // standard output or error, where it is that
    BY_HANDLE_FILE_INFORMATION info;
    wchar_t path[path_size];  // its final path, "\\?\" and all
    std::size_t base = 0;     // where its name begins in path
    HANDLE made_handle = INVALID_HANDLE_VALUE;  // the new file
    bool moved = false;       // the new file has taken the target's place
    wchar_t made_path[path_size];
};

// Too large for the stack, and too large to set afresh whole: each field
// that a run reads before it writes it is set here.
static Target target;

Target& fresh_target()
{
    target.handle = target.made_handle = target.own_stream = INVALID_HANDLE_VALUE;
    target.existed = target.made = target.in_place = target.moved = false;
    target.base = 0;
    target.path[0] = target.made_path[0] = L'\0';
    return target;
}

// Whether an earlier file stood there, with something for the new one to keep.
static bool had_earlier(const Target& t)
{
    return t.existed && !t.made;
}

static bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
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

// Opens an existing name as any program writing it opens it, shared with
// everyone and not emptied. What the operator may not write (a read-only
// file) is refused, as writing it in place would refuse it.
static int open_target(Target& t, const wchar_t* name, DWORD attributes)
{
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return EISDIR;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return EACCES;
    t.handle = CreateFileW(name, GENERIC_WRITE | READ_CONTROL | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (t.handle == INVALID_HANDLE_VALUE)
        return from_windows(GetLastError());
    // Only a link that led nowhere, or a name removed since we looked, has
    // the open create what it opens; Windows says which.
    t.made = GetLastError() != ERROR_ALREADY_EXISTS;
    t.existed = true;
    return 0;
}

// What takes the content as it is: a device, a pipe, the program's own
// output. Its own input is refused.
static int take_in_place(Target& t)
{
    if (GetFileType(t.handle) != FILE_TYPE_DISK) {
        t.in_place = true;
        return 0;
    }
    for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        if (is_open_on(GetStdHandle(which), t.handle)) {
            t.own_stream = GetStdHandle(which);
            t.in_place = true;
            return 0;
        }
    }
    return is_open_on(GetStdHandle(STD_INPUT_HANDLE), t.handle) ? error_own_input : 0;
}

// Where the opened file's name stands: a link is followed to the file it
// ends at, which is replaced beside itself.
static int find_name(Target& t)
{
    if (!GetFileInformationByHandle(t.handle, &t.info))
        return from_windows(GetLastError());
    return final_path(t.handle, t.path, t.base);
}

int resolve(Target& t, const char* name)
{
    wchar_t wide[MAX_PATH];
    if (MultiByteToWideChar(gbk, 0, name, -1, wide, MAX_PATH) <= 0)
        return ENAMETOOLONG;
    DWORD attributes = GetFileAttributesW(wide);
    // Nothing by that name, not even a link: there is nothing to open, and
    // the move alone makes the file. What has no attributes to give (a
    // device) is left to the open.
    if (attributes == INVALID_FILE_ATTRIBUTES &&
        (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND))
        return place_of_new(wide, t.path, t.base);
    if (int error = open_target(t, wide, attributes))
        return error;
    if (int error = take_in_place(t))
        return error;
    return t.in_place ? 0 : find_name(t);
}

bool in_place(const Target& t) { return t.in_place; }

// A device or a pipe takes the content directly, as any program writing it
// would; the program's own output gets it through its handle, in its place
// in the dialogue.
int write_in_place(Target& t, const char* text, std::size_t len)
{
    return write_text(t.own_stream != INVALID_HANDLE_VALUE ? t.own_stream : t.handle, text, len);
}

// The new file gets the earlier one's hidden, system and archive
// attributes from its start.
int create_beside(Target& t, const char* suffix)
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
    t.made_handle = CreateFileW(t.made_path, GENERIC_WRITE | DELETE | WRITE_DAC, 0, nullptr, CREATE_NEW,
                                attributes ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
    return t.made_handle != INVALID_HANDLE_VALUE ? 0 : from_windows(GetLastError());
}

int write_new(Target& t, const char* text, std::size_t len)
{
    return write_text(t.made_handle, text, len);
}

// The earlier file's access rights and creation time, which a rename over
// it would not keep. What cannot be kept is said.
int keep_earlier(Target& t, const char* name)
{
    if (!had_earlier(t))
        return 0;
    static char security[65536];
    DWORD needed = 0;
    if (!GetKernelObjectSecurity(t.handle, DACL_SECURITY_INFORMATION, security, sizeof security,
                                 &needed) ||
        !SetKernelObjectSecurity(t.made_handle, DACL_SECURITY_INFORMATION, security))
        report_not_kept(name, "访问权限", from_windows(GetLastError()));
    if (!SetFileTime(t.made_handle, &t.info.ftCreationTime, nullptr, nullptr))
        report_not_kept(name, "创建时间", from_windows(GetLastError()));
    return 0;
}

// Nothing is read back on Windows: the DACL is whatever keep_earlier set.
int prove_access(Target&)
{
    return 0;
}

int flush(Target& t)
{
    return FlushFileBuffers(t.made_handle) ? 0 : from_windows(GetLastError());
}

// One rename through the new file's own handle, so that the name never
// stands without a whole file.
int move_over(Target& t)
{
    // Our own handle would stand in the way.
    if (t.handle != INVALID_HANDLE_VALUE) {
        CloseHandle(t.handle);
        t.handle = INVALID_HANDLE_VALUE;
    }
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
        return 0;
    }
    DWORD error = GetLastError();
    if (!t.existed && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
        return error_path_moved;
    return from_windows_rename(error);
}

// The rename to the disk, with the file it names.
int confirm(Target& t)
{
    return FlushFileBuffers(t.made_handle) ? 0 : from_windows(GetLastError());
}

bool has_other_names(const Target& t)
{
    return had_earlier(t) && t.info.nNumberOfLinks > 1;
}

static void delete_through(HANDLE handle)
{
    FILE_DISPOSITION_INFO dispose{TRUE};
    SetFileInformationByHandle(handle, FileDispositionInfo, &dispose, sizeof dispose);
}

// A file is deleted only through a handle that is proven to be on the
// file this run made: its own, or one whose file ID is the made file's.
void undo(Target& t)
{
    if (t.made_handle != INVALID_HANDLE_VALUE && !t.moved)
        delete_through(t.made_handle);
    if (!t.made || t.in_place)
        return;
    HANDLE handle = CreateFileW(t.path, DELETE | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    BY_HANDLE_FILE_INFORMATION now;
    if (GetFileInformationByHandle(handle, &now) && same_file(now, t.info) && now.nFileSizeHigh == 0 &&
        now.nFileSizeLow == 0)
        delete_through(handle);
    CloseHandle(handle);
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
