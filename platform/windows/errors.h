// Windows' errors as the program names them: those that read as they would
// on POSIX as that errno, every other by its own code, for the words above
// to tell by its number and the system's own words.
#pragma once

#include <windows.h>

#include "platform/codes.h"

// The errno value for a Windows error, or error_in_use where another
// program holds the file; past the table, system_error(error).
int from_windows(DWORD error);

// The same for a failed read, which the console's steps carry as minus it:
// a seam code, which is negative, goes as the Windows code instead.
int from_windows_read(DWORD error);
