// Diagnostics for the operator, on standard error, in the console's
// encoding. Standard output carries the dialogue alone.
#pragma once

#include "console/output.h"

// Where diagnostics go, and the dialogue that is flushed before each one,
// so that a log of both streams reads in order.
void bind_reports(Output& diagnostics, Output& dialogue);

// Writes the texts one after another and a line break.
void report(const char* first, const char* second = "", const char* third = "");

// Reports that action failed on what is named, and why, from an errno value.
void report_failure(const char* action, const char* name, int error);

// The reason for an errno value, in words; null where there are none.
const char* reason(int error);
