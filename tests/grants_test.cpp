// The proof's decision: what a new file grants anyone beyond what the
// earlier file did, from their owners, groups, modes and ACLs and from who
// runs the program. Each row is a case the proof must refuse, or a sound
// run it must let through.
#include "platform/posix/grants.h"

#include <gtest/gtest.h>

#include "tests/support/acl_text.h"

namespace {

struct File {
    unsigned mode, uid, gid;
    const char* acl;
};

struct GainCase {
    const char* what;
    File earlier, made;
    unsigned me, ours;  // who runs the program, and what the system let them do with the earlier file
    unsigned want;      // the bits someone gains
};

const unsigned root = 0, adm = 4, daemon_user = 1;

const GainCase gain_cases[] = {
    // Refused: someone may do more.
    {"a member's run gives the member, as the new owner, the execute bit the group lacked",
     {0760, 5003, 5002, ""}, {0760, 5004, 5002, ""}, 5004, 6, 1},
    {"a named group with no rights, the ACL not copied, reads as everyone else",
     {0604, root, root, "u::rw,g::-,g:4:-,m::-,o::r"}, {0604, root, root, ""}, root, 0, 4},
    {"a named user the mask gave nothing, the ACL not copied, reads as everyone else",
     {0604, root, root, "u::rw,u:1:r,g::-,m::-,o::r"}, {0604, root, root, ""}, root, 0, 4},
    {"everyone else may read", {0640, root, root, ""}, {0644, root, root, ""}, root, 0, 4},
    {"a set-user-ID bit", {0755, root, root, ""}, {04755, root, root, ""}, root, 0, 04000},
    {"a user the new ACL names, whom the earlier file left to everyone else",
     {0640, root, root, ""}, {0660, root, root, "u::rw,u:7:rw,g::r,m::rw,o::-"}, root, 0, 6},
    {"the new ACL's mask lets its named user read only", {0640, root, root, ""},
     {0640, root, root, "u::rw,u:7:rw,g::r,m::r,o::-"}, root, 0, 4},
    {"a group the new ACL names", {0640, root, root, ""}, {0660, root, root, "u::rw,g::r,g:9:rw,m::rw,o::-"},
     root, 0, 6},
    {"the earlier group, no longer the file's, gets everyone else's read", {0604, root, 5, ""},
     {0604, root, 6, ""}, root, 0, 4},
    {"the earlier owner, no longer the file's, may be in its group: gets the group's write",
     {0460, 5, 6, ""}, {0460, 7, 6, ""}, 7, 4, 2},
    // Sound: no one may do more.
    {"the same mode, run as root", {0460, 5, 6, ""}, {0460, 5, 6, ""}, root, 0, 0},
    {"a named group with no rights, kept", {0640, root, root, "u::rw,g::r,g:4:-,m::r,o::-"},
     {0640, root, root, "u::rw,g::r,g:4:-,m::r,o::-"}, root, 0, 0},
    {"a named user with no rights, kept", {0640, root, root, "u::rw,u:1:-,g::r,m::r,o::-"},
     {0640, root, root, "u::rw,u:1:-,g::r,m::r,o::-"}, root, 0, 0},
    {"a named group, the ACL not copied, the group narrowed to its own entry",
     {0640, root, root, "u::rw,g::r,g:4:r,m::r,o::-"}, {0640, root, root, ""}, root, 0, 0},
    {"a named user, the ACL not copied, no one else may read", {0660, root, root, "u::rw,u:1:rw,g::r,m::rw,o::-"},
     {0640, root, root, ""}, root, 0, 0},
    {"less for everyone", {0666, root, root, ""}, {0600, root, root, ""}, root, 0, 0},
    {"a group the earlier ACL named, now the file's group, with what it had",
     {0640, root, root, "u::rw,g::r,g:9:rw,m::rw,o::-"}, {0660, root, 9, ""}, root, 0, 0},
    {"a user the earlier ACL named, now the file's owner, with what it had: no more than everyone else's",
     {0664, 5, 9, "u::rw,u:7:r,g::rw,m::rw,o::r"}, {0464, 7, 9, ""}, 7, 0, 0},
    {"a group the earlier ACL gave nothing, now the file's group with nothing: not everyone else's read",
     {0644, root, root, "u::rw,g::r,g:9:-,m::r,o::r"}, {0604, root, 9, ""}, root, 0, 0},
};

Grants earlier_file, made_file;

void fill(Grants& g, const File& f)
{
    g.st = {};
    g.st.st_mode = S_IFREG | f.mode;
    g.st.st_uid = f.uid;
    g.st.st_gid = f.gid;
    acl_from(g.acl, f.acl);
}

TEST(Grants, WhatANewFileGivesBeyondTheEarlierOne)
{
    for (const auto& row : gain_cases) {
        fill(earlier_file, row.earlier);
        fill(made_file, row.made);
        EXPECT_EQ(gained_bits(earlier_file, made_file, row.me, row.ours), row.want) << row.what;
    }
}

}  // namespace
