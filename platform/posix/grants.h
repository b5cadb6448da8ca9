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
// file n grants anyone beyond what the earlier file e did: its owner, its
// group, everyone else, and each user and group that either's ACL names,
// who may belong to any of its groups. ours is what the system let me, the
// user who runs the program, do with e. 0 where no one may do more.
unsigned beyond(const Grants& e, const Grants& n, unsigned me, unsigned ours);
