#include "console/reasons.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "system/system.h"
#include "tests/support/memory_input.h"

namespace {

std::string reason_text(int error)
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
        const char* text = reason(error);
        ASSERT_NE(text, nullptr) << error;
        EXPECT_GT(std::strlen(text), 0u);
        EXPECT_EQ(static_cast<unsigned char>(text[0]) & 0x80, 0x80) << error << " in Chinese";
    }
}

TEST(Reasons, PastTheTableTheNumberAndTheSystemsOwnText)
{
    std::string text = reason_text(ECHILD);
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
        int error;
        SystemWords words;
        const char* want;
    } rows[] = {
        {system_error(123), words_for_123, "系统错误（错误码 123：Invalid name）"},
        {system_error(123), nullptr, "系统错误（错误码 123）"},      // no words bound
        {system_error(1295), words_for_123, "系统错误（错误码 1295）"},  // the system has none
        {system_error(5), words_for_123, "系统错误（错误码 5）"},        // not EIO's words, though 5 is EIO
        {system_error(0xffff), words_for_123, "系统错误（错误码 65535）"},
        {EACCES, words_for_123, "没有权限"},                          // the table first
        {error_in_use, words_for_123, "文件正被另一个程序使用"},
    };
    for (const auto& row : rows) {
        bind_system_words(row.words);
        EXPECT_EQ(reason_text(row.error), row.want) << row.error;
    }
    bind_system_words(nullptr);
}

TEST(Reasons, ASystemsOwnCodeIsNoErrnoAndMinusItIsAFailedRead)
{
    for (int error = 0; error < 4096; ++error)
        EXPECT_FALSE(is_system_error(error)) << error;
    for (unsigned code : {0u, 1u, 123u, 0xffffu}) {
        int error = system_error(code);
        EXPECT_TRUE(is_system_error(error)) << code;
        EXPECT_EQ(system_code(error), code);
        EXPECT_EQ(reason(error), nullptr) << code;
        EXPECT_LT(-static_cast<std::ptrdiff_t>(error), 0) << code;
    }
}

TEST(Reasons, TheSeamsOwnCodesHaveWords)
{
    for (int code : {error_path_moved, error_mount_point, error_in_use, error_own_input, error_read_only, error_write_in_place,
                     error_would_gain})
        EXPECT_NE(reason(code), nullptr) << code;
}

}  // namespace
