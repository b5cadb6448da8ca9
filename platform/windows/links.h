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

// Flushes the folder of path to the disk, the folder's final path being
// path's first base units. Returns 0 or an errno.
int flush_folder(const wchar_t* path, std::size_t base);
