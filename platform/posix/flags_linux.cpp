#include "platform/posix/flags_linux.h"

#include <cerrno>
#include <cstddef>

#include <linux/fs.h>
#include <sys/ioctl.h>

#include "platform/posix/syscalls.h"

// The flags a replacement carries, by their letters in chattr. Append-only
// and immutable are not among them: a file that has either is never opened
// for writing.
static const struct {
    int flag;
    char letter;
} carried[] = {
    {FS_SECRM_FL, 's'},   {FS_UNRM_FL, 'u'},        {FS_SYNC_FL, 'S'},         {FS_DIRSYNC_FL, 'D'},
    {FS_NODUMP_FL, 'd'},  {FS_NOATIME_FL, 'A'},     {FS_COMPR_FL, 'c'},        {FS_JOURNAL_DATA_FL, 'j'},
    {FS_NOTAIL_FL, 't'},  {FS_TOPDIR_FL, 'T'},      {FS_NOCOW_FL, 'C'},        {FS_DAX_FL, 'x'},
    {FS_PROJINHERIT_FL, 'P'}, {FS_NOCOMP_FL, 'm'},
};

void keep_flags(const SaveNotes& notes, int from, int to)
{
    int mask = 0;
    for (const auto& c : carried)
        mask |= c.flag;
    int earlier = 0, made = 0;
    // No flags to read: none to keep.
    if (sys::ioctl(from, FS_IOC_GETFLAGS, &earlier) != 0)
        return;
    int error = sys::ioctl(to, FS_IOC_GETFLAGS, &made) == 0 ? 0 : errno;
    if (error == 0) {
        int want = (made & ~mask) | (earlier & mask);
        if (want != made && sys::ioctl(to, FS_IOC_SETFLAGS, &want) != 0)
            error = errno;
        // A file system may take the call and drop what it does not keep.
        if (sys::ioctl(to, FS_IOC_GETFLAGS, &made) != 0)
            made = 0;
    }
    static char letters[sizeof carried / sizeof carried[0] + 1];
    std::size_t n = 0;
    for (const auto& c : carried)
        if ((earlier & c.flag) && !(made & c.flag))
            letters[n++] = c.letter;
    letters[n] = '\0';
    if (n != 0)
        tell(notes, SaveNote::What::flags, error != 0 ? error : ENOTSUP, letters);
}
