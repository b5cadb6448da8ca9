// What the standard streams, the console and the replacement share on
// Windows: the handle check and Windows' own line ends.
#pragma once

#include <cstddef>

#include <windows.h>

// The dialogue's text is GBK, whatever the console's code pages are.
constexpr UINT gbk = 936;

// A handle that stands for something: neither null nor invalid.
bool valid_handle(HANDLE handle);

// Copies text into piece, of cap bytes (at least 2), with each "\n" as
// "\r\n", advancing text and len past what it took. Returns the bytes in
// piece. The one place where line ends become Windows' own.
std::size_t crlf_piece(const char*& text, std::size_t& len, char* piece, std::size_t cap);

// Writes all len bytes to a file, a pipe or a device, line ends as CR LF.
// Returns 0 or an errno.
int write_text(HANDLE handle, const char* text, std::size_t len);
