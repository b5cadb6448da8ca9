// An ACL read by the place of its entries, as the kernel stores it: each
// named user found by its own id, none taken for another or for the owner,
// and the mode a folder's default ACL gives a new file.
#include "platform/posix/acl.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/acl_text.h"

namespace {

Acl acl;

struct FindCase {
    const char* acl;
    unsigned tag;
    unsigned id;
    bool found;
    unsigned perm;
};

const FindCase find_cases[] = {
    // Two named users side by side: each its own.
    {"u::rw,u:1:r,u:2:rw,g::r,m::rw,o::-", acl_user, 1, true, 4},
    {"u::rw,u:1:r,u:2:rw,g::r,m::rw,o::-", acl_user, 2, true, 6},
    {"u::rw,u:1:r,u:2:rw,g::r,m::rw,o::-", acl_user, 3, false, 0},
    {"u::r,u:5001:r,u:5002:rw,u:5003:r,g::-,m::rw,o::-", acl_user, 5001, true, 4},
    {"u::r,u:5001:r,u:5002:rw,u:5003:r,g::-,m::rw,o::-", acl_user, 5002, true, 6},
    {"u::r,u:5001:r,u:5002:rw,u:5003:r,g::-,m::rw,o::-", acl_user, 5003, true, 4},
    // An id that needs all four of its bytes, not the owner's.
    {"u::r,u:16777216:rw,g::r,m::rw,o::r", acl_user, 16777216, true, 6},
    {"u::r,u:16777216:rw,g::r,m::rw,o::r", acl_user, 0, false, 0},
    {"u::r,u:16777216:rw,g::r,m::rw,o::r", acl_user_obj, 0, true, 4},
    // A named group is not its user of the same id; the entries without an
    // id are found by their tag alone; the first entry is looked at too.
    {"u::rwx,u:4:r,g::r,g:4:w,m::rwx,o::x", acl_group, 4, true, 2},
    {"u::rwx,u:4:r,g::r,g:4:w,m::rwx,o::x", acl_user_obj, 0, true, 7},
    {"u::rwx,u:4:r,g::r,g:4:w,m::rwx,o::x", acl_other, 0, true, 1},
    {"u::rwx,u:4:r,g::r,g:4:w,m::rwx,o::x", acl_mask, 0, true, 7},
    {"u::rw,g::r,o::r", acl_mask, 0, false, 0},
    {"", acl_user_obj, 0, false, 0},
};

TEST(Acl, EachEntryIsReadByItsOwnPlace)
{
    for (const auto& row : find_cases) {
        acl_from(acl, row.acl);
        unsigned perm = 0;
        bool found = acl_find(acl, row.tag, row.id, perm);
        EXPECT_EQ(found, row.found) << row.acl << ": tag " << row.tag << ", id " << row.id;
        if (row.found) {
            EXPECT_EQ(perm, row.perm) << row.acl << ": tag " << row.tag << ", id " << row.id;
        }
    }
}

TEST(Acl, ItsEntriesAreCountedFromItsLength)
{
    const struct {
        const char* acl;
        std::size_t entries;
    } rows[] = {{"", 0}, {"u::rw", 1}, {"u::rw,g::r,o::r", 3}, {"u::rw,u:1:r,u:2:rw,g::r,m::rw,o::-", 6}};
    for (const auto& row : rows) {
        acl_from(acl, row.acl);
        EXPECT_EQ(acl_entries(acl), row.entries) << row.acl;
    }
}

struct ModeCase {
    const char* acl;  // the folder's default ACL
    unsigned want;    // a new file's mode, created 0666
};

const ModeCase mode_cases[] = {
    {"u::r,g::rw,o::r", 0464},  // the owner's entry, first of all, counts
    {"u::rw,g::r,o::r", 0644},
    {"u::rw,g::rw,o::rwx", 0666},
    {"u::rw,g::r,u:7:rw,m::rw,o::-", 0660},  // the mask, not the group's entry
    {"u::rw,g::rw,m::r,o::-", 0640},
    {"u::rwx,g::rx,o::x", 0640},  // no one gets the execute bit
};

TEST(Acl, ANewFileHasWhatTheFoldersDefaultAclGives)
{
    for (const auto& row : mode_cases) {
        acl_from(acl, row.acl);
        EXPECT_EQ(mode_from_acl(acl, 0666), row.want) << row.acl;
    }
}

}  // namespace
