#include "console/output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "tests/support/memory_input.h"

namespace {

struct Sink {
    std::string text;
    int writes = 0;
    Failure fail_with;

    static Failure write(void* sink, const char* bytes, std::size_t len)
    {
        auto& self = *static_cast<Sink*>(sink);
        ++self.writes;
        if (self.fail_with)
            return self.fail_with;
        self.text.append(bytes, len);
        return {};
    }
};

TEST(Output, WritesOnlyWhenFullOrFlushed)
{
    Sink sink;
    Output out{Sink::write, &sink};
    std::string big(sizeof out.buf + 10, 'x');
    put(out, "ab");
    put(out, 'c');
    put_integer(out, -42);
    EXPECT_EQ(sink.writes, 0);
    put(out, big.data(), big.size());
    EXPECT_EQ(sink.writes, 1);
    EXPECT_TRUE(flush(out));
    EXPECT_EQ(sink.text, "abc-42" + big);
    EXPECT_TRUE(flush(out));
    EXPECT_EQ(sink.writes, 2) << "nothing buffered, nothing written";
}

TEST(Output, TheFirstFailureIsKeptAndWhatFollowsDropped)
{
    Sink sink;
    sink.fail_with = errno_failure(EPIPE);
    Output out{Sink::write, &sink};
    put(out, "lost");
    EXPECT_FALSE(flush(out));
    sink.fail_with = errno_failure(ENOSPC);
    put(out, "also lost");
    EXPECT_FALSE(flush(out));
    EXPECT_EQ(out.error, errno_failure(EPIPE));
    EXPECT_EQ(sink.writes, 1);
}

TEST(PutInteger, WritesLikePercentD)
{
    const std::pair<std::int64_t, const char*> rows[] = {
        {0, "0"}, {7, "7"}, {-5, "-5"}, {2147483647, "2147483647"},
        {-2147483648LL, "-2147483648"}, {21474836470LL, "21474836470"},
        {-21474836480LL, "-21474836480"}, {INT64_MIN, "-9223372036854775808"},
    };
    for (auto [value, text] : rows)
        EXPECT_EQ(written_by([value = value](Output& out) { put_integer(out, value); }), text);
}

// A number that reaches the buffer's last bytes is written through a text of
// its own, flushed on the way where it must be: the same digits, and no sign
// on 0.
TEST(PutInteger, WritesLikePercentDWhereTheBufferIsNearlyFull)
{
    const std::pair<std::int64_t, const char*> rows[] = {
        {0, "0"}, {9, "9"}, {-1, "-1"}, {100, "100"}, {INT64_MIN, "-9223372036854775808"},
    };
    const std::size_t size = sizeof Output::buf;
    for (auto [value, text] : rows) {
        for (std::size_t left = 0; left <= sizeof Decimal::text + 1; ++left) {
            std::string filler(size - left, 'x');
            std::string got = written_by([&, value = value](Output& out) {
                put(out, filler.data(), filler.size());
                put_integer(out, value);
            });
            EXPECT_EQ(got.substr(filler.size()), text) << left << " bytes of room left";
        }
    }
}

}  // namespace
