// The steps of a replacement on Windows that make the new file: made
// beside the target (resolve.cpp opens it) and given what the earlier
// file had; rename.cpp puts it in the target's place.
#define _CRT_RAND_S
#include "platform/replace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>

#include <windows.h>

#include "platform/codes.h"
#include "platform/windows/errors.h"
#include "platform/windows/identity.h"
#include "platform/windows/io.h"
#include "platform/windows/keep.h"
#include "platform/windows/links.h"
#include "platform/windows/private.h"
#include "target.h"

// Tells notes that the file name, which this run made, stays, named in
// the text's GBK.
static void tell_left(const SaveNotes& notes, int error, const wchar_t* name)
{
    if (std::wcsncmp(name, L"\\\\?\\", 4) == 0)
        name += 4;
    static char shown[2 * path_size + 1];
    int len = WideCharToMultiByte(gbk, 0, name, -1, shown, sizeof shown, nullptr, nullptr);
    tell(notes, SaveNote::What::left_behind, error, len > 0 ? shown : "?");
}

// What the run does with the new file: writes it, gives it a DACL, reads
// it back, renames and removes it.
constexpr DWORD made_access = GENERIC_WRITE | DELETE | WRITE_DAC | READ_CONTROL | FILE_READ_ATTRIBUTES;

// The new file removed through its own handle, which is on the file this
// run made, and the handle let go; made is what the file was, where known.
// Returns 0 where it is gone. The file goes as its last handle closes. Wine
// then removes it from its folder, and says nothing where the folder
// refuses: a name that still opens on it, not pending removal, was
// refused so.
static int removed_made(Target& t, BY_HANDLE_FILE_INFORMATION& made, bool& known)
{
    known = GetFileInformationByHandle(t.made_handle, &made);
    int error = delete_through(t.made_handle);
    CloseHandle(t.made_handle);
    t.made_handle = INVALID_HANDLE_VALUE;
    if (error == 0 && known && still_names(t.made_path, made) == 0)
        error = from_windows(ERROR_ACCESS_DENIED);
    return error;
}

// The new file removed. One that stays is told by its name, as the folder
// shows it.
static void remove_made(Target& t, const SaveNotes& notes)
{
    BY_HANDLE_FILE_INFORMATION made;
    bool known;
    if (int error = removed_made(t, made, known))
        tell_left(notes, error, t.made_path + t.base);
}

// The new file removed, as undo removes it, where it did not read back
// private; false where it is gone, or stays but cannot be had again (and
// is named). Wine says nothing where the folder refuses the removal (an
// append-only one): the file it keeps is opened again, proven the same,
// and stays the new file rather than leave two behind.
static bool kept_by_folder(Target& t, const SaveNotes& notes)
{
    BY_HANDLE_FILE_INFORMATION made;
    bool known;
    int error = removed_made(t, made, known);
    if (!known || error == 0)
        return false;
    t.made_handle = CreateFileW(t.made_path, made_access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    BY_HANDLE_FILE_INFORMATION again;
    if (t.made_handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(t.made_handle, &again) &&
        same_file(made, again))
        return true;
    if (t.made_handle != INVALID_HANDLE_VALUE)
        CloseHandle(t.made_handle);
    t.made_handle = INVALID_HANDLE_VALUE;
    tell_left(notes, error, t.made_path + t.base);
    return false;
}

// Where an earlier file stands, the new file is made the runner's alone,
// its DACL its own rather than the folder's, and read back. A file system
// may keep no DACL (Wine's, FAT, many a share's), or one of its own: that
// file, which no one has been given, goes at once, and the file is made
// again under another name, as any program makes a file there, so that
// setting the earlier DACL on it later loses nothing that such a file
// system would have kept. One that is not private may have been opened by
// someone already, and a handle outlives any later change of its DACL: it
// takes the content only where it lets no one else do more than the
// earlier file does, else the content goes in place. Where none stood, it
// is made as any program makes a file there. It gets the earlier one's
// hidden, system and archive attributes from its start. It is shared for
// reading and removal from then on, so that a reader of date.txt never
// meets it locked, and a later run may replace it.
int create_beside(Target& t, const char* suffix, const SaveNotes& notes)
{
    if (int error = path_beside(t.path, t.base, suffix, t.made_path))
        return error;
    const DWORD kept_attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    bool earlier = had_earlier(t);
    DWORD attributes = earlier ? t.info.dwFileAttributes & kept_attributes : 0;
    SECURITY_ATTRIBUTES* security = earlier && !t.dacl_not_kept ? private_attributes() : nullptr;
    t.made_handle = CreateFileW(t.made_path, made_access, FILE_SHARE_READ | FILE_SHARE_DELETE, security, CREATE_NEW,
                                attributes ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
    if (t.made_handle == INVALID_HANDLE_VALUE) {
        // A folder that takes no new file from us, where the earlier file
        // may still be written: it is written over.
        DWORD error = GetLastError();
        return error == ERROR_ACCESS_DENIED && earlier ? error_write_in_place : from_windows(error);
    }
    if (!earlier)
        return 0;
    t.made_private = security && is_private(t.made_handle);
    if (t.made_private)
        return 0;
    if (security) {
        t.dacl_not_kept = true;
        if (!kept_by_folder(t, notes))
            return EEXIST;  // another name, for a file made as any program makes one
    }
    t.made_open = no_one_gains(t.handle, t.made_handle);
    return 0;
}

bool made_private(const Target& t) { return t.made_private; }

// Nothing of the owner is given here: keep_earlier gives the DACL, and
// another's file is written over. What a new file not made private let
// in stops it here, before its first byte.
int keep_owner(Target& t) { return t.made_open; }

int write_new(Target& t, const char* text, std::size_t len)
{
    return write_text(t.made_handle, text, len);
}

// The earlier file's owner and access rights, exactly, or no replacement
// (error_write_in_place: the earlier file is written over); and its creation
// time, whose loss is said. A rename over it keeps none of them.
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

bool has_other_names(const Target& t)
{
    return had_earlier(t) && t.info.nNumberOfLinks > 1;
}

// A file is deleted only through a handle that is proven to be on the
// file this run made: its own, or one whose file ID is the made file's.
// One that stays is told by its name, as the folder shows it.
void undo(Target& t, const SaveNotes& notes)
{
    if (t.made_handle != INVALID_HANDLE_VALUE && !t.moved)
        remove_made(t, notes);
    if (t.made && !t.direct)
        if (int error = delete_if_empty(t.path, t.info))
            tell_left(notes, error, t.path);
}

void release(Target& t)
{
    for (HANDLE* handle : {&t.handle, &t.made_handle, &t.in_place_handle, &t.copy_handle}) {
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
