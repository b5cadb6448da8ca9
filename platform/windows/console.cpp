// The Windows console read: what is typed, as GBK, and what was typed
// ahead discarded. What is shown on it is written in console_output.cpp.
#include "platform/windows/console.h"

#include "platform/windows/errors.h"
#include "platform/windows/io.h"

// The halves of a UTF-16 surrogate pair, which stands for one character
// beyond the 16-bit plane.
static bool is_first_half(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
static bool is_second_half(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

std::ptrdiff_t typed_to_gbk(wchar_t* units, std::size_t n, char* out, std::size_t cap, bool& lost)
{
    // No character beyond the 16-bit plane is in GBK: each, a pair of
    // halves, becomes one "?", as does a half on its own.
    lost = false;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        wchar_t c = units[i];
        if (is_first_half(c) || is_second_half(c)) {
            if (is_first_half(c) && i + 1 < n && is_second_half(units[i + 1]))
                ++i;
            c = L'?';
            lost = true;
        }
        units[kept++] = c;
    }
    if (kept == 0)
        return 0;
    BOOL defaulted = FALSE;
    int len = WideCharToMultiByte(gbk, WC_NO_BEST_FIT_CHARS, units, static_cast<int>(kept), out,
                                  static_cast<int>(cap), "?", &defaulted);
    if (len <= 0)
        return -from_windows_read(GetLastError());
    lost = lost || defaulted;
    return len;
}

// What reading the console has come to between one read and the next.
static struct {
    bool line_start = true;  // the next character typed begins a line
    wchar_t high = 0;        // the first half of a surrogate pair, waiting for its second
    bool noticed = false;    // the line being typed has had its notice
    bool ended = false;      // the input has ended, or failed
    std::ptrdiff_t end = 0;  // what every read gives once it has: 0 or minus an errno
} typed;

// Tells once a line that something typed is not in GBK.
static void notice_lost(ReadNote& note)
{
    if (!typed.noticed)
        note.replaced = true;
    typed.noticed = true;
}

// The end of the console's input, or its failure: a first half still
// waiting for its second is a character GBK cannot hold, and comes first.
static std::ptrdiff_t end_input(char* buf, std::ptrdiff_t end, ReadNote& note)
{
    typed.ended = true;
    typed.end = end;
    if (typed.high == 0)
        return end;
    typed.high = 0;
    notice_lost(note);
    buf[0] = '?';
    return 1;
}

// Whether keys are typed already, pasted lines among them, that the next
// read takes without waiting.
static bool keys_waiting(HANDLE handle)
{
    INPUT_RECORD records[64];
    DWORD n = 0;
    if (!PeekConsoleInputW(handle, records, 64, &n))
        return false;
    for (DWORD i = 0; i < n; ++i) {
        const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
        if (records[i].EventType == KEY_EVENT && key.bKeyDown && key.uChar.UnicodeChar != 0)
            return true;
    }
    return false;
}

// What the characters typed and waiting are, as they are discarded. Ctrl+Z
// at a line's start ends the input, as a read takes it.
static void note_waiting(HANDLE handle, Discarded& dropped, bool& line_start)
{
    INPUT_RECORD records[256];
    DWORD n = 0;
    if (!PeekConsoleInputW(handle, records, 256, &n))
        return;
    for (DWORD i = 0; i < n; ++i) {
        const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
        if (records[i].EventType != KEY_EVENT || !key.bKeyDown || key.uChar.UnicodeChar == 0)
            continue;
        wchar_t c = key.uChar.UnicodeChar;
        if (c == 0x1A && line_start) {
            dropped.ended = true;
            return;
        }
        dropped.some = true;
        if (dropped.line_end)
            dropped.past_line_end = true;
        line_start = c == L'\r' || c == L'\n';
        dropped.line_end = dropped.line_end || line_start;
    }
}

// How long the console must stay quiet for a paste to be over, and the
// longest a discard goes on, in milliseconds.
constexpr DWORD quiet_ms = 150;
constexpr ULONGLONG longest_ms = 2000;

// A line longer than one read is handed over in pieces: what the console
// holds of it, up to its Enter, is read and let go, as the rest of the
// line a refusal drops. In line-input mode the console hands over nothing
// before its Enter, so none of it is waited for.
static void drop_rest_of_line(HANDLE handle)
{
    wchar_t rest[4096];
    while (!typed.line_start && !typed.ended) {
        DWORD got = 0;
        if (!ReadConsoleW(handle, rest, 4096, &got, nullptr) || got == 0)
            break;
        typed.line_start = rest[got - 1] == L'\n';
    }
    typed.high = 0;
    if (typed.line_start)
        typed.noticed = false;
}

Discarded drop_console_input(HANDLE handle)
{
    Discarded dropped;
    DWORD mode = 0;
    dropped.keys = GetConsoleMode(handle, &mode) && (mode & ENABLE_LINE_INPUT) == 0;
    if (!dropped.keys)
        drop_rest_of_line(handle);
    ULONGLONG until = GetTickCount64() + longest_ms;
    bool line_start = typed.line_start;
    for (;;) {
        note_waiting(handle, dropped, line_start);
        if (dropped.ended) {
            // What is typed after the end is never read: the input ends here.
            FlushConsoleInputBuffer(handle);
            typed.ended = true;
            typed.end = 0;
            break;
        }
        if (!FlushConsoleInputBuffer(handle))
            break;
        ULONGLONG now = GetTickCount64();
        if (now >= until)
            break;
        DWORD wait = until - now < quiet_ms ? static_cast<DWORD>(until - now) : quiet_ms;
        if (WaitForSingleObject(handle, wait) != WAIT_OBJECT_0)
            break;
    }
    return dropped;
}

// Waits for at least one unit typed, after any half held back. Ctrl+C cuts
// a read short; Windows then ends the program as it ends any console
// program, so that is no end of the input. Returns the units, or minus an
// errno.
static std::ptrdiff_t read_units(HANDLE handle, wchar_t* wide, DWORD room)
{
    for (;;) {
        DWORD got = 0;
        if (!ReadConsoleW(handle, wide, room, &got, nullptr)) {
            DWORD error = GetLastError();
            if (error != ERROR_OPERATION_ABORTED)
                return -from_windows_read(error);
            got = 0;
        }
        if (got != 0)
            return got;
        Sleep(1);
    }
}

std::ptrdiff_t read_console(HANDLE handle, char* buf, std::size_t cap, ReadNote& note)
{
    if (typed.ended)
        return typed.end;
    wchar_t wide[4096];
    DWORD room = static_cast<DWORD>((cap / 2 < 4096 ? cap / 2 : 4096) - 1);
    for (;;) {
        DWORD n = 0;
        if (typed.high != 0)
            wide[n++] = typed.high;
        std::ptrdiff_t got = read_units(handle, wide + n, room);
        if (got < 0)
            return end_input(buf, got, note);
        if (typed.line_start && wide[n] == 0x1A) {
            note.line_shown = true;  // the console showed ^Z, and Enter's line end
            return end_input(buf, 0, note);
        }
        typed.high = 0;
        n += static_cast<DWORD>(got);
        bool line_ends = wide[n - 1] == L'\n';
        typed.line_start = line_ends;
        // A pair's first half waits for its second, so that the character
        // is converted whole.
        if (is_first_half(wide[n - 1]))
            typed.high = wide[--n];
        if (n == 0)
            continue;
        bool lost = false;
        std::ptrdiff_t len = typed_to_gbk(wide, n, buf, cap, lost);
        if (len < 0)
            return end_input(buf, len, note);
        if (lost)
            notice_lost(note);
        note.typed_ahead = line_ends && keys_waiting(handle);
        if (line_ends)
            typed.noticed = false;
        return len;
    }
}
