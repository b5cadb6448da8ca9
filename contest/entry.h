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

// What is shown as operation 2's scores come to stand for good: told how
// many of the first scores do, each time that grows.
struct ScoresShown {
    void (*upto)(void* context, int standing);
    void* context;
};

// Reads n scores into score[0] to score[n - 1], M a contestant, as one
// entry: a refused value takes back what its line gave, whichever
// contestants that reaches. The first scores stand for good once the line
// the last of them stood on has ended, or the program is to wait for more,
// or the input has ended, or all n are in: shown is told, so that a
// contestant is echoed only when no typo can take its scores back, and
// always before the program waits.
void Inputscore(std::int32_t score[], int n, Tokens& in, Output& out, const ScoresShown& shown);

// Operation 1: the numbers and names of the contest players.
void enter_players(player a[], Tokens& in, Output& out);

// Operation 2: each contest player's scores, echoed.
void enter_scores(player a[], Tokens& in, Output& out);

// Operation 5: one more player, into entry add + 1.
void append_player(player a[], Tokens& in, Output& out);
