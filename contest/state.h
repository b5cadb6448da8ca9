// The contest's state: the player record, the tables and the index of the
// last filled entry. Sizes are fixed at build time; nothing is allocated.
#pragma once

#include <cstdint>

// The build chooses the contest's size (CONTEST_CONTESTANTS and
// CONTEST_JUDGES in CMake, 3 and 10 unless told otherwise).
constexpr int N = CONTEST_CONTESTANTS;  // players in a contest
constexpr int M = CONTEST_JUDGES;       // scores per player, one from each judge
constexpr int TABLE_SIZE = 20;          // entries in the player table

// The prompts name both counts in words, one to ten; the average leaves out
// one highest and one lowest score and divides by what stays.
static_assert(N >= 1 && N <= 10, "a contest has one to ten players");
static_assert(M >= 3 && M <= 10, "a contest has three to ten judges");
static_assert(N + 1 <= TABLE_SIZE, "the player table holds the contest players and the one appended");

#if CONTEST_CONSOLE_GBK
constexpr int NAME_SIZE = 8;  // seven bytes of GBK text and the terminator
#else
// Three Chinese characters and a letter take 7 bytes in GBK and 10 in UTF-8,
// so the UTF-8 build keeps whole every name that the GBK build keeps.
constexpr int NAME_SIZE = 11;
#endif

struct player {
    std::int32_t num;
    char name[NAME_SIZE];
    std::int32_t score[M];
};

// Index of the last filled entry of the player table.
extern int add;

// Statistics of the contest entries; element i describes entry i.
// Totals are 64-bit: a few 32-bit scores can overflow a 32-bit sum.
extern std::int64_t sum[N];
extern std::int32_t Max[N];
extern std::int32_t Min[N];
// Averages: a trimmed total divided by M - 2. A double keeps averages of
// different totals apart, and gives back the total exactly (contest/average.h).
extern double aver[N];

// Puts add and the statistics back to their start values.
void start_contest();
