// Operation 4: the figures of the contest players with a wanted number.
#pragma once

#include "console/asking.h"
#include "contest/state.h"

// Asks for a number and writes one line for each contest entry that has it,
// in ranking order; nothing when none has. Stops if the input ends first.
void query_player(const player a[], Asker& ask);
