// The screen's notices for the operator, on standard error, in the console's
// encoding. Standard output carries the dialogue alone.
#pragma once

#include <initializer_list>

#include "console/screen.h"

// The screen whose notices the reports are: its dialogue is flushed before
// each one, so that a log of both streams reads in order. Where the two are
// shown on one terminal, a report after dialogue that left its line open (a
// prompt, a refusal) begins on a line of its own.
void bind_reports(Screen& screen);

// The same for a caller with no screen of its own: one of just these two.
void bind_reports(Output& diagnostics, Output& dialogue);

// Writes the texts one after another and a line break.
void report(const char* first, const char* second = "", const char* third = "");
void report_texts(std::initializer_list<const char*> first, std::initializer_list<const char*> then = {});

// Writes the texts before, the reason for error in words (console/reasons.h),
// the text after and a line break.
void report_reason(std::initializer_list<const char*> before, int error, const char* after);

// Reports that action failed on what is named, and why.
void report_failure(const char* action, const char* name, int error);
