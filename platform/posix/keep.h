// What the file that takes a name's place gets on POSIX: what the earlier
// file had, or what a new file gets there.
#pragma once

#include <sys/stat.h>

#include "system/system.h"

// Gives the file open at to (made is what it is) the owner and group of the
// earlier file open at from (st is what it is), then its extended
// attributes, its access ACL or none, its file flags and its permissions.
// error_write_in_place where the owner, the group or the ACL cannot be kept: then
// the new file was given nothing beyond them. What else cannot be kept is
// told notes. Returns 0 or an errno.
int keep_metadata(const SaveNotes& notes, int from, const struct stat& st, int to, const struct stat& made);

// The mode a file made in folder gets: 0666 less the umask, or, where the
// folder has a default ACL, what that ACL allows, as for any file made
// there. Returns 0 or the errno that kept the default ACL from being read.
int new_file_mode(int folder, mode_t& mode);
