// The menu driver: the banner, then the seven operations in their fixed
// order, each once, and the end of the run.
#pragma once

#include "console/output.h"
#include "console/tokens.h"
#include "contest/export.h"

// Runs one contest from the banner to operation 7, reading in, writing the
// dialogue and the notices to screen and the data file through save. Returns the exit status:
// 0 after operation 7 when everything was done, 1 when the data file failed
// or the input ended or failed first.
int run_contest(Tokens& in, Screen& screen, SaveFile save);
