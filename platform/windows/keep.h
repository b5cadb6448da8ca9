// What the file that takes a name's place keeps of the earlier one on
// Windows beyond its attributes: its access rights (its DACL) and its
// creation time.
#pragma once

#include <windows.h>

#include "platform/codes.h"

// Makes the DACL of the file open at made the earlier file's, open at
// earlier, exactly: where the two already agree (both inherited from the
// same folder) it is left alone; otherwise it is set and read back. An
// access right inherited from the folder that the earlier file had not is
// never kept. Returns 0, an errno where the two could not be read, or
// error_write_in_place where the earlier file has another owner, or its DACL
// cannot be set or does not read back the same: the new file must then
// not take the earlier one's place, which is written over instead.
int keep_access(HANDLE earlier, HANDLE made);

// Whether the file open at made, as it was created, lets no one other
// than the runner and the system do more than the earlier file, open at
// earlier, lets them. Returns 0, an errno where the two could not be read,
// or error_write_in_place where someone would gain.
int no_one_gains(HANDLE earlier, HANDLE made);

// Gives the file open at made the creation time created, and reads it
// back; what is not kept is told notes, and is no failure.
void keep_created(HANDLE made, const FILETIME& created, const SaveNotes& notes);
