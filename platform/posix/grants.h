// What a file grants, and the bits a new file grants anyone beyond what the
// earlier one did: the proof's decision, pure, so that it is tested on its
// own (access.cpp reads what the files grant and asks it).
#pragma once

#include <sys/stat.h>

#include "platform/posix/acl.h"

// What a file grants: its owner, group and mode, and its access ACL.
struct Grants {
    struct stat st;
    Acl acl;
};

// The bits (4 read, 2 write, 1 execute, and the mode's 07000) that the new
// file made grants anyone beyond what the earlier file did: its owner, its
// group, everyone else, and each user and group that either's ACL names,
// who may belong to any of its groups. runner is the user who runs the
// program, and runner_may what the system let that user do with the earlier
// file. 0 where no one may do more. With the two files swapped (and the
// new file's owner as runner), what anyone would lose.
unsigned gained_bits(const Grants& earlier, const Grants& made, unsigned runner, unsigned runner_may);
