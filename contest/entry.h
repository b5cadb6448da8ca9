// Entry of players and scores from the console: operations 1, 2 and 5.
// A token that should be a number and is none takes back the values its
// line gave, and the operator is told from where to type again. Each stops
// at the first value that the input ended before; in.ended says so.
#pragma once

#include <cstdint>

#include "console/tokens.h"
#include "contest/state.h"

// Reads n number-name pairs into entries 0 to n - 1.
void Inistplayer(player a[], int n, Tokens& in, Output& out);

// Reads n scores into score[0] to score[n - 1], the scores of the contestant
// at position (from 1) in the table.
void Inputscore(std::int32_t score[], int n, Tokens& in, Output& out, int position);

// Operation 1: the numbers and names of the contest players.
void enter_players(player a[], Tokens& in, Output& out);

// Operation 2: each contest player's scores, echoed.
void enter_scores(player a[], Tokens& in, Output& out);

// Operation 5: one more player, into entry add + 1.
void append_player(player a[], Tokens& in, Output& out);
