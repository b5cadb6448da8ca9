// The program on Windows: the standard handles through Win32's own calls, a
// console through its wide-character interface whatever its code page, and
// the data file replaced through a new file beside it, in the same steps as
// on POSIX: resolve, create beside, write, flush, move over.
#define _CRT_RAND_S
#include "app/system.h"

#include <cerrno>
#include <cstdlib>
#include <cwchar>

#include <windows.h>

#include "console/gbk.h"
#include "console/report.h"

// The dialogue's text is GBK, whatever the console's code pages are.
static const UINT gbk = 936;

struct Stream {
    DWORD which;  // STD_OUTPUT_HANDLE or STD_ERROR_HANDLE
    HANDLE handle = nullptr;
    bool console = false;
    GbkPieces pieces;  // what is written to a console, cut between characters
};

static Stream output{STD_OUTPUT_HANDLE, nullptr, false, {}};
static Stream error_output{STD_ERROR_HANDLE, nullptr, false, {}};

static struct {
    HANDLE handle = nullptr;
    bool console = false;
    bool line_start = true;  // the next character typed begins a line
    wchar_t high = 0;        // the first half of a surrogate pair
    std::ptrdiff_t end = 1;  // what the read at the end gave, once it came (0 or -errno)
} input;

static bool usable(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// A console handle: one whose mode can be read, or, for a handle that may
// only be written (> CON), one the console's own write takes.
static bool is_console(HANDLE handle)
{
    DWORD mode;
    DWORD written;
    return usable(handle) && (GetConsoleMode(handle, &mode) ||
                              (GetFileType(handle) == FILE_TYPE_CHAR &&
                               WriteConsoleW(handle, L"", 0, &written, nullptr)));
}

void start_system()
{
    input.handle = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    input.console = usable(input.handle) && GetConsoleMode(input.handle, &mode);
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
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT: return error_in_use;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED: return EPIPE;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED: return ENOTSUP;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    default: return EIO;
    }
}

// Copies text into piece, of cap bytes (at least 2), with each "\n" as
// "\r\n", advancing text and len past what it took. Returns the bytes in
// piece. The one place where line ends become Windows' own.
static std::size_t crlf_piece(const char*& text, std::size_t& len, char* piece, std::size_t cap)
{
    std::size_t n = 0;
    while (n + 2 <= cap && len != 0) {
        if (*text == '\n')
            piece[n++] = '\r';
        piece[n++] = *text++;
        --len;
    }
    return n;
}

