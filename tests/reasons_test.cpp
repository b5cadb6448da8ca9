#include "console/reasons.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "system/system.h"
#include "tests/support/memory_input.h"

namespace {

std::string reason_text(Failure error)
{
    return written_by([&](Output& out) { put_reason(out, error); });
}

TEST(Reasons, EveryErrnoTheProgramMeetsHasAReasonInWords)
{
    for (int error : {ENOSPC, EACCES, EPERM, EISDIR, EROFS, ENOENT, ENOTDIR, EIO, EFBIG, EMFILE,
                      ENFILE, EPIPE, EBADF, ELOOP, ENAMETOOLONG, ENXIO, EAGAIN, ETXTBSY, EINVAL,
                      EEXIST, EXDEV,
#ifdef EDQUOT
                      EDQUOT,
#endif
                      ENOMEM, ENOSYS}) {
        const char* text = reason(errno_failure(error));
        ASSERT_NE(text, nullptr) << error;
        EXPECT_GT(std::strlen(text), 0u);
        EXPECT_EQ(static_cast<unsigned char>(text[0]) & 0x80, 0x80) << error << " in Chinese";
    }
}

TEST(Reasons, PastTheTableTheNumberAndTheSystemsOwnText)
{
    std::string text = reason_text(errno_failure(ECHILD));
    EXPECT_EQ(text.rfind("系统错误（错误码 ", 0), 0u) << text;
    EXPECT_NE(text.find(std::to_string(ECHILD)), std::string::npos) << text;
    EXPECT_NE(text.find(std::strerror(ECHILD)), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - std::strlen("）")), "）");
}

// The system's words for its own codes, as a platform would give them:
// some for 123, none for any other.
std::size_t words_for_123(unsigned code, char* words, std::size_t cap)
{
    const char text[] = "Invalid name";
    if (code != 123 || cap < sizeof text - 1)
        return 0;
    std::memcpy(words, text, sizeof text - 1);
    return sizeof text - 1;
}

TEST(Reasons, ASystemsOwnCodeIsToldByItsNumberAndItsWordsNeverAsAnErrno)
{
    static const struct {
        Failure error;
        SystemWords words;
        const char* want;
    } rows[] = {
        {system_failure(123), words_for_123, "系统错误（错误码 123：Invalid name）"},
        {system_failure(123), nullptr, "系统错误（错误码 123）"},      // no words bound
        {system_failure(1295), words_for_123, "系统错误（错误码 1295）"},  // the system has none
        {system_failure(5), words_for_123, "系统错误（错误码 5）"},        // not EIO's words, though 5 is EIO
        {system_failure(0xffff), words_for_123, "系统错误（错误码 65535）"},
        {errno_failure(EACCES), words_for_123, "没有权限"},                          // the table first
        {seam_failure(SeamError::in_use), words_for_123, "文件正被另一个程序使用"},
    };
    for (const auto& row : rows) {
        bind_system_words(row.words);
        EXPECT_EQ(reason_text(row.error), row.want) << testing::PrintToString(row.error);
    }
    bind_system_words(nullptr);
}

TEST(Reasons, ASystemsOwnCodeHasNoWordsOfTheTableWhateverItsNumber)
{
    for (unsigned code : {0u, 1u, 5u, 13u, 123u, 0xffffu})
        EXPECT_EQ(reason(system_failure(code)), nullptr) << code;
}

TEST(Reasons, TheSeamsOwnFailuresHaveWords)
{
    for (SeamError error : {SeamError::path_moved, SeamError::mount_point, SeamError::in_use, SeamError::own_input,
                            SeamError::read_only, SeamError::write_in_place, SeamError::would_gain})
        EXPECT_NE(reason(seam_failure(error)), nullptr) << static_cast<int>(error);
}

}  // namespace
