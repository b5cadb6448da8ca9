// Operation 6: the number and name of every filled entry, to "date.txt".
#pragma once

#include <cstddef>

#include "system/system.h"
#include "console/screen.h"
#include "contest/state.h"

// Replaces the data file with entries 0 to add, one "num name" line each.
// Writes its success message to screen's dialogue only once the file is
// replaced; otherwise reports why in its notices and returns false.
bool export_players(const player a[], Screen& screen, SaveFile save);
