// Diagnostics for the operator, on standard error, in the console's
// encoding. Standard output carries the dialogue alone.
#pragma once

#include "console/output.h"

// Where diagnostics go, and the dialogue that is flushed before each one,
// so that a log of both streams reads in order.
void bind_reports(Output& diagnostics, Output& dialogue);

// Writes the texts one after another and a line break.
void report(const char* first, const char* second = "", const char* third = "");

// Failures the system has no errno for. Negative, so never an errno.
constexpr int error_path_moved = -1;   // the path led elsewhere once the file was open
constexpr int error_mount_point = -2;  // a mount point: no other file can take its place
constexpr int error_in_use = -3;       // another program holds the file open

// Reports that action failed on what is named, and why, from an errno value
// or one of the codes above.
void report_failure(const char* action, const char* name, int error);

// Reports that what the named file had (its owner, an attribute) could not
// be kept when it was replaced, and why; the replacement went ahead.
void report_not_kept(const char* name, const char* what, int error);

// Reports that the named file has other names (hard links), which keep its
// earlier content when it is replaced.
void report_split_links(const char* name);

// The reason for an errno value or a code above, in words; null where
// there are none.
const char* reason(int error);
