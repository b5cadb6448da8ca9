// The steps of a replacement, which each system supplies under the same
// names (posix/ and windows/); replace.cpp holds their order, the retries
// and the undoing. Each step returns 0 or an errno (or
// one of the seam's own codes); what it could not keep it tells the notes.
#pragma once

#include <cstddef>

#include "system/system.h"

// The file that takes the content and the new file that will take its
// place, as one system knows them (its target.h): made for one attempt,
// holding nothing yet, and passed along.
struct Target;

// The longest name a folder holds: 255 bytes on POSIX, 255 UTF-16 units
// on Windows.
constexpr std::size_t name_limit = 255;

// How many units of a name len long to keep so that it and a suffix tail
// long fit name_limit.
constexpr std::size_t kept_of_name(std::size_t len, std::size_t tail)
{
    return len < name_limit - tail ? len : name_limit - tail;
}

// Opens the file that takes the content as any program writing it opens
// it, through the system's own checks, and finds where its name stands. A
// name that does not exist is not created: the move makes it. Returns
// error_path_moved where the name changed meanwhile, error_in_use where
// another program holds the file.
int resolve(Target& target, const char* name);

// Whether the target takes the content as it is (a device, a FIFO, one of
// the program's own streams) rather than through a new file.
bool direct(const Target& target);
int write_direct(Target& target, const char* text, std::size_t len);

// Creates the new file beside the target, exclusively, readable by no one
// else, under the target's name (shortened where it must be) followed by
// suffix. EEXIST where that name is taken; error_write_in_place where no new file
// may take the earlier one's place (a folder that takes none from us).
int create_beside(Target& target, const char* suffix, const SaveNotes& notes);
int write_new(Target& target, const char* text, std::size_t len);

// Gives the new file what the earlier one had; what cannot be kept but
// need not be is told notes, and is no failure. error_write_in_place where the
// new file cannot keep the earlier one's owner, group or access: then
// nothing is told.
int keep_earlier(Target& target, const SaveNotes& notes);

// Reads back what the new file grants now (its owner, its group, its
// permissions) and proves that no user or group may do more with it than
// with the earlier file, or, where none stood, than with any file made in
// its folder. Returns 0, or why it cannot be proven: then the earlier file
// stays. error_write_in_place where the earlier file stood and the new one would
// grant more or other than it did.
int prove_access(Target& target);

// Writes text over the earlier file itself, in one write from its start,
// cuts it to len and flushes it: where error_write_in_place came from a step
// above, once the new file is undone. The file keeps all it had. Returns 0
// or an errno; error_write_in_place where the earlier file cannot be written so,
// error_in_use where another run or program holds it: then it wrote nothing.
int write_in_place(Target& target, const char* text, std::size_t len);

// The new file's content to the disk.
int sync_new(Target& target);

// Puts the new file in the target's place in one rename. Returns
// error_in_use where another program holds the target, error_path_moved
// where a file took the place of a name that did not exist.
int move_over(Target& target);

// The rename to the disk, where the file system can say so.
int sync_rename(Target& target);

// Whether the earlier file has other names (hard links), which keep its
// content.
bool has_other_names(const Target& target);

// Removes what this run made and nothing else: the new file, and a file
// that resolving created, each only while it is proven to be the one made.
// What cannot be removed is told notes.
void undo(Target& target, const SaveNotes& notes);

// Closes whatever is still open.
void release(Target& target);

// Fills bytes with len random bytes; returns 0 or an errno.
int random_bytes(unsigned char* bytes, std::size_t len);

// Waits ms milliseconds.
void pause_for(unsigned ms);
