#include "contest/figures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "memory_input.h"

namespace {

template <typename Write, typename Value>
std::string written(Write write, Value value)
{
    std::FILE* out = std::tmpfile();
    write(out, value);
    std::string text = contents(out);
    std::fclose(out);
    return text;
}

TEST(WriteInteger, WritesLikePercentD)
{
    const std::pair<std::int64_t, const char*> rows[] = {
        {0, "0"}, {7, "7"}, {-5, "-5"}, {2147483647, "2147483647"},
        {-2147483648LL, "-2147483648"}, {21474836470LL, "21474836470"},
        {-21474836480LL, "-21474836480"}, {INT64_MIN, "-9223372036854775808"},
    };
    for (auto [value, text] : rows)
        EXPECT_EQ(written(write_integer, value), text);
}

TEST(WriteAverage, WritesLikePercentFivePointTwoF)
{
    const std::pair<float, const char*> rows[] = {
        {4.5f, " 4.50"}, {10.0f, "10.00"}, {0.0f, " 0.00"}, {5.0f, " 5.00"},
        {0.125f, " 0.12"}, {0.375f, " 0.38"}, {0.625f, " 0.62"}, {0.875f, " 0.88"},
        {6.125f, " 6.12"}, {-0.125f, "-0.12"}, {-3.5f, "-3.50"}, {-12.875f, "-12.88"},
        {2147483648.0f, "2147483648.00"}, {-2147483648.0f, "-2147483648.00"},
    };
    for (auto [value, text] : rows)
        EXPECT_EQ(written(write_average, value), text) << value;
}

#ifdef __GLIBC__
// glibc's printf rounds halfway values to the even digit: so must we, on
// every eighth an average can take.
TEST(WriteAverage, MatchesGlibcOnEveryEighth)
{
    std::vector<float> values;
    for (std::int64_t eighths = -40000; eighths <= 40000; ++eighths)
        values.push_back(static_cast<float>(eighths) / 8.0f);
    for (float value : {16777216.0f / 8 * 3, 1e9f, 2.5e9f, -3.0e9f})
        values.push_back(value);
    std::FILE* out = std::tmpfile();
    std::string expected;
    for (float value : values) {
        write_average(out, value);
        std::fputc('\n', out);
        char text[64];
        std::snprintf(text, sizeof text, "%5.2f\n", value);
        expected += text;
    }
    EXPECT_EQ(contents(out), expected);
    std::fclose(out);
}
#endif

}  // namespace
