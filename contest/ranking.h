// Operation 3: each contest player's total, highest and lowest score and
// trimmed average, and the ranking by average from the lowest up.
#pragma once

#include "console/output.h"
#include "contest/state.h"

// Fills sum, Max, Min and aver for the n contest entries.
void compute_statistics(const player a[], int n);

// Sorts entries 0 to n - 1 by average, lowest first, with a selection
// sort: each place in turn gets the entry of lowest average among those
// not yet placed, by one exchange. The averages are read from the
// parameter aver (rank_players passes the table aver). The tables sum,
// Max and Min are exchanged along with the entries, so that element i of
// each still describes entry i. Two equal averages keep no fixed order:
// they stand where the exchanges leave them, and the ranking and date.txt
// show that order.
void sort(player a[], double aver[], int n);

// Operation 3: statistics, ranking, and one line per player.
void rank_players(player a[], Output& out);
