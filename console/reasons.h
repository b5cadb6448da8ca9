// Why something failed, in the operator's words: an errno, one of the
// seam's own failures or a system's own code (system/system.h).
#pragma once

#include "console/output.h"
#include "system/system.h"

// The reason in words; null where there are none.
const char* reason(Failure error);

// The reason in words, or where there are none the error's number and the
// system's own text: the C library's for an errno, the words bound here
// for a system's own code, its number alone where none are.
void put_reason(Output& out, Failure error);

// Where the system's own words for its codes come from; none at first.
void bind_system_words(SystemWords words);
