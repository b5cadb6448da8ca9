#include "console/reasons.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "system/system.h"
#include "tests/support/memory_input.h"

namespace {

TEST(Reasons, EveryErrnoTheProgramMeetsHasAReasonInWords)
{
    for (int error : {ENOSPC, EACCES, EPERM, EISDIR, EROFS, ENOENT, ENOTDIR, EIO, EFBIG, EMFILE,
                      ENFILE, EPIPE, EBADF, ELOOP, ENAMETOOLONG, ENXIO, EAGAIN, ETXTBSY, EINVAL,
                      EEXIST, EXDEV,
#ifdef EDQUOT
                      EDQUOT,
#endif
                      ENOMEM, ENOSYS}) {
        const char* text = reason(error);
        ASSERT_NE(text, nullptr) << error;
        EXPECT_GT(std::strlen(text), 0u);
        EXPECT_EQ(static_cast<unsigned char>(text[0]) & 0x80, 0x80) << error << " in Chinese";
    }
}

TEST(Reasons, PastTheTableTheNumberAndTheSystemsOwnText)
{
    MemoryOutput shown;
    Output out{MemoryOutput::write, &shown};
    put_reason(out, ECHILD);
    std::string text = contents(out);
    EXPECT_EQ(text.rfind("系统错误（错误码 ", 0), 0u) << text;
    EXPECT_NE(text.find(std::to_string(ECHILD)), std::string::npos) << text;
    EXPECT_NE(text.find(std::strerror(ECHILD)), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - std::strlen("）")), "）");
}

TEST(Reasons, TheSeamsOwnCodesHaveWords)
{
    for (int code : {error_path_moved, error_mount_point, error_in_use, error_own_input, error_read_only, error_not_kept,
                     error_would_gain})
        EXPECT_NE(reason(code), nullptr) << code;
}

}  // namespace
