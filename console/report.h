// Diagnostics for the operator, on standard error, in the console's
// encoding. Standard output carries the dialogue alone.
#pragma once

// Writes the texts one after another and a line break.
void report(const char* first, const char* second = "", const char* third = "");

// Reports that action failed on what is named, and why, from an errno value.
void report_failure(const char* action, const char* name, int error);
