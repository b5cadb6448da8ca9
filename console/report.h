// Diagnostics for the operator, on standard error, in the console's
// encoding. Standard output carries the dialogue alone.
#pragma once

#include <initializer_list>

#include "console/io.h"
#include "console/output.h"

// Where diagnostics go, and the dialogue that is flushed before each one,
// so that a log of both streams reads in order.
void bind_reports(Output& diagnostics, Output& dialogue);

// Writes the texts one after another and a line break.
void report(const char* first, const char* second = "", const char* third = "");
void report_texts(std::initializer_list<const char*> first, std::initializer_list<const char*> then = {});

// Reports that action failed on what is named, and why, from an errno value
// or one of the seam's own codes (console/io.h).
void report_failure(const char* action, const char* name, int error);

// Reports that what the named file had (its owner, an attribute) could not
// be kept when it was replaced, and why; the replacement went ahead.
void report_not_kept(const char* name, const char* what, int error);

// Reports that the named file has other names (hard links), which keep its
// earlier content when it is replaced.
void report_split_links(const char* name);

// Reports that the temporary file made could not be removed, and why.
void report_not_removed(const char* made, int error);

// Reports that the named file holds its new content, but the disk did not
// confirm that it will keep it, and why.
void report_unconfirmed(const char* name, int error);

// The reason for an errno value or a seam's code, in words; null where
// there are none.
const char* reason(int error);
