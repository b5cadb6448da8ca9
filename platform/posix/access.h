// The proof, before the rename, that the new file grants no one more than
// the earlier file did, or than any new file gets in its folder.
#pragma once

#include <sys/stat.h>

// Reads back what the new file open at made grants (its owner, group, mode
// and access ACL) and compares it with the earlier file open at earlier
// (st is what it was), whose name is base in folder. Returns 0 where no
// user or group may do more with it; EPERM where one may (an owner or a
// group we may not keep); or the errno of what could not be read.
int prove_no_more(int earlier, const struct stat& st, int folder, const char* base, int made);

// The same for a new file where none stood: its mode is no wider than
// what a file made in folder gets.
int prove_new(int folder, int made);
