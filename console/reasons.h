// Why something failed, in the operator's words: an errno value or one of
// the seam's own codes (system/system.h).
#pragma once

#include "console/output.h"

// The reason in words; null where there are none.
const char* reason(int error);

// The reason in words, or where there are none the error's number and the
// system's own text.
void put_reason(Output& out, int error);
