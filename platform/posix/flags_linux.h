// Linux's file flags (chattr's letters): those a user may set, carried from
// the earlier file to the one that replaces it.
#pragma once

#include "platform/codes.h"

// Gives the file open at to the flags of the file open at from that a
// user may set (A, c, C, d, D, j, m, P, s, S, t, T, u, x), and none of
// them that from has not. What cannot be kept is told notes by its
// letters; a file system without flags tells nothing.
void keep_flags(const SaveNotes& notes, int from, int to);
