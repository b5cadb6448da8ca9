#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/classes.h"
#include "tests/support/spelled.h"

namespace {

std::string classes(const std::string& bytes)
{
    return byte_classes<Utf8Character>(bytes, utf8_continues);
}

TEST(Utf8Continues, OnlyWellFormedSequencesHoldTogether)
{
    const struct {
        std::string bytes, classes;
    } rows[] = {
        {"a\x7f", "bb"},
        {"\xc3\xa9", "bc"},             // é
        {"\xdf\x80", "bc"},            // U+07C0
        {"\xe4\xb8\xbb" "x", "bccb"},    // 主
        {"\xe0\xa0\x80\xed\x9f\xbf", "bccbcc"},  // U+0800 and U+D7FF
        {"\xf0\x9f\x8e\xa4", "bccc"},  // U+1F3A4
        {"\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", "bcccbccc"},  // U+10000 and U+10FFFF
        // A character that has all its bytes wants no more.
        {"\xc3\xa9\x80", "bcb"},
        {"\xe4\xb8\xbb\x80", "bccb"},
        {"\xf0\x9f\x8e\xa4\x80", "bcccb"},
        // Stray continuation bytes and bytes that begin no sequence stand alone.
        {"\x80\xbf", "bb"},
        {"\xc0\x80", "bb"},
        {"\xc1\xbf", "bb"},
        {"\xf5\x80\x80", "bbb"},
        {"\xf8\x80", "bb"},
        {"\xfe\x80\xff\x80", "bbbb"},
        // Overlong forms, surrogates and code points past U+10FFFF are no
        // characters: each of their bytes stands alone.
        {"\xe0\x9f\x80", "bbb"},
        {"\xed\xa1\x80", "bbb"},
        {"\xf0\x87\x80\x80", "bbbb"},
        {"\xf4\x90\x80\x80", "bbbb"},
        // A lead that its next byte does not continue is a character of its
        // own, and that byte begins the next.
        {"\xe4" "b", "bb"},
        {"\xe4\xb8x", "bcb"},
        {"\xe4\xb8\xe4\xb8\xbb", "bcbcc"},
        {"\xf0\x9f\x8e" "a", "bccb"},
        // Nor is one whose next byte is below the continuation bytes.
        {"\xf1\x7f", "bb"},
        {"\xe1\x7f", "bb"},
        {"\xc2\x7f", "bb"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(classes(row.bytes), row.classes) << spelled(row.bytes);
}

}  // namespace
