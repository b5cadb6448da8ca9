// What the file that takes a name's place gets on POSIX: what the earlier
// file had, or what a new file gets there.
#pragma once

#include <sys/stat.h>

#include "platform/codes.h"

// Makes the empty file open at fd (st is what it is) the runner's alone
// where it is not yet: mode 0600, read back into st. is_private says
// whether it is now: the runner's, with no bit for its group or anyone
// else (and so no ACL entry that lets anyone else in, since an ACL's mask
// is the group's bits). Returns 0 or the errno of the read back.
int make_private(int fd, struct stat& st, bool& is_private);

// Gives the file open at to (made is what it is, and becomes) the owner
// and group st describes, read back. error_write_in_place where it cannot
// have both.
int keep_owner_of(const struct stat& st, int to, struct stat& made);

// Gives the file open at to (made is what it is) the owner and group of the
// earlier file open at from (st is what it is), unless owner_kept, then its
// extended attributes, its access ACL or none, its file flags and its
// permissions. error_write_in_place where the owner, the group or the ACL
// cannot be kept: then the new file was given nothing beyond them. What
// else cannot be kept is told notes. Returns 0 or an errno.
int keep_metadata(const SaveNotes& notes, int from, const struct stat& st, int to, struct stat& made,
                  bool owner_kept);

// The mode a file made in folder gets: 0666 less the umask, or, where the
// folder has a default ACL, what that ACL allows, as for any file made
// there. Returns 0 or the errno that kept the default ACL from being read.
int new_file_mode(int folder, mode_t& mode);
