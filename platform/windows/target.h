// The target of a replacement as Windows knows it, which the steps that
// open it (resolve.cpp) and those that replace it (replace_steps.cpp)
// share. The build puts this folder on the include path, so that the
// driver (replace.cpp) makes one for each attempt: its three paths take
// 192 KiB of the main thread's 2 MiB.
#pragma once

#include <cstddef>

#include <windows.h>

#include "platform/windows/links.h"

struct Target {
    HANDLE handle = INVALID_HANDLE_VALUE;  // the target as opened; none where no name stood
    bool existed = false;    // a file stood at the name
    bool made = false;       // the open created it, at the end of a dangling link
    bool direct = false;   // no file on a disk (a device, a pipe), or one of our own streams
    HANDLE own_stream = INVALID_HANDLE_VALUE;  // standard output or error, where it is that
    BY_HANDLE_FILE_INFORMATION info;
    wchar_t path[path_size];  // its final path, "\\?\" and all
    std::size_t base = 0;     // where its name begins in path
    HANDLE made_handle = INVALID_HANDLE_VALUE;  // the new file
    HANDLE in_place_handle = INVALID_HANDLE_VALUE;  // the earlier file opened again, to be written in place
    bool moved = false;       // the new file has taken the target's place
    bool held = false;        // a rename over it was refused while another program held it
    bool made_private = false;  // the new file was the runner's alone from its creation
    int made_open = 0;        // why the new file, not made private, may not take the content
    bool dacl_not_kept = false;  // the folder's file system kept no DACL of ours
    wchar_t made_path[path_size];
    HANDLE copy_handle = INVALID_HANDLE_VALUE;  // the copy of the earlier content, kept while it is written over
    wchar_t copy_path[path_size];
    bool copy_left = false;   // the copy could not be removed once it was no longer needed: it stands still
};

// Whether an earlier file stood there, with something for the new one to keep.
inline bool had_earlier(const Target& t)
{
    return t.existed && !t.made;
}
