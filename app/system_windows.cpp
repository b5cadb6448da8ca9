// The program on Windows: the standard handles, a console through its
// wide-character interface whatever its code page, and the data file
// replaced through a new file beside it.
#include "app/system.h"

#include <cerrno>
#include <cstdio>

#include <io.h>
#include <windows.h>

#include "console/gbk.h"
#include "console/report.h"

// The dialogue's text is GBK, whatever the console's code pages are.
static const UINT gbk = 936;

struct Stream {
    DWORD which;  // STD_OUTPUT_HANDLE or STD_ERROR_HANDLE
    int fd;
    HANDLE handle = nullptr;
    bool console = false;
    GbkPieces pieces;  // what is written to a console, cut between characters
};

static Stream output{STD_OUTPUT_HANDLE, 1, nullptr, false, {}};
static Stream error_output{STD_ERROR_HANDLE, 2, nullptr, false, {}};

static struct {
    HANDLE handle = nullptr;
    bool console = false;
    bool line_start = true;  // the next character typed begins a line
    wchar_t high = 0;        // the first half of a surrogate pair
} input;

static bool is_console(HANDLE handle)
{
    DWORD mode;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

void start_system()
{
    input.handle = GetStdHandle(STD_INPUT_HANDLE);
    input.console = is_console(input.handle);
    output.handle = GetStdHandle(output.which);
    output.console = is_console(output.handle);
    error_output.handle = GetStdHandle(error_output.which);
    error_output.console = is_console(error_output.handle);
}

Stream* standard_output() { return &output; }
Stream* standard_error() { return &error_output; }

// An errno value for a Windows error, so that it is named as on POSIX.
static int from_windows(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    default: return EIO;
    }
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

// Whole GBK characters to the console as UTF-16, line ends as CR LF.
static int write_gbk(HANDLE handle, const char* piece, std::size_t len)
{
    wchar_t wide[2048];
    wchar_t lines[2 * 2048];
    if (len == 0)
        return 0;
    int count = MultiByteToWideChar(gbk, 0, piece, static_cast<int>(len), wide, 2048);
    if (count <= 0)
        return from_windows(GetLastError());
    DWORD m = 0;
    for (int i = 0; i < count; ++i) {
        if (wide[i] == L'\n')
            lines[m++] = L'\r';
        lines[m++] = wide[i];
    }
    return write_wide(handle, lines, m);
}

// GBK text to the console, so that it reads right on a console of any code
// page; a double-byte character is never parted between two writes.
static int write_console(Stream& s, const char* bytes, std::size_t len)
{
    char piece[2048];
    while (len != 0) {
        std::size_t whole = gbk_piece(s.pieces, bytes, len, piece, sizeof piece);
        if (int error = write_gbk(s.handle, piece, whole))
            return error;
    }
    return 0;
}

// A file or a pipe gets the bytes, line ends turned into CR LF by the
// runtime's text mode.
static int write_bytes(int fd, const char* bytes, std::size_t len)
{
    while (len != 0) {
        unsigned piece = len > 65536 ? 65536u : static_cast<unsigned>(len);
        int n = _write(fd, bytes, piece);
        if (n < 0)
            return errno;
        bytes += n;
        len -= static_cast<std::size_t>(n);
    }
    return 0;
}

int write_stream(void* stream, const char* bytes, std::size_t len)
{
    auto& s = *static_cast<Stream*>(stream);
    return s.console ? write_console(s, bytes, len) : write_bytes(s.fd, bytes, len);
}

void finish_stream(Stream* s)
{
    char rest[1];
    if (s->console)
        write_gbk(s->handle, rest, gbk_rest(s->pieces, rest));
}

// The halves of a UTF-16 surrogate pair, which stands for one character
// beyond the 16-bit plane.
static bool is_first_half(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
static bool is_second_half(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// What was typed on the console, as GBK; the console's line editing is
// its own. Ctrl+Z at the start of a line ends the input.
static std::ptrdiff_t read_console(char* buf, std::size_t cap)
{
    wchar_t wide[4096];
    DWORD room = static_cast<DWORD>((cap / 2 < 4096 ? cap / 2 : 4096) - 1);
    for (;;) {
        DWORD n = 0;
        if (input.high != 0) {
            wide[n++] = input.high;
            input.high = 0;
        }
        DWORD got = 0;
        if (!ReadConsoleW(input.handle, wide + n, room, &got, nullptr))
            return -from_windows(GetLastError());
        if (got == 0)
            return 0;
        if (input.line_start && wide[n] == 0x1A)
            return 0;
        n += got;
        input.line_start = wide[n - 1] == L'\n';
        // A pair's first half waits for its second, so that the character is
        // converted whole.
        if (is_first_half(wide[n - 1]))
            input.high = wide[--n];
        if (n == 0)
            continue;
        // No character beyond the 16-bit plane is in GBK: each, a pair of
        // halves, becomes one "?".
        bool replaced = false;
        DWORD kept = 0;
        for (DWORD i = 0; i < n; ++i) {
            wchar_t c = wide[i];
            if (is_first_half(c) || is_second_half(c)) {
                if (is_first_half(c) && i + 1 < n && is_second_half(wide[i + 1]))
                    ++i;
                c = L'?';
                replaced = true;
            }
            wide[kept++] = c;
        }
        BOOL defaulted = FALSE;
        int len = WideCharToMultiByte(gbk, WC_NO_BEST_FIT_CHARS, wide, static_cast<int>(kept), buf,
                                      static_cast<int>(cap), "?", &defaulted);
        replaced = replaced || defaulted;
        if (len <= 0)
            return -from_windows(GetLastError());
        if (replaced)
            report("提示：输入中有 GBK 不能表示的字符，已代之以“?”。");
        return len;
    }
}

std::ptrdiff_t read_input(void*, char* buf, std::size_t cap)
{
    if (input.console)
        return read_console(buf, cap);
    int n = _read(0, buf, static_cast<unsigned>(cap));
    return n >= 0 ? n : -errno;
}

// Writes text to a file with CR LF line ends, as text mode would.
static int write_text(HANDLE file, const char* text, std::size_t len)
{
    char piece[1024];
    while (len != 0) {
        DWORD n = 0;
        while (n + 2 <= sizeof piece && len != 0) {
            if (*text == '\n')
                piece[n++] = '\r';
            piece[n++] = *text++;
            --len;
        }
        DWORD written = 0;
        if (!WriteFile(file, piece, n, &written, nullptr) || written != n)
            return from_windows(GetLastError());
    }
    return 0;
}

// rename refuses an existing file here; this replaces it, and returns only
// once the move is on the disk. A file that another program has open for a
// moment (a second run replacing it too, a virus scanner) is tried again
// for a little while.
static int move_over(const char* from, const char* to)
{
    for (DWORD wait = 1;; wait *= 2) {
        if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return 0;
        DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || wait > 512)
            return from_windows(error);
        Sleep(wait);
    }
}

SaveResult replace_file(const char* name, const char* text, std::size_t len)
{
    // What the operator may not write is refused, as writing it in place
    // would have refused it.
    DWORD attributes = GetFileAttributesA(name);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return {EISDIR, false};
        if (attributes & FILE_ATTRIBUTE_READONLY)
            return {EACCES, false};
    }
    // A name of its own beside the file, which says what it is should the
    // run be killed before it is renamed.
    char temporary[MAX_PATH];
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned n = 0; n < 1000 && file == INVALID_HANDLE_VALUE; ++n) {
        std::snprintf(temporary, sizeof temporary, "%s.tmp-%lu-%u", name,
                      static_cast<unsigned long>(GetCurrentProcessId()), n);
        file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (file == INVALID_HANDLE_VALUE)
        return {from_windows(GetLastError()), false};
    int error = write_text(file, text, len);
    if (error == 0 && !FlushFileBuffers(file))
        error = from_windows(GetLastError());
    if (!CloseHandle(file) && error == 0)
        error = from_windows(GetLastError());
    if (error == 0)
        error = move_over(temporary, name);
    if (error != 0) {
        DeleteFileA(temporary);
        return {error, true};
    }
    return {0, true};
}
