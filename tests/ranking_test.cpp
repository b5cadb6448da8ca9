#include "contest/ranking.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Entry {
    const char* name;
    std::vector<std::int32_t> scores;
};

struct Ranked {
    std::string name;
    std::int64_t total;
    std::int32_t highest;
    std::int32_t lowest;
    double average;
    bool operator==(const Ranked& o) const
    {
        return name == o.name && total == o.total && highest == o.highest && lowest == o.lowest &&
               average == o.average;
    }
};

std::ostream& operator<<(std::ostream& os, const Ranked& r)
{
    return os << r.name << " " << r.total << " " << r.highest << " " << r.lowest << " " << r.average;
}

std::vector<Ranked> rank(const std::vector<Entry>& entries)
{
    start_contest();
    player a[TABLE_SIZE] = {};
    for (int i = 0; i < N; ++i) {
        std::strcpy(a[i].name, entries[i].name);
        for (int j = 0; j < M; ++j)
            a[i].score[j] = entries[i].scores[j];
    }
    compute_statistics(a, N);
    sort(a, aver, N);
    std::vector<Ranked> out;
    for (int i = 0; i < N; ++i)
        out.push_back({a[i].name, sum[i], Max[i], Min[i], aver[i]});
    return out;
}

std::vector<std::int32_t> ten(std::int32_t s) { return std::vector<std::int32_t>(M, s); }

TEST(Statistics, TrimOneHighestAndOneLowestScore)
{
    auto r = rank({{"A", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                   {"B", {10, 10, 0, 0, 5, 5, 5, 5, 5, 5}},
                   {"C", ten(10)}});
    EXPECT_EQ(r, (std::vector<Ranked>{{"A", 45, 9, 0, 4.5}, {"B", 50, 10, 0, 5.0}, {"C", 100, 10, 10, 10.0}}));
}

TEST(Statistics, ScoresOutsideTheRangeAreCountedAsTyped)
{
    auto r = rank({{"A", {11, -3, 5, 5, 5, 5, 5, 5, 5, 5}}, {"B", ten(-7)}, {"C", ten(1)}});
    EXPECT_EQ(r[0], (Ranked{"B", -70, -7, -7, -7.0}));
    EXPECT_EQ(r[2], (Ranked{"A", 48, 11, -3, 5.0}));
}

// Ten scores at the limits of 32 bits overflow a 32-bit total.
TEST(Statistics, TotalsDoNotOverflow)
{
    auto r = rank({{"MAX", ten(2147483647)}, {"MIN", ten(-2147483647 - 1)}, {"MIX", {2147483647, -2147483647 - 1, 0, 0, 0, 0, 0, 0, 0, 0}}});
    EXPECT_EQ(r[0], (Ranked{"MIN", -21474836480LL, -2147483647 - 1, -2147483647 - 1, -2147483648.0}));
    EXPECT_EQ(r[1], (Ranked{"MIX", -1, 2147483647, -2147483647 - 1, 0.0}));
    EXPECT_EQ(r[2].total, 21474836470LL);
    EXPECT_EQ(r[2].average, 2147483647.0);
}

// Above 2^21 a float average would round: an eighth more must still rank higher.
TEST(Statistics, AveragesAreExactForEveryScore)
{
    std::vector<std::int32_t> a = {0, 3000000}, b = {0, 3000000};
    for (int i = 0; i < 7; ++i)
        a.push_back(2097152);
    a.push_back(2097153);
    for (int i = 0; i < 8; ++i)
        b.push_back(2097152);
    auto r = rank({{"A", a}, {"B", b}, {"C", ten(2147483647)}});
    EXPECT_EQ(r[0], (Ranked{"B", 3000000 + 8LL * 2097152, 3000000, 0, 2097152.0}));
    EXPECT_EQ(r[1].name, "A");
    EXPECT_EQ(r[1].average, 2097152.125);
    EXPECT_EQ(r[2].average, 2147483647.0);
}

// The selection sort is not stable; equal averages rank as its exchanges leave them.
TEST(Sort, TiesRankAsTheExchangesLeaveThem)
{
    struct Row {
        std::int32_t x, y, z;  // each player's ten equal scores, so the average
        std::vector<std::string> order;
    };
    const Row rows[] = {
        {5, 5, 1, {"Z", "Y", "X"}},
        {2, 1, 1, {"Y", "Z", "X"}},
        {1, 2, 3, {"X", "Y", "Z"}},
        {3, 2, 1, {"Z", "Y", "X"}},
        {4, 4, 4, {"X", "Y", "Z"}},
        {2, 3, 1, {"Z", "X", "Y"}},
    };
    for (const auto& row : rows) {
        auto r = rank({{"X", ten(row.x)}, {"Y", ten(row.y)}, {"Z", ten(row.z)}});
        std::vector<std::string> order;
        for (const auto& e : r) {
            order.push_back(e.name);
            // Ten equal scores average to that score: it moved with its player.
            std::int32_t own = e.name == "X" ? row.x : e.name == "Y" ? row.y : row.z;
            EXPECT_EQ(e.average, own) << e.name;
        }
        EXPECT_EQ(order, row.order) << row.x << " " << row.y << " " << row.z;
    }
}

}  // namespace
