// Where a file's name stands on Windows: its final path, every link
// followed, and where its name begins in that path.
#pragma once

#include <cstddef>

#include <windows.h>

constexpr DWORD path_size = 32768;  // the longest path Windows has, in UTF-16 units

// The final path of what handle is open on ("\\?\" and all, of any
// length), into path of path_size units, and where its last part begins.
// Returns 0 or an errno.
int final_path(HANDLE handle, wchar_t* path, std::size_t& base);

// Where name, which does not exist, will stand: the final path of its
// folder and its own last part. Returns 0 or an errno.
int place_of_new(const wchar_t* name, wchar_t* path, std::size_t& base);

// A name beside path's last part (which begins at base) in its folder:
// that part, shortened where the folder could not hold it with suffix,
// followed by suffix, into beside of path_size units. Returns 0 or
// ENAMETOOLONG.
int path_beside(const wchar_t* path, std::size_t base, const char* suffix, wchar_t* beside);

// Flushes the folder of path to the disk, the folder's final path being
// path's first base units, where the system can. Returns 0, or the errno
// of a flush that ran and failed.
int flush_folder(const wchar_t* path, std::size_t base);

// What a folder's flush tells from Windows' error: where the folder could
// not be opened for it (opened false), or its file system does not flush
// folders, nothing; a flush that ran and failed, its errno.
int folder_flush_failure(bool opened, DWORD error);
