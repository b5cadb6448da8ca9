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

// An average as the ranking makes it: a trimmed total over the M - 2 scores kept.
double average_of(std::int64_t total)
{
    return static_cast<double>(total) / (M - 2);
}

TEST(WriteAverage, WritesLikePercentFivePointTwoF)
{
    struct Row {
        int kept;  // the scores an average is taken over: the row is for the contests with M - 2 of them
        std::int64_t total;
        const char* text;
    };
    const Row rows[] = {
        {8, 36, " 4.50"}, {8, 80, "10.00"}, {8, 0, " 0.00"}, {8, 40, " 5.00"},
        {8, 1, " 0.12"}, {8, 3, " 0.38"}, {8, 5, " 0.62"}, {8, 7, " 0.88"},
        {8, 49, " 6.12"}, {8, -1, "-0.12"}, {8, -28, "-3.50"}, {8, -103, "-12.88"},
        {8, 8LL * 2147483647, "2147483647.00"}, {8, -8LL * 2147483648, "-2147483648.00"},
        {8, 8LL * 2097152 + 1, "2097152.12"}, {8, 8LL * 2147483647 - 1, "2147483646.88"},
        {5, 23, " 4.60"}, {5, 1, " 0.20"}, {5, -1, "-0.20"}, {5, 7, " 1.40"}, {5, -68, "-13.60"},
        {5, 5LL * 2147483647, "2147483647.00"}, {5, -5LL * 2147483648, "-2147483648.00"},
        {5, 5LL * 2147483647 - 1, "2147483646.80"}, {5, 5LL * 2097152 + 1, "2097152.20"},
    };
    int run = 0;
    for (const Row& row : rows) {
        if (row.kept != M - 2)
            continue;
        ++run;
        EXPECT_EQ(written(average_of(row.total)), row.text) << row.total << " over " << row.kept;
    }
    if (run == 0)
        GTEST_SKIP() << "no rows for averages over " << M - 2 << " scores";
}

#ifdef __GLIBC__
// glibc's printf rounds halfway values to the even digit: so must we, on
// every average the contest's size can give.
TEST(WriteAverage, MatchesGlibcOnEveryAverage)
{
    std::vector<double> values;
    for (std::int64_t total = -40000; total <= 40000; ++total)
        values.push_back(average_of(total));
    // The largest and smallest trimmed totals of 32-bit scores.
    constexpr std::int64_t kept = M - 2;
    for (std::int64_t total : {kept * 2147483647 - 1, -kept * 2147483648, std::int64_t{16777217}, kept * 2097152 + 1})
        for (std::int64_t step = -3; step <= 3; ++step)
            values.push_back(average_of(total + step));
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
