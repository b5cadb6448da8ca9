#include "text/gbk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/classes.h"
#include "tests/support/spelled.h"

namespace {

std::string classes(const std::string& bytes)
{
    return byte_classes<GbkCharacter>(bytes, gbk_continues);
}

TEST(GbkContinues, OnlyATrailRightAfterALeadContinuesIt)
{
    const struct {
        std::string bytes, classes;
    } rows[] = {
        {"a\xd6\xf7", "bbc"},
        {"\x81\x40\xfe\xfe", "bcbc"},
        {"\x81\x81\x40", "bcb"},       // a lead taken as a trail leads nothing
        {"\x81" "0\x81\x40", "bbbc"},  // a lead with no trail, then a whole pair
        {"\x81\x7f\x40", "bbb"},       // 0x7F is no trail, and leads nothing
        {"\x81\x3f\x81\xff", "bbbb"},  // nor are the bytes just outside the trails
        {"\x80\x40\xff\x40", "bbbb"},  // 0x80 and 0xFF lead nothing
    };
    for (const auto& row : rows)
        EXPECT_EQ(classes(row.bytes), row.classes) << spelled(row.bytes);
}

TEST(GbkWholePrefix, NeverEndsBetweenALeadByteAndItsTrail)
{
    const struct {
        std::string bytes;
        std::size_t whole;
    } rows[] = {
        {"", 0},
        {"abc", 3},
        {"\xd6\xf7", 2},
        {"a\xd6", 1},          // the trail is still to come
        {"\xd6\xf7\xb2", 2},
        {"\xd6" "0", 2},       // '0' is no trail: the lead stands alone
        {"\xd6\x7f\xb2", 2},   // nor is 0x7F
        {"\x80\xff", 2},       // neither begins a pair
        {"\x81\x40\x81", 2},
        {"\xfe\xfe\xfe\xfe", 4},
    };
    for (const auto& row : rows)
        EXPECT_EQ(gbk_whole_prefix(row.bytes.data(), row.bytes.size()), row.whole)
            << spelled(row.bytes);
}

// However the text is handed over, the pieces add up to it, and none ends
// between a lead byte and its trail.
TEST(GbkPieces, CutTextOnlyBetweenCharacters)
{
    const std::string text = "a\xd6\xf7\xb2\xcb" "b\xd6" "0\x80\xfe\xfe\xd6\x7f\xb5\xa5\xd6";
    for (std::size_t given = 1; given <= text.size(); ++given) {
        for (std::size_t cap : {2, 3, 5}) {
            GbkPieces pieces;
            std::string joined;
            for (std::size_t at = 0; at < text.size(); at += given) {
                const char* bytes = text.data() + at;
                std::size_t len = std::min(given, text.size() - at);
                while (len != 0) {
                    char piece[8];
                    std::size_t n = gbk_piece(pieces, bytes, len, piece, cap);
                    ASSERT_LE(n, cap);
                    EXPECT_EQ(gbk_whole_prefix(piece, n), n) << "given " << given << ", cap " << cap;
                    joined.append(piece, n);
                }
            }
            char rest[1];
            joined.append(rest, gbk_rest(pieces, rest));
            EXPECT_EQ(spelled(joined), spelled(text)) << "given " << given << ", cap " << cap;
        }
    }
}

TEST(GbkMarkBroken, ABrokenByteBecomesAMarkAndTheNextCharacterStays)
{
    const struct {
        std::string bytes, shown;
    } rows[] = {
        {"abc", "abc"},
        {"\xd6\xf7\xb2\xcb", "\xd6\xf7\xb2\xcb"},
        {"x\xd6\t4.50", "x?\t4.50"},            // a lead before a tab
        {"\xd6" "0", "?0"},                     // a lead before a byte that is no trail
        {"\xd6\xd6\xf7", "\xd6\xd6?"},          // a lead takes a lead as its trail, the last is alone
        {"\x80\xff\x81\x40", "\x80?\x81\x40"},  // the euro sign, and 0xFF that begins nothing
        {"a\x80", "a\x80"},                     // the euro sign at the very end
        {"a\xd6", "a?"},                        // a lead at the very end
        {"a\x7f" "b", "a\x7f" "b"},             // 0x7F is ASCII, shown as it is
        {"\xd6\x7f", "?\x7f"},                  // and is no trail
    };
    for (const auto& row : rows) {
        std::string bytes = row.bytes;
        gbk_mark_broken(bytes.data(), bytes.size());
        EXPECT_EQ(spelled(bytes), spelled(row.shown)) << spelled(row.bytes);
    }
}

}  // namespace
