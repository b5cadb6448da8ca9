// What a replacement of the data file did, in the operator's words: the
// notes it told as it went, and its failure.
#pragma once

#include "console/screen.h"
#include "system/system.h"

// A SaveNotes listener for the file called name: each note becomes a
// notice of screen's, on standard error.
struct NoteWords {
    const char* name;
    Screen* screen;
};
void say_note(void* words, const SaveNote& note);

// Says why the replacement of the file called name failed, and where.
void say_failure(Screen& screen, const char* name, const SaveResult& result);

// Shows on standard error the lines, NUL-terminated and without their last
// line end, that the file called name would have held, under one line that
// says so: where it could not be written, the operator can keep them.
void say_unsaved(Screen& screen, const char* name, const char* lines);
