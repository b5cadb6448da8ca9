// The platform under the program: its standard streams and the replacement
// of a file, made into one System (system/system.h) that main hands down. Each system
// has a folder of its own, posix/ and windows/, with a file a job; the
// build compiles one of them. The replacement's order of steps is written
// once, in replace.cpp, over the steps replace.h declares.
#pragma once

#include <cstddef>

#include "system/system.h"

struct Stream;

// Makes the standard streams ready; called once, before anything else. A
// stream that is not open gets a stand-in that fails as a closed one does,
// so that no file the program opens later takes its place.
void start_system();

Stream* standard_output();
Stream* standard_error();

// Whether standard input is typed at a terminal (a console on Windows),
// wherever the notices go.
bool input_is_terminal();

// Whether standard input is typed at a terminal that shows standard error
// too: the operator reads its notices there.
bool input_shown_with_errors();

// Whether standard output is shown on a terminal (a console).
bool output_is_terminal();

// Whether standard error is shown on a terminal (a console).
bool errors_are_terminal();

// Whether standard output and standard error are shown on one terminal.
bool output_shown_with_errors();

// Reads standard input: a ReadInput.
std::size_t read_input(void* unused, char* buf, std::size_t cap, ReadNote& note);

// Discards what is typed ahead on standard input, where it is a terminal
// (a console on Windows): a DropTypedAhead.
Discarded drop_typed_ahead(void* unused);

// Writes to a Stream: a WriteOutput.
Failure write_stream(void* stream, const char* bytes, std::size_t len);

// Ends the text written to a stream, mid-run or at its end: an EndText.
Failure finish_stream(void* stream);

// The system's own words for one of its error codes: a SystemWords. Only
// Windows has codes of its own beyond errno.
std::size_t system_words(unsigned code, char* words, std::size_t cap);

// Replaces a file's content: a SaveFile. A new file beside it, flushed to
// the disk, takes its place in one rename.
SaveResult replace_file(const char* name, const char* text, std::size_t len, const SaveNotes& notes);

// Makes the standard streams ready (start_system) and returns the system
// as the program uses it: its standard streams, its replacement of a file
// and its words. Called once, before anything else.
System platform_system();
