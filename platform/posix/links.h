// Where a file's name stands on POSIX: the folder that holds it, held
// open, and its name there, found by following links as the system does.
#pragma once

#include <climits>

struct Place {
    int folder = -1;            // the folder that holds the name
    bool readable = false;      // opened for reading, so that it can be flushed
    bool through_proc = false;  // one of /proc's links led there: no place of its own
    bool missing = false;       // nothing stands there yet: the end of a link that leads nowhere
    char base[NAME_MAX + 1];    // the name in that folder
};

// Where name, which does not exist, will stand: its folder, opened, and
// its last part. Returns 0 or an errno.
int place_of_new(const char* name, Place& place);

// Follows name's symbolic links one at a time, each relative to the folder
// of the link, to the folder and name of the file itself, so that no chain
// is too long for us that the system follows. Stops at a link of /proc's.
// Refuses, as the system does, a link in a shared folder (sticky and
// world-writable) that is neither ours nor the folder owner's, where the
// system protects against them. Returns 0 or an errno; ELOOP past 40
// links, as the system.
int follow_links(const char* name, Place& place);
