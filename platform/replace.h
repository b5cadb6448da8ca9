// The steps of a replacement, which each system supplies under the same
// names (posix/ and windows/); replace.cpp holds their order, the retries
// and the undoing. Each step returns 0 or an errno (or
// one of the seam's own codes); what it could not keep it tells the notes.
#pragma once

#include <cstddef>

#include "platform/codes.h"

// The file that takes the content and the new file that will take its
// place, as one system knows them (its target.h): made for one attempt,
// holding nothing yet, and passed along.
struct Target;

// The longest name a folder holds: 255 bytes on POSIX; on Windows 255
// UTF-16 units, and 255 bytes in UTF-8 where a Unix file system is under
// Wine.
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
// the program's own streams) rather than through a new file or written in
// place; write_direct gives it the content so.
bool direct(const Target& target);
int write_direct(Target& target, const char* text, std::size_t len);

// Creates the new file beside the target, empty and exclusively, under the
// target's name (shortened where it must be) followed by suffix. Where an
// earlier file stands, the new one is made the runner's alone (0600, no
// ACL) where the folder lets it, as read back from the file itself:
// made_private says whether it is. EEXIST where that name is taken;
// error_write_in_place where no new file may take the earlier one's place
// (a folder that takes none from us, another's file in a sticky folder).
int create_beside(Target& target, const char* suffix, const SaveNotes& notes);
bool made_private(const Target& target);

// Gives the new file the earlier one's owner and group, read back, before
// it holds a byte. error_write_in_place where it cannot have them. 0 where
// no earlier file stood.
int keep_owner(Target& target);

int write_new(Target& target, const char* text, std::size_t len);

// Gives the new file what else the earlier one had (its owner and group
// too, where keep_owner has not); what cannot be kept but need not be is
// told notes, and is no failure. error_write_in_place where the new file
// cannot keep the earlier one's owner, group or access: then nothing is
// told.
int keep_earlier(Target& target, const SaveNotes& notes);

// Reads back what the new file grants now (its owner, its group, its
// permissions) and proves that no user or group may do more with it than
// with the earlier file, or, where none stood, than with any file made in
// its folder, and that no one may do less than with the earlier file.
// Returns 0, or why it cannot be proven: then the earlier file stays.
// error_write_in_place where the earlier file stood and the new one would
// grant more, less or other than it did.
int prove_access(Target& target);

// How two runs take turns at one file: a replacement waits only while
// another run writes the file in place; a run that writes it in place
// waits while anyone holds a lock on it, a reader too.
enum class Turn { replacing, in_place };

// Takes the target's turn, held until release. error_in_use where another
// holds the file now; 0 where the file system has no locks at all.
int take_turn(Target& target, Turn turn);

// Where the earlier file is to be written in place: a copy of its content
// in a file of its own beside it, the runner's alone, flushed, under the
// target's name followed by suffix, so that what it held is kept until
// the new content is on the disk. EEXIST where that name is taken; 0, and
// no copy, where none can be made private or read. copy_name is its name
// while it stands (kept, or left where its removal failed), or null.
int keep_copy(Target& target, const char* suffix);
const char* copy_name(const Target& target);

// How much of the new content a write in place has put in the file.
enum class Written {
    nothing,  // the file holds its earlier content
    part,     // the file is cut, and holds a beginning of the new content
    all,      // the file holds all of the new content; the disk may not have it
};

// Writes text over the earlier file itself, whose turn is taken, where its
// name still leads to it: cuts it to nothing, writes the content from its
// start and flushes it, then proves that its name leads to it still. The
// file keeps all it had. The copy is removed once the content is on the
// disk, or where nothing was written. Returns 0 or an errno, and in written
// how far it came; error_write_in_place where the earlier file cannot be
// written so; error_path_moved where its name leads elsewhere, before the
// write or after it.
int write_in_place(Target& target, const char* text, std::size_t len, Written& written);

// The new file's content to the disk.
int sync_new(Target& target);

// Puts the new file in the target's place in one rename. Returns
// error_in_use where another program holds the target, error_path_moved
// where a file took the place of a name that did not exist,
// error_write_in_place where the folder refuses the rename of one that did.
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
