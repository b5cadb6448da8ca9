// The contest's state: the player record, the tables and the index of the
// last filled entry. Sizes are fixed at build time; nothing is allocated.
#pragma once

#include <cstdint>

constexpr int N = 3;            // players in a contest
constexpr int M = 10;           // scores per player, one from each judge
constexpr int TABLE_SIZE = 20;  // entries in the player table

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
// Totals are 64-bit: ten 32-bit scores can overflow a 32-bit sum.
extern std::int64_t sum[N];
extern std::int32_t Max[N];
extern std::int32_t Min[N];
// Averages are exact: every one is a multiple of 1/8 well within a double.
extern double aver[N];

// Puts add and the statistics back to their start values.
void start_contest();
