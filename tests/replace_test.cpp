// The order of a replacement's steps, over steps of the test's own: here,
// the new file's name, from random bytes the test hands out.
#include "platform/replace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

struct Target {
};

namespace {

Target target;
std::vector<std::string> suffixes;  // each name the new file was tried under
std::size_t taken = 0;              // how many of those were taken already
unsigned next_byte = 0;             // the random bytes are 0, 1, 2, … 255, 0, …

}  // namespace

Target& fresh_target() { return target; }
int resolve(Target&, const char*) { return 0; }
bool in_place(const Target&) { return false; }
int write_in_place(Target&, const char*, std::size_t) { return 0; }
int create_beside(Target&, const char* suffix)
{
    suffixes.push_back(suffix);
    return suffixes.size() <= taken ? EEXIST : 0;
}
int write_new(Target&, const char*, std::size_t) { return 0; }
int keep_earlier(Target&, const char*) { return 0; }
int prove_access(Target&) { return 0; }
int flush(Target&) { return 0; }
int move_over(Target&) { return 0; }
int confirm(Target&) { return 0; }
bool has_other_names(const Target&) { return false; }
void undo(Target&) {}
void release(Target&) {}
int random_bytes(unsigned char* bytes, std::size_t len)
{
    for (std::size_t i = 0; i < len; ++i)
        bytes[i] = static_cast<unsigned char>(next_byte++ % 256);
    return 0;
}
void pause_for(unsigned) {}

namespace {

// The letter or digit a random byte gives: the 62 of them in turn.
char letter_of(unsigned b)
{
    b %= 62;
    return static_cast<char>(b < 26 ? 'A' + b : b < 52 ? 'a' + (b - 26) : '0' + (b - 52));
}

TEST(NewFileName, EightOfAllSixtyTwoLettersAndDigitsEachTime)
{
    // 32 names taken, eight bytes each: every byte from 0 to 255 once.
    suffixes.clear();
    taken = 32;
    next_byte = 0;
    SaveResult result = replace_file("date.txt", "x\n", 2);
    EXPECT_EQ(result.error, 0);
    ASSERT_EQ(suffixes.size(), 33u);
    std::set<char> seen;
    for (std::size_t n = 0; n < 32; ++n) {
        std::string want = ".tmp-";
        for (unsigned b = 8 * n; b < 8 * n + 8; ++b)
            want += letter_of(b);
        EXPECT_EQ(suffixes[n], want) << "name " << n;
        seen.insert(want.begin() + 5, want.end());
    }
    EXPECT_EQ(seen.size(), 62u);
}

}  // namespace
