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

// Ranks the entries given, at most N of them, each with M scores.
std::vector<Ranked> rank(const std::vector<Entry>& entries)
{
    start_contest();
    player a[TABLE_SIZE] = {};
    int n = static_cast<int>(entries.size());
    for (int i = 0; i < n; ++i) {
        std::strcpy(a[i].name, entries[i].name);
        for (int j = 0; j < M; ++j)
            a[i].score[j] = entries[i].scores.at(static_cast<std::size_t>(j));
    }
    compute_statistics(a, n);
    sort(a, aver, n);
    std::vector<Ranked> out;
    for (int i = 0; i < n; ++i)
        out.push_back({a[i].name, sum[i], Max[i], Min[i], aver[i]});
    return out;
}

// M scores: those given first, then fill.
std::vector<std::int32_t> scores(std::vector<std::int32_t> first, std::int32_t fill)
{
    first.resize(M, fill);
    return first;
}
std::vector<std::int32_t> all(std::int32_t s) { return scores({}, s); }

// Three entries are ranked, and some of their scores are given before the
// fill: contests of three players at least, with four judges at least.
class ThreeEntries : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (N < 3 || M < 4)
            GTEST_SKIP() << "ranks three players with four scores given, not " << N << " players of " << M;
    }
};
class Statistics : public ThreeEntries {};
class Sort : public ThreeEntries {};

TEST_F(Statistics, TrimOneHighestAndOneLowestScore)
{
    std::vector<std::int32_t> counting;
    for (int j = 0; j < M; ++j)
        counting.push_back(j);
    auto r = rank({{"A", counting}, {"B", scores({10, 10, 0, 0}, 5)}, {"C", all(10)}});
    // 0 to M - 1 less 0 and M - 1 averages (M - 1) / 2; B keeps only fives.
    EXPECT_EQ(r, (std::vector<Ranked>{{"A", M * (M - 1) / 2, M - 1, 0, (M - 1) / 2.0},
                                      {"B", 20 + 5 * (M - 4), 10, 0, 5.0},
                                      {"C", 10 * M, 10, 10, 10.0}}));
}

TEST_F(Statistics, ScoresOutsideTheRangeAreCountedAsTyped)
{
    auto r = rank({{"A", scores({11, -3}, 5)}, {"B", all(-7)}, {"C", all(1)}});
    EXPECT_EQ(r[0], (Ranked{"B", -7 * M, -7, -7, -7.0}));
    EXPECT_EQ(r[2], (Ranked{"A", 8 + 5 * (M - 2), 11, -3, 5.0}));
}

// Scores at the limits of 32 bits overflow a 32-bit total.
TEST_F(Statistics, TotalsDoNotOverflow)
{
    auto r = rank({{"MAX", all(2147483647)}, {"MIN", all(-2147483647 - 1)}, {"MIX", scores({2147483647, -2147483647 - 1}, 0)}});
    EXPECT_EQ(r[0], (Ranked{"MIN", -2147483648LL * M, -2147483647 - 1, -2147483647 - 1, -2147483648.0}));
    EXPECT_EQ(r[1], (Ranked{"MIX", -1, 2147483647, -2147483647 - 1, 0.0}));
    EXPECT_EQ(r[2].total, 2147483647LL * M);
    EXPECT_EQ(r[2].average, 2147483647.0);
}

// Above 2^21 a float average would round: one point more in the trimmed
// total must still rank higher, by its share of the M - 2 scores kept.
TEST_F(Statistics, AveragesAreExactForEveryScore)
{
    std::vector<std::int32_t> a = scores({0, 3000000}, 2097152), b = a;
    a.back() = 2097153;
    auto r = rank({{"A", a}, {"B", b}, {"C", all(2147483647)}});
    EXPECT_EQ(r[0], (Ranked{"B", 3000000 + (M - 2) * 2097152LL, 3000000, 0, 2097152.0}));
    EXPECT_EQ(r[1].name, "A");
    EXPECT_EQ(r[1].average, (2097152.0 * (M - 2) + 1) / (M - 2));
    EXPECT_GT(r[1].average, 2097152.0);
    EXPECT_EQ(r[2].average, 2147483647.0);
}

// The selection sort is not stable; equal averages rank as its exchanges leave them.
TEST_F(Sort, TiesRankAsTheExchangesLeaveThem)
{
    struct Row {
        std::int32_t x, y, z;  // each player's M equal scores, so the average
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
        auto r = rank({{"X", all(row.x)}, {"Y", all(row.y)}, {"Z", all(row.z)}});
        std::vector<std::string> order;
        for (const auto& e : r) {
            order.push_back(e.name);
            // Equal scores average to that score: it moved with its player.
            std::int32_t own = e.name == "X" ? row.x : e.name == "Y" ? row.y : row.z;
            EXPECT_EQ(e.average, own) << e.name;
        }
        EXPECT_EQ(order, row.order) << row.x << " " << row.y << " " << row.z;
    }
}

}  // namespace