// Writes all len bytes to a file, a pipe or a device, line ends as CR LF.
static int write_text(HANDLE handle, const char* text, std::size_t len)
{
    if (!usable(handle))
        return EBADF;
    char piece[4096];
    while (len != 0) {
        std::size_t n = crlf_piece(text, len, piece, sizeof piece);
        for (const char* p = piece; n != 0;) {
            DWORD written = 0;
            if (!WriteFile(handle, p, static_cast<DWORD>(n), &written, nullptr))
                return from_windows(GetLastError());
            p += written;
            n -= written;
        }
    }
    return 0;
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

// Whole GBK characters to the console as UTF-16, line ends as CR LF. A byte
// that begins no whole character is shown as "?", so that no conversion can
// take the character after it along.
static int write_gbk(HANDLE handle, char* piece, std::size_t len)
{
    gbk_mark_broken(piece, len);
    const char* text = piece;
    while (len != 0) {
        char lines[2048];
        wchar_t wide[2048];
        std::size_t n = crlf_piece(text, len, lines, sizeof lines);
        int count = MultiByteToWideChar(gbk, 0, lines, static_cast<int>(n), wide, 2048);
        if (count <= 0)
            return from_windows(GetLastError());
        if (int error = write_wide(handle, wide, static_cast<DWORD>(count)))
            return error;
    }
    return 0;
}

// GBK text to the console, so that it reads right on a console of any code
// page; a double-byte character is never parted between two writes.
static int write_console(Stream& s, const char* bytes, std::size_t len)
{
    char piece[1024];
    while (len != 0) {
        std::size_t whole = gbk_piece(s.pieces, bytes, len, piece, sizeof piece);
        if (int error = write_gbk(s.handle, piece, whole))
            return error;
    }
    return 0;
}

int write_stream(void* stream, const char* bytes, std::size_t len)
{
    auto& s = *static_cast<Stream*>(stream);
    return s.console ? write_console(s, bytes, len) : write_text(s.handle, bytes, len);
}

int finish_stream(Stream* s)
{
    char rest[1];
    return s->console ? write_gbk(s->handle, rest, gbk_rest(s->pieces, rest)) : 0;
}

// The halves of a UTF-16 surrogate pair, which stands for one character
// beyond the 16-bit plane.
static bool is_first_half(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
static bool is_second_half(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

static const char not_in_gbk[] = "提示：输入中有 GBK 不能表示的字符，已代之以“?”。";

// The end of the console's input, or its failure: a first half still
// waiting for its second is a character GBK cannot hold, and comes first.
static std::ptrdiff_t console_end(char* buf, std::ptrdiff_t end)
{
    input.end = end;
    if (input.high == 0)
        return end;
    input.high = 0;
    report(not_in_gbk);
    buf[0] = '?';
    return 1;
}

// What was typed on the console, as GBK; the console's line editing is
// its own. Ctrl+Z at the start of a line ends the input; Ctrl+C cuts a read
// short, and Windows then ends the program as it ends any console program.
static std::ptrdiff_t read_console(char* buf, std::size_t cap)
{
    if (input.end <= 0)
        return input.end;
    wchar_t wide[4096];
    DWORD room = static_cast<DWORD>((cap / 2 < 4096 ? cap / 2 : 4096) - 1);
    for (;;) {
        DWORD n = 0;
        if (input.high != 0)
            wide[n++] = input.high;
        DWORD got = 0;
        if (!ReadConsoleW(input.handle, wide + n, room, &got, nullptr)) {
            DWORD error = GetLastError();
            if (error != ERROR_OPERATION_ABORTED)
                return console_end(buf, -from_windows(error));
            got = 0;
        }
        if (got == 0) {  // cut short: no input, and no end of it either
            Sleep(1);
            continue;
        }
        if (input.line_start && wide[n] == 0x1A)
            return console_end(buf, 0);
        input.high = 0;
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
        if (len <= 0)
            return console_end(buf, -from_windows(GetLastError()));
        if (replaced || defaulted)
            report(not_in_gbk);
        return len;
    }
}

// A file or a pipe: its bytes as they are, a 0x1A among them. The end of a
// pipe is the end of the input.
static std::ptrdiff_t read_bytes(char* buf, std::size_t cap)
{
    if (!usable(input.handle))
        return -EBADF;
    DWORD got = 0;
    if (ReadFile(input.handle, buf, static_cast<DWORD>(cap), &got, nullptr))
        return got;
    DWORD error = GetLastError();
    return error == ERROR_BROKEN_PIPE ? 0 : -from_windows(error);
}

std::ptrdiff_t read_input(void*, char* buf, std::size_t cap)
{
    return input.console ? read_console(buf, cap) : read_bytes(buf, cap);
}

// A failure of the replacement that may pass: another program (a second run
// replacing it too, a virus scanner, an editor) has the file open a moment.
static bool in_use(DWORD error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_LOCK_VIOLATION || error == ERROR_UNABLE_TO_REMOVE_REPLACED ||
           error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 ||
           error == ERROR_USER_MAPPED_FILE;
}

// Waits a little longer after each failed try; false once the time is up.
static bool wait_again(DWORD& wait)
{
    if (wait > 512)
        return false;
    Sleep(wait);
    wait *= 2;
    return true;
}

// A file that stayed in use through every try is said to be in use, not
// refused: the operator may write it.
static int after_tries(DWORD error)
{
    return in_use(error) && error != ERROR_ACCESS_DENIED ? error_in_use : from_windows(error);
}

// The file that takes the content, opened as any program writing it opens
// it, and where its name stands once every link is followed.
struct Target {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool created = false;   // this run's open made it
    bool in_place = false;  // no file on a disk: a device, a pipe
    DWORD attributes = 0;
    wchar_t path[32768];    // the final path, "\\?\" and all
    std::size_t base = 0;   // where its name begins in path
};

static int resolve(const char* name, Target& target)
{
    wchar_t wide_name[MAX_PATH];
    if (MultiByteToWideChar(gbk, 0, name, -1, wide_name, MAX_PATH) <= 0)
        return ENAMETOOLONG;
    DWORD attributes = GetFileAttributesW(wide_name);
    // What the operator may not write (a read-only file) is refused, as
    // writing it in place would have refused it; a missing file is created.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return EISDIR;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return EACCES;
    for (DWORD wait = 1;;) {
        target.handle = CreateFileW(wide_name, GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (target.handle != INVALID_HANDLE_VALUE)
            break;
        DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED || !in_use(error) || !wait_again(wait))
            return after_tries(error);
    }
    target.created = GetLastError() != ERROR_ALREADY_EXISTS;
    if (GetFileType(target.handle) != FILE_TYPE_DISK) {
        target.in_place = true;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(target.handle, &info))
        return from_windows(GetLastError());
    target.attributes = info.dwFileAttributes;
    if (info.nNumberOfLinks > 1)
        report_split_links(name);
    // A link is followed to the file it ends at, which is replaced beside itself.
    DWORD len = GetFinalPathNameByHandleW(target.handle, target.path, 32768,
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (len == 0 || len >= 32768)
        return len == 0 ? from_windows(GetLastError()) : ENAMETOOLONG;
    const wchar_t* slash = std::wcsrchr(target.path, L'\\');
    target.base = slash ? static_cast<std::size_t>(slash - target.path + 1) : 0;
    return 0;
}

// Creates the new file beside the target: exclusively, under a random name
// that no one can take first, shared with no one until it is whole, with
// the earlier file's attributes (hidden, system, archive) from the start.
static HANDLE create_beside(const Target& target, wchar_t* temporary, int& error)
{
    static const wchar_t letters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static const wchar_t tag[] = L".tmp-";
    const std::size_t random_len = 8;
    const std::size_t limit = 255;  // UTF-16 units in a name
    std::size_t keep = std::wcslen(target.path + target.base);
    if (keep > limit - (sizeof tag / sizeof *tag - 1) - random_len)
        keep = limit - (sizeof tag / sizeof *tag - 1) - random_len;
    std::size_t at = target.base + keep;
    std::wmemcpy(temporary, target.path, at);
    std::wmemcpy(temporary + at, tag, sizeof tag / sizeof *tag - 1);
    wchar_t* random = temporary + at + sizeof tag / sizeof *tag - 1;
    random[random_len] = L'\0';
    DWORD kept = target.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = 0; i < random_len; ++i) {
            unsigned value = 0;
            if (rand_s(&value) != 0) {
                error = EIO;
                return INVALID_HANDLE_VALUE;
            }
            random[i] = letters[value % (sizeof letters / sizeof *letters - 1)];
        }
        HANDLE file = CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  kept ? kept : FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    error = from_windows(GetLastError());
    return INVALID_HANDLE_VALUE;
}

// The name of a copy of the earlier file, beside the new one: its name with
// ".old-" in place of ".tmp-". The system may need one while it replaces
// the file; with a name of our own it never leaves one of its own behind.
static void backup_name(const wchar_t* temporary, wchar_t* backup)
{
    std::wcscpy(backup, temporary);
    wchar_t* tag = std::wcsrchr(backup, L'.');
    std::wmemcpy(tag, L".old-", 5);
}

static wchar_t backup_path[32768];

// Puts the new file in the target's place. An earlier file is replaced so
// that it keeps its access rights and creation time; a new one is moved
// there, write-through. Tried again for a while where the file is in use.
static int move_over(const Target& target, const wchar_t* temporary)
{
    wchar_t* backup = backup_path;
    backup_name(temporary, backup);
    bool replace = !target.created;
    for (DWORD wait = 1;;) {
        if (replace && ReplaceFileW(target.path, temporary, backup, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                    nullptr, nullptr)) {
            DeleteFileW(backup);
            return 0;
        }
        DWORD error = replace ? GetLastError() : 0;
        // The earlier file went to the backup, and the new one did not take
        // its place: it goes back.
        if (replace && error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
            MoveFileExW(backup, target.path, MOVEFILE_WRITE_THROUGH);
        // Where the file system cannot replace a file, or another run has
        // just moved its own over it, the new file is moved there.
        if (replace && (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
                        error == ERROR_INVALID_PARAMETER || error == ERROR_FILE_NOT_FOUND))
            replace = false;
        if (!replace) {
            if (MoveFileExW(temporary, target.path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                return 0;
            error = GetLastError();
        }
        if (!in_use(error) || !wait_again(wait))
            return after_tries(error);
    }
}

// Too large for the stack: the paths of one replacement.
static Target current;
static wchar_t current_temporary[32768];

SaveResult replace_file(const char* name, const char* text, std::size_t len)
{
    current = Target{};
    SaveResult result{resolve(name, current), SaveStep::open};
    if (result.error == 0 && current.in_place) {
        result.step = SaveStep::write;
        result.error = write_text(current.handle, text, len);
    } else if (result.error == 0) {
        // Our own handle would stand in the way of the replacement.
        CloseHandle(current.handle);
        current.handle = INVALID_HANDLE_VALUE;
        HANDLE file = create_beside(current, current_temporary, result.error);
        if (file != INVALID_HANDLE_VALUE) {
            result.step = SaveStep::write;
            result.error = write_text(file, text, len);
            if (result.error == 0 && !FlushFileBuffers(file))
                result.error = from_windows(GetLastError());
            if (!CloseHandle(file) && result.error == 0)
                result.error = from_windows(GetLastError());
            if (result.error == 0)
                result.error = move_over(current, current_temporary);
            if (result.error != 0)
                DeleteFileW(current_temporary);
        }
        if (result.error != 0 && current.created)
            DeleteFileW(current.path);
    }
    if (current.handle != INVALID_HANDLE_VALUE && !CloseHandle(current.handle) && result.error == 0)
        result.error = from_windows(GetLastError());
    return result;
}
