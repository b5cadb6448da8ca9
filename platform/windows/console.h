// The Windows console, through its wide-character interface, so that the
// dialogue reads right and typed names arrive as GBK whatever the
// console's code pages are. The console's own settings are left as they are.
#pragma once

#include <cstddef>

#include <windows.h>

#include "text/gbk.h"
#include "system/system.h"

// Whether a handle is a console to read from, or to write to (a handle
// that may only be written, > CON, among them).
bool is_console_input(HANDLE handle);
bool is_console_output(HANDLE handle);

// Text to a console, cut only between GBK characters.
struct ConsoleWriter {
    HANDLE handle = nullptr;
    GbkPieces pieces;
};

// Writes GBK text, line ends as CR LF; returns 0 or an errno.
int write_console(ConsoleWriter& console, const char* bytes, std::size_t len);

// Writes what is held back at the end of the text; returns 0 or an errno.
int finish_console(ConsoleWriter& console);

// Reads what is typed on the console at handle, as GBK: a ReadInput.
// Ctrl+Z at the start of a line ends the input. A character GBK cannot
// hold becomes "?", and note says so once a line.
std::ptrdiff_t read_console(HANDLE handle, char* buf, std::size_t cap, ReadNote& note);

// Discards the keys typed on the console at handle and not yet read: lines
// typed ahead or pasted, and what comes until the console has been quiet a
// moment, as a paste may come in pieces; within a bound.
Discarded drop_console_input(HANDLE handle);

// What is typed, n UTF-16 units, as GBK in out (two bytes a unit at most).
// A character GBK cannot hold, a pair of surrogate halves among them,
// becomes "?", and lost says so. Returns the bytes, or minus an errno.
std::ptrdiff_t typed_to_gbk(wchar_t* units, std::size_t n, char* out, std::size_t cap, bool& lost);

// GBK text to be shown, len bytes, as UTF-16 in out (a unit a byte at
// most). A byte that begins no whole character is shown as "?", so that
// no conversion takes the character after it along. Returns the units, or
// minus an errno.
std::ptrdiff_t shown_as_wide(char* bytes, std::size_t len, wchar_t* out, std::size_t cap);
