// The steps of a replacement on POSIX that make the new file: made beside
// the target (resolve.cpp opens it) through its folder, given what
// the earlier file had, and renamed through that folder.
#include "platform/replace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __APPLE__
#include <sys/random.h>
#endif

#include "platform/codes.h"
#include "platform/posix/access.h"
#include "platform/posix/calls.h"
#include "platform/posix/io.h"
#include "platform/posix/keep.h"
#include "platform/posix/syscalls.h"
#include "target.h"

// Made empty, and where an earlier file stands, the runner's alone (0600,
// no ACL) until it has that file's owner and group: read back from the
// file itself, since a file system may give its new files an owner or a
// mode of its own. Where none stood, made as any program makes a file
// there (0666, less the umask or as the folder's default ACL says, or as a
// file system that fixes modes gives it). Where an earlier file stands
// that no new file of ours may replace (in a sticky folder, another's; in
// a folder that takes no new file from us), error_write_in_place: it is
// written in place.
int create_beside(Target& t, const char* suffix, const SaveNotes& notes)
{
    if (t.kept_by_owner)
        return error_write_in_place;
    std::size_t tail = std::strlen(suffix);
    std::size_t keep = kept_of_name(std::strlen(t.place.base), tail);
    std::memcpy(t.made_name, t.place.base, keep);
    std::memcpy(t.made_name + keep, suffix, tail + 1);
    mode_t mode = t.fd >= 0 ? 0600 : 0666;
    t.made_fd = sys::openat(t.place.folder, t.made_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (t.made_fd < 0)
        return t.fd >= 0 && (errno == EACCES || errno == EPERM) ? error_write_in_place : errno;
    int error = stat_of(t.made_fd, &t.made_st) == 0 ? 0 : errno;
    // A file system may give the new file an owner or a mode of its own:
    // where that let in someone the earlier file keeps out, they may have
    // opened it already, and a descriptor outlives any later change of
    // mode. It takes no byte: the content goes in place. What was read or
    // not is told at the next step, as the file's, not the folder's.
    // Ours with no bit for anyone else, it let no one in.
    if (error == 0 && t.fd >= 0 && (t.made_st.st_uid != sys::geteuid() || (t.made_st.st_mode & 077) != 0))
        t.made_open = prove_no_gain(t.fd, t.st, t.place.folder, t.place.base, t.made_fd);
    if (error == 0 && t.fd >= 0 && t.made_open == 0)
        error = make_private(t.made_fd, t.made_st, t.made_private);
    if (error == 0)
        return 0;
    // Made exclusively a moment ago: ours, whatever else is known of it.
    sys::close(t.made_fd);
    t.made_fd = -1;
    if (sys::unlinkat(t.place.folder, t.made_name, 0) != 0)
        tell(notes, SaveNote::What::left_behind, errno, t.made_name);
    return error;
}

bool made_private(const Target& t) { return t.made_private; }

int keep_owner(Target& t)
{
    if (t.fd < 0)
        return 0;
    if (t.made_open != 0)
        return t.made_open;
    if (int error = keep_owner_of(t.st, t.made_fd, t.made_st))
        return error;
    t.owner_kept = true;
    return 0;
}

int write_new(Target& t, const char* text, std::size_t len)
{
    return write_all(t.made_fd, text, len);
}

int keep_earlier(Target& t, const SaveNotes& notes)
{
    t.notes = &notes;
    // A file made where none stood has what any new file gets there.
    return t.fd >= 0 ? keep_metadata(notes, t.fd, t.st, t.made_fd, t.made_st, t.owner_kept) : 0;
}

int prove_access(Target& t)
{
    if (t.fd >= 0)
        return prove_no_more(t.fd, t.st, t.place.folder, t.place.base, t.made_fd);
    Gain gain{};
    int error = prove_new(t.place.folder, t.made_fd, t.made_st, gain);
    if (error == error_would_gain && t.notes) {
        SaveNote note{SaveNote::What::would_gain, Failure{}, nullptr};
        note.gain = gain;
        t.notes->note(t.notes->listener, note);
    }
    return error;
}

int sync_new(Target& t)
{
    return sys::fsync(t.made_fd) == 0 ? 0 : errno;
}

int move_over(Target& t)
{
#ifdef RENAME_NOREPLACE
    // Where no name stood, a file that took the place meanwhile is not
    // renamed over unseen: the replacement begins again with it.
    if (t.fd < 0) {
        if (sys::renameat2(t.place.folder, t.made_name, t.place.folder, t.place.base, RENAME_NOREPLACE) == 0) {
            t.moved = true;
            return 0;
        }
        if (errno == EEXIST)
            return error_path_moved;
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
    }
#endif
    // Without it, such a file is looked for just before the rename.
    struct stat there;
    if (t.fd < 0 && fstatat(t.place.folder, t.place.base, &there, AT_SYMLINK_NOFOLLOW) == 0)
        return error_path_moved;
    if (sys::renameat(t.place.folder, t.made_name, t.place.folder, t.place.base) != 0) {
        // A folder that keeps its names (append-only, a share that refuses
        // renames) may still let the earlier file itself be written.
        if ((errno == EPERM || errno == EACCES) && t.fd >= 0)
            return error_write_in_place;
        return errno == EBUSY ? error_mount_point : errno;
    }
    t.moved = true;
    return 0;
}

int sync_rename(Target& t)
{
    if (t.place.readable) {
        if (sys::fsync(t.place.folder) == 0 || errno == EINVAL || errno == ENOTSUP)
            return 0;
        return errno;
    }
#ifdef __linux__
    // A folder we may not read cannot be flushed alone: its whole file
    // system is.
    return sys::syncfs(t.made_fd) == 0 ? 0 : errno;
#else
    return 0;
#endif
}

bool has_other_names(const Target& t)
{
    return t.fd >= 0 && t.st.st_nlink > 1;
}

// The new file is looked for once: a look that fails for another reason
// than its absence, or a removal refused, names it; it is let go before
// its removal (a FUSE share renames a file still open aside rather than
// remove it, and one that refuses renames refuses that), so that a second
// undo neither removes nor tells anything again.
void undo(Target& t, const SaveNotes& notes)
{
    if (t.place.folder < 0 || t.made_fd < 0 || t.moved)
        return;
    struct stat named;
    int error = 0;
    bool ours = false;
    if (fstatat(t.place.folder, t.made_name, &named, AT_SYMLINK_NOFOLLOW) != 0)
        error = errno == ENOENT ? 0 : errno;
    else
        ours = same_file(named, t.made_st);
    sys::close(t.made_fd);
    t.made_fd = -1;
    if (ours && sys::unlinkat(t.place.folder, t.made_name, 0) != 0)
        error = errno;
    if (error != 0)
        tell(notes, SaveNote::What::left_behind, error, t.made_name);
}

void release(Target& t)
{
    for (int* fd : {&t.fd, &t.place.folder, &t.made_fd, &t.copy_fd, &t.read_fd}) {
        if (*fd >= 0)
            sys::close(*fd);
        *fd = -1;
    }
}

int random_bytes(unsigned char* bytes, std::size_t len)
{
    return sys::getentropy(bytes, len) == 0 ? 0 : errno;
}

void pause_for(unsigned ms)
{
    sys::poll(nullptr, 0, static_cast<int>(ms));
}
