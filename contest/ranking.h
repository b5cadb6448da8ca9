// Operation 3: each contest player's total, highest and lowest score and
// trimmed average, and the ranking by average from the lowest up.
#pragma once

#include "console/output.h"
#include "contest/state.h"

// Fills sum, Max, Min and aver for the n contest entries.
void compute_statistics(const player a[], int n);

// Selection sort of entries 0 to n - 1 by average, lowest first; the
// statistics move with their entries. It is not stable: equal averages
// stand in the order its exchanges leave them, and that order is what the
// operator reads in the ranking and in date.txt. It takes the averages as
// its parameter aver, which rank_players gives the table of that name; the
// totals, highest and lowest scores move in the tables sum, Max and Min.
void sort(player a[], double aver[], int n);

// Operation 3: statistics, ranking, and one line per player.
void rank_players(player a[], Output& out);
