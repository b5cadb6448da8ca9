#include "contest/average.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/memory_input.h"

namespace {

std::string written(double average)
{
    return written_by([&](Output& out) { write_average(out, average); });
}

TEST(WriteAverage, WritesLikePercentFivePointTwoF)
{
    const std::pair<double, const char*> rows[] = {
        {4.5, " 4.50"}, {10.0, "10.00"}, {0.0, " 0.00"}, {5.0, " 5.00"},
        {0.125, " 0.12"}, {0.375, " 0.38"}, {0.625, " 0.62"}, {0.875, " 0.88"},
        {6.125, " 6.12"}, {-0.125, "-0.12"}, {-3.5, "-3.50"}, {-12.875, "-12.88"},
        {2147483647.0, "2147483647.00"}, {-2147483648.0, "-2147483648.00"},
        {2097152.125, "2097152.12"}, {2147483646.875, "2147483646.88"},
    };
    for (auto [value, text] : rows)
        EXPECT_EQ(written(value), text) << value;
}

#ifdef __GLIBC__
// glibc's printf rounds halfway values to the even digit: so must we, on
// every eighth an average can take.
TEST(WriteAverage, MatchesGlibcOnEveryEighth)
{
    std::vector<double> values;
    for (std::int64_t eighths = -40000; eighths <= 40000; ++eighths)
        values.push_back(static_cast<double>(eighths) / 8.0);
    // The largest and smallest trimmed totals of 32-bit scores, in eighths.
    for (std::int64_t eighths : {8LL * 2147483647 - 1, -8LL * 2147483648, 16777217LL, 8LL * 2097152 + 1})
        for (std::int64_t step = -3; step <= 3; ++step)
            values.push_back(static_cast<double>(eighths + step) / 8.0);
    MemoryOutput shown;
    Output out{MemoryOutput::write, &shown};
    std::string expected;
    for (double value : values) {
        write_average(out, value);
        put(out, '\n');
        char text[64];
        std::snprintf(text, sizeof text, "%5.2f\n", value);
        expected += text;
    }
    EXPECT_EQ(contents(out), expected);
}
#endif

}  // namespace
