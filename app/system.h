// The platform under the program: standard input, output and error, and
// the file system. The only place that knows which system it runs on.
#pragma once

#include <cstddef>

#include "contest/export.h"

struct Stream;

// Makes the standard streams ready; called once, before anything else.
void start_system();

Stream* standard_output();
Stream* standard_error();

// Reads standard input, as ReadInput does.
std::ptrdiff_t read_input(void* unused, char* buf, std::size_t cap);

// Writes to a Stream, as WriteOutput does.
int write_stream(void* stream, const char* bytes, std::size_t len);

// Writes what a stream still holds back, at the end of the run. Returns 0,
// or the errno of the failure.
int finish_stream(Stream* stream);

// Replaces a file's content as SaveFile promises: a new file beside it,
// flushed to the disk and renamed over it.
SaveResult replace_file(const char* name, const char* text, std::size_t len);
