// The proof, before the rename, that the new file grants no one more than
// the earlier file did, or than any new file gets in its folder.
#pragma once

#include <sys/stat.h>

#include "platform/codes.h"

// Reads back what the new file open at made grants (its owner, group, mode
// and access ACL) and compares it with the earlier file open at earlier
// (st is what it was), whose name is base in folder. Returns 0 where no
// user or group may do more or less with it; error_write_in_place where one
// may, so that the content is written in place instead; or the errno of
// what could not be read.
int prove_no_more(int earlier, const struct stat& st, int folder, const char* base, int made);

// The same for gains alone: 0 where the new file lets no user or group do
// more than the earlier file did, error_write_in_place where it lets
// someone, or the errno of what could not be read.
int prove_no_gain(int earlier, const struct stat& st, int folder, const char* base, int made);

// The same for a new file where none stood: its mode is no wider than
// what a file made in folder gets, or what the file system gave it when it
// was created (created). Returns 0, error_would_gain with who would gain
// what in gain, or an errno.
int prove_new(int folder, int made, const struct stat& created, Gain& gain);
