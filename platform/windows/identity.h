// Which file a handle or a name is on Windows: its ID on its volume. The
// program's own standard streams are told by it, and so is whether a path
// still names the file that was opened.
#pragma once

#include <windows.h>

// Whether a and b are one file: the same ID on the same volume.
bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b);

// Which standard handle (STD_OUTPUT_HANDLE, STD_ERROR_HANDLE or
// STD_INPUT_HANDLE, in that order) is open on the same file on a disk as
// handle; 0 where none is.
DWORD standard_stream_on(HANDLE handle);

// Opens name, its links followed, for its identity alone: no access to its
// data and shared every way, so that no other holder stands in the way,
// not even cmd's redirection, which shares for reading only.
HANDLE open_identity(const wchar_t* name);

// Whether path, opened exactly as it is and not followed where it is a
// link, is the file info describes: 0, error_path_moved where it names
// another file or none, or an errno.
int still_names(const wchar_t* path, const BY_HANDLE_FILE_INFORMATION& info);

// Why a rename over path was refused as access denied: error_in_use where
// another program holds the file there, EACCES where this one may not
// remove it, or an errno.
int refused_rename(const wchar_t* path);

// Deletes the file open at handle. Returns 0 or an errno.
int delete_through(HANDLE handle);

// Deletes the file at path, not followed, where it is still the empty file
// info describes. Returns 0, or the errno of a deletion that failed; 0
// too where the file is no longer there, or no longer that one.
int delete_if_empty(const wchar_t* path, const BY_HANDLE_FILE_INFORMATION& info);
