// The screen's notices for the operator, on standard error, in the console's
// encoding. Standard output carries the dialogue alone: the screen's
// dialogue is flushed before each notice, so that a log of both streams
// reads in order (console/screen.h).
#pragma once

#include <initializer_list>

#include "console/screen.h"

// Writes the texts one after another and a line break.
void report(Screen& screen, const char* first, const char* second = "", const char* third = "");
void report_texts(Screen& screen, std::initializer_list<const char*> first,
                  std::initializer_list<const char*> then = {});

// Writes the texts before, the reason for error in words (console/reasons.h),
// the text after and a line break.
void report_reason(Screen& screen, std::initializer_list<const char*> before, Failure error, const char* after);

// Reports that action failed on what is named, and why.
void report_failure(Screen& screen, const char* action, const char* name, Failure error);
