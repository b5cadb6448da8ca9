// The Windows console written: the text's GBK shown through the wide
// interface. What is typed on it is read in console.cpp.
#include "platform/windows/console.h"

#include "platform/windows/errors.h"
#include "platform/windows/io.h"

bool is_console_input(HANDLE handle)
{
    DWORD mode;
    return valid_handle(handle) && GetConsoleMode(handle, &mode);
}

bool is_console_output(HANDLE handle)
{
    DWORD written;
    return is_console_input(handle) ||
           (valid_handle(handle) && GetFileType(handle) == FILE_TYPE_CHAR &&
            WriteConsoleW(handle, L"", 0, &written, nullptr));
}

std::ptrdiff_t shown_as_wide(char* bytes, std::size_t len, wchar_t* out, std::size_t cap)
{
    if (len == 0)
        return 0;
    gbk_mark_broken(bytes, len);
    int count = MultiByteToWideChar(gbk, 0, bytes, static_cast<int>(len), out, static_cast<int>(cap));
    return count > 0 ? count : -from_windows_read(GetLastError());
}

static int write_wide(HANDLE handle, const wchar_t* text, DWORD len)
{
    while (len != 0) {
        DWORD written = 0;
        if (!WriteConsoleW(handle, text, len, &written, nullptr))
            return from_windows(GetLastError());
        text += written;
        len -= written;
    }
    return 0;
}

// Whole GBK characters to the console, line ends as CR LF.
static int write_whole(HANDLE handle, const char* text, std::size_t len)
{
    while (len != 0) {
        char lines[2048];
        wchar_t wide[2048];
        std::size_t n = crlf_piece(text, len, lines, sizeof lines);
        std::ptrdiff_t count = shown_as_wide(lines, n, wide, 2048);
        if (count < 0)
            return static_cast<int>(-count);
        if (int error = write_wide(handle, wide, static_cast<DWORD>(count)))
            return error;
    }
    return 0;
}

int write_console(ConsoleWriter& console, const char* bytes, std::size_t len)
{
    char piece[1024];
    while (len != 0) {
        std::size_t whole = gbk_piece(console.pieces, bytes, len, piece, sizeof piece);
        if (int error = write_whole(console.handle, piece, whole))
            return error;
    }
    return 0;
}

int finish_console(ConsoleWriter& console)
{
    char rest[1];
    return write_whole(console.handle, rest, gbk_rest(console.pieces, rest));
}
