// The target of a replacement as POSIX knows it, which the steps that open
// it (resolve.cpp) and those that replace it (replace_steps.cpp) share. The
// build puts this folder on the include path, so that the driver
// (replace.cpp) makes one for each attempt.
#pragma once

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/posix/links.h"
#include "platform/replace.h"

struct Target {
    int fd = -1;             // the target as the system opened it; -1 where no name stood
    struct stat st;          // what it was when opened
    int own_stream = -1;     // 1 or 2 where it is the program's own output
    bool direct = false;   // takes the content as it is
    bool kept_by_owner = false;  // in a sticky folder, another's: no new file may take its place
    Place place;             // where its name stands
    int made_fd = -1;        // the new file
    struct stat made_st;     // what it was when made, or once made the runner's alone
    bool made_private = false;  // the runner's alone (0600, no ACL), as read back
    bool owner_kept = false;    // given the earlier file's owner and group, as read back
    int made_open = 0;          // as made: error_write_in_place where it let in someone the
                                // earlier file kept out, or the errno that kept that from being known
    bool moved = false;      // the new file has taken the target's place
    char made_name[name_limit + 1];
    int copy_fd = -1;        // the copy of the earlier content, where one is kept
    struct stat copy_st;
    bool copy_left = false;  // the copy could not be removed once it was no longer needed: it stands still
    int read_fd = -1;        // the target read for the copy, held as long as the target is
    char copy_name[name_limit + 1];
    char copy_found[PATH_MAX + name_limit + 2];  // where the operator finds the copy from the current folder
    const SaveNotes* notes = nullptr;  // where keep_earlier told its notes, for the proof's
};

inline bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether folder's entry name is still the file st describes.
inline bool still_named(int folder, const char* name, const struct stat& st)
{
    struct stat named;
    return fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(named, st);
}
