// Entry of players and scores from the console: operations 1, 2 and 5.
// A token that should be a number and is none takes back the values its
// line gave, and the operator is told from where to type again. Each stops
// at the first value that the input ended before; ask.ended() says so.
#pragma once

#include <cstdint>

#include "console/asking.h"
#include "contest/state.h"

// Reads n number-name pairs into entries 0 to n - 1.
void Inistplayer(player a[], int n, Asker& ask);

// Reads n scores into score[0] to score[n - 1], M a contestant, as one
// entry: a refused value takes back what its line gave, whichever
// contestants that reaches, but none the screen has shown. Each contestant
// whose M scores are in is echoed, and the next one asked for: held on the
// screen, and shown once the line of the last score taken has ended, or
// the program is to wait for more, or the input has ended, or all n are
// in. Returns how many scores were taken, fewer than n where the input ended.
int Inputscore(std::int32_t score[], int n, Asker& ask);

// Operation 1: the numbers and names of the contest players.
void enter_players(player a[], Asker& ask);

// Operation 2: each contest player's scores, echoed.
void enter_scores(player a[], Asker& ask);

// Operation 5: one more player, into entry add + 1.
void append_player(player a[], Asker& ask);
