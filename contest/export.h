// Operation 6: the number and name of every filled entry, to "date.txt".
#pragma once

#include <cstddef>

#include "console/output.h"
#include "contest/state.h"

// How a replacement of a file failed, if it did.
struct SaveResult {
    int error;    // 0, or the errno of the failure
    bool opened;  // the file could be opened, and writing it failed
};

// Replaces the whole content of the named file with text, whose line ends
// are "\n", so that the file holds either its earlier content or all of the
// new. Bound by the platform.
using SaveFile = SaveResult (*)(const char* name, const char* text, std::size_t len);

// Replaces the data file with entries 0 to add, one "num name" line each.
// Writes its success message only once the file is replaced; otherwise
// reports why on standard error and returns false.
bool export_players(const player a[], Output& out, SaveFile save);
