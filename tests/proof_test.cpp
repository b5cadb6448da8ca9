// A new file where none stood, over real files in a folder of the test's
// own: the mode any file made there gets (the umask, or the folder's
// default ACL, which the umask does not narrow), and who would gain what
// where the new file grants more than that.
#include "platform/posix/access.h"
#include "platform/posix/keep.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "tests/support/acl_text.h"

namespace {

// A fresh folder under TMPDIR with no default ACL of its own (one it got
// from its parent is removed), held open; removed at the end.
struct Folder {
    std::string path;
    int fd = -1;

    Folder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/proof-XXXXXX";
        if (mkdtemp(templ.data()) == nullptr)
            return;
        path = templ;
        removexattr(path.c_str(), "system.posix_acl_default");
        fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~Folder()
    {
        unlink((path + "/made").c_str());
        if (fd >= 0)
            close(fd);
        rmdir(path.c_str());
    }

    // Gives the folder the default ACL of setfacl's short text, none for
    // "". Returns 0 or the errno (ENOTSUP: its file system takes none).
    int give_default(const std::string& text)
    {
        static Acl acl;
        if (text.empty())
            return 0;
        acl_from(acl, text);
        return setxattr(path.c_str(), "system.posix_acl_default", acl.bytes, acl.len, 0) == 0 ? 0 : errno;
    }
};

// Gives folder the default ACL of setfacl's short text, none for "". A
// file system that takes none skips the test; a folder that could not be
// made, or refused the ACL, fails it.
void ready(Folder& folder, const std::string& default_acl, const char* what)
{
    ASSERT_GE(folder.fd, 0) << folder.path;
    int given = folder.give_default(default_acl);
    if (given == ENOTSUP)
        GTEST_SKIP() << "this file system takes no default ACL";
    ASSERT_EQ(given, 0) << what << ": " << std::strerror(given);
}

// The umask for one case, put back after it.
struct Umask {
    mode_t was;
    explicit Umask(mode_t mask) : was(umask(mask)) {}
    ~Umask() { umask(was); }
};

struct ModeCase {
    const char* what;
    const char* default_acl;  // "" for none
    mode_t mask;
    mode_t want;
};

const ModeCase mode_cases[] = {
    {"no default ACL, the umask 022", "", 022, 0644},
    {"no default ACL, the umask 077", "", 077, 0600},
    {"no default ACL, the umask 0", "", 0, 0666},
    {"a default ACL for the owner alone, whatever the umask", "u::rw,g::-,o::-", 022, 0600},
    {"a default ACL wider than the umask, which does not narrow it", "u::rw,g::rw,o::r", 077, 0664},
    {"a default ACL whose mask limits the group", "u::rw,g::rw,g:7:rw,m::r,o::-", 0, 0640},
};

TEST(NewFileMode, IsTheUmasksWithoutADefaultACLAndTheACLsWithOne)
{
    for (const auto& row : mode_cases) {
        Folder folder;
        ASSERT_NO_FATAL_FAILURE(ready(folder, row.default_acl, row.what));
        if (IsSkipped())
            return;
        Umask mask(row.mask);
        mode_t mode = 0;
        EXPECT_EQ(new_file_mode(folder.fd, mode), 0) << row.what;
        EXPECT_EQ(mode, row.want) << row.what << ": got " << std::oct << mode << ", want " << row.want;
    }
}

// A file made in folder with create under the umask mask, as the program
// makes one where none stood (0666), then given mode by another program;
// created is what it was when made. -1 where it cannot be made.
int made_then_widened(Folder& folder, mode_t mask, mode_t mode, struct stat& created, mode_t create = 0666)
{
    Umask made_under(mask);
    int made = openat(folder.fd, "made", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create);
    if (made < 0 || fstat(made, &created) != 0 || fchmod(made, mode) != 0) {
        ADD_FAILURE() << "the new file could not be made: " << std::strerror(errno);
        return -1;
    }
    return made;
}

struct GainCase {
    const char* what;
    const char* default_acl;  // the folder's, "" for none
    mode_t mask;              // the umask the new file is made under
    mode_t widened;           // the mode another program gives it before the proof
    Gain::Who who;
    unsigned bits;
};

const GainCase gain_cases[] = {
    {"the owner's read", "", 0777, 0400, Gain::Who::owner, 4},
    {"the owner's write", "", 0277, 0600, Gain::Who::owner, 2},
    {"the owner's execute", "", 077, 0700, Gain::Who::owner, 1},
    {"the group's read", "", 077, 0640, Gain::Who::group, 4},
    {"the group's write", "", 027, 0660, Gain::Who::group, 2},
    {"the group's execute", "", 022, 0654, Gain::Who::group, 1},
    {"others' read", "", 077, 0604, Gain::Who::others, 4},
    {"others' write", "", 022, 0646, Gain::Who::others, 2},
    {"others' execute", "", 022, 0645, Gain::Who::others, 1},
    {"everyone's read, write and execute: the owner's named first", "", 0777, 0777, Gain::Who::owner, 7},
    {"the group's and others' execute: the group's named first", "", 022, 0655, Gain::Who::group, 1},
    {"the set-user-ID bit, named before the owner's execute", "", 022, 04744, Gain::Who::owner, 04000},
    {"the sticky bit", "", 022, 01644, Gain::Who::owner, 01000},
    {"the group's read, past a default ACL for the owner alone though the umask gives it", "u::rw,g::-,o::-", 022,
     0644, Gain::Who::group, 4},
};

TEST(ProveNew, NamesTheFirstClassThatGainsAndOnlyItsBits)
{
    for (const auto& row : gain_cases) {
        Folder folder;
        ASSERT_NO_FATAL_FAILURE(ready(folder, row.default_acl, row.what));
        if (IsSkipped())
            return;
        struct stat created;
        int made = made_then_widened(folder, row.mask, row.widened, created);
        if (made < 0)
            continue;
        Umask proven_under(row.mask);
        Gain gain{Gain::Who::named, 99, 0};
        EXPECT_EQ(prove_new(folder.fd, made, created, gain), error_would_gain) << row.what;
        EXPECT_EQ(gain.who, row.who) << row.what;
        EXPECT_EQ(gain.bits, row.bits) << row.what << ": got " << std::oct << gain.bits << ", want " << row.bits;
        close(made);
    }
}

// Narrowed, or made narrower than any file made there gets (as a file
// system may make it) and widened to that: no gain.
struct SoundCase {
    const char* what;
    const char* default_acl;
    mode_t mask, create, mode;
};

const SoundCase sound_cases[] = {
    {"narrowed", "", 022, 0666, 0400},
    {"widened to the umask's mode", "", 022, 0600, 0644},
    {"widened to the folder's default ACL's mode, wider than the umask's", "u::rw,g::r,o::-", 077, 0600, 0640},
};

TEST(ProveNew, LetsThroughWhatAnyFileMadeThereGets)
{
    for (const auto& row : sound_cases) {
        Folder folder;
        ASSERT_NO_FATAL_FAILURE(ready(folder, row.default_acl, row.what));
        if (IsSkipped())
            return;
        struct stat created;
        int made = made_then_widened(folder, row.mask, row.mode, created, row.create);
        if (made < 0)
            continue;
        Umask proven_under(row.mask);
        Gain gain{};
        EXPECT_EQ(prove_new(folder.fd, made, created, gain), 0) << row.what;
        close(made);
    }
}

}  // namespace
