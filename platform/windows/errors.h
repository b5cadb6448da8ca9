// Windows' errors as the program names them, so that a failure reads as
// it would on POSIX.
#pragma once

#include <windows.h>

// The errno value for a Windows error, or error_in_use where another
// program holds the file; EIO past the table.
int from_windows(DWORD error);
