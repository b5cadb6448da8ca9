// The Windows console's conversions, run under Wine (or on Windows): what
// is typed becomes GBK, what is shown becomes UTF-16, row by row; and
// Windows' errors, each by its own reason, with the system's words for
// those the program has none for, and the folder's flush.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "console/output.h"
#include "console/reasons.h"
#include "platform/platform.h"
#include "platform/windows/console.h"
#include "platform/windows/errors.h"
#include "platform/windows/links.h"
#include "system/system.h"
#include "tests/support/spelled.h"

static int failures = 0;

static void check(const char* row, bool ok, const char* detail)
{
    std::printf("%s %s%s%s\n", ok ? "ok  " : "FAIL", row, ok ? "" : ": ", ok ? "" : detail);
    failures += !ok;
}

static void typed_rows()
{
    static const struct {
        const char* row;
        const wchar_t* units;
        const char* gbk;
        bool lost;
    } rows[] = {
        {"ASCII stays", L"7 Tom\r\n", "7 Tom\r\n", false},
        {"Chinese becomes GBK", L"\u5f20\u4e09", "\xd5\xc5\xc8\xfd", false},
        {"the euro sign is code page 936's 0x80", L"\u20ac", "\x80", false},
        {"a pair of halves is one ?", L"a\U0001F600b", "a?b", true},
        {"a second half alone is ?", L"a\xdc00", "a?", true},
        {"a character GBK has not is ?", L"\u0e01", "?", true},
    };
    for (const auto& r : rows) {
        wchar_t units[64];
        std::size_t n = std::wcslen(r.units);
        std::wmemcpy(units, r.units, n);
        char out[128];
        bool lost = false;
        std::ptrdiff_t len = typed_to_gbk(units, n, out, sizeof out, lost);
        bool same = len == static_cast<std::ptrdiff_t>(std::strlen(r.gbk)) &&
                    std::memcmp(out, r.gbk, static_cast<std::size_t>(len)) == 0;
        std::string got = len > 0 ? std::string(out, static_cast<std::size_t>(len)) : std::string();
        std::string detail = "got " + spelled(got) + (lost ? ", lost" : "") + "; want " + spelled(r.gbk) +
                             (r.lost ? ", lost" : "");
        check(r.row, same && lost == r.lost, detail.c_str());
    }
}

// UTF-16 units as a failing row shows them: U+XXXX each.
static std::string units_of(const wchar_t* units, std::ptrdiff_t n)
{
    std::string text;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        char unit[12];
        std::snprintf(unit, sizeof unit, "%sU+%04X", i ? " " : "", unsigned(units[i]));
        text += unit;
    }
    return n < 0 ? "an error" : text;
}

static void shown_rows()
{
    static const struct {
        const char* row;
        const char* gbk;
        const wchar_t* units;
    } rows[] = {
        {"GBK becomes UTF-16", "\xd5\xc5\xc8\xfd", L"\u5f20\u4e09"},
        {"0x80 is shown as the euro sign", "\x80", L"\u20ac"},
        {"0x7F is ASCII and shown as it is", "a\x7f", L"a\x7f"},
        {"0xFF is shown as ?", "a\xff", L"a?"},
        {"a lead before a tab is ? and the tab stays", "\x81\tb", L"?\tb"},
    };
    for (const auto& r : rows) {
        char bytes[64];
        std::size_t len = std::strlen(r.gbk);
        std::memcpy(bytes, r.gbk, len);
        wchar_t out[64];
        std::ptrdiff_t n = shown_as_wide(bytes, len, out, 64);
        std::size_t want = std::wcslen(r.units);
        bool same = n == static_cast<std::ptrdiff_t>(want) &&
                    std::wmemcmp(out, r.units, want) == 0;
        check(r.row, same, ("got " + units_of(out, n) + "; want " + units_of(r.units, want)).c_str());
    }
}

static std::string number(int error)
{
    if (is_system_error(error))
        return "system error " + std::to_string(system_code(error));
    return std::to_string(error);
}

static void error_rows()
{
    static const struct {
        const char* row;
        DWORD windows;
        int error;       // as a step's failure
        int read_error;  // as a failed read's
    } rows[] = {
        {"access denied is EACCES", ERROR_ACCESS_DENIED, EACCES, EACCES},
        {"a full disk is ENOSPC", ERROR_DISK_FULL, ENOSPC, ENOSPC},
        {"a broken pipe is EPIPE", ERROR_BROKEN_PIPE, EPIPE, EPIPE},
        {"a sharing violation is in use; a read's, its code", ERROR_SHARING_VIOLATION, error_in_use,
         system_error(ERROR_SHARING_VIOLATION)},
        {"a lock violation is in use; a read's, its code", ERROR_LOCK_VIOLATION, error_in_use,
         system_error(ERROR_LOCK_VIOLATION)},
        {"an invalid name is its code", ERROR_INVALID_NAME, system_error(123), system_error(123)},
        {"network access denied is its code", ERROR_NETWORK_ACCESS_DENIED, system_error(65), system_error(65)},
        {"a quota exceeded is its code", 1295 /* ERROR_DISK_QUOTA_EXCEEDED */, system_error(1295), system_error(1295)},
        {"a virus found is its code", 225 /* ERROR_VIRUS_INFECTED */, system_error(225), system_error(225)},
        {"a file that cannot be accessed is its code", ERROR_CANT_ACCESS_FILE, system_error(1920),
         system_error(1920)},
        {"a drive not ready is its code", ERROR_NOT_READY, system_error(21), system_error(21)},
        {"an I/O error of the device is its code", ERROR_IO_DEVICE, system_error(1117), system_error(1117)},
    };
    for (const auto& r : rows) {
        int error = from_windows(r.windows), read_error = from_windows_read(r.windows);
        std::string detail = "got " + number(error) + ", as a read's " + number(read_error) + "; want " +
                             number(r.error) + ", " + number(r.read_error);
        check(r.row, error == r.error && read_error == r.read_error, detail.c_str());
    }
}

// The system's words for an invalid name: some, whole, with no line end
// or full stop after them; and as the operator reads them, by number.
static void words_rows()
{
    char words[1024];
    std::size_t len = system_words(ERROR_INVALID_NAME, words, sizeof words);
    std::string said(words, len);
    char last = len ? said.back() : '\0';
    check("the system has words for error 123, with nothing after them",
          len > 0 && last != '.' && last != '\n' && last != '\r' && last != ' ' && said.find("\r\n") == std::string::npos,
          ("got " + spelled(said)).c_str());

    struct Kept {
        std::string text;
        static Failure write(void* sink, const char* bytes, std::size_t n)
        {
            static_cast<Kept*>(sink)->text.append(bytes, n);
            return {};
        }
    } kept;
    Output out{Kept::write, &kept};
    bind_system_words(system_words);
    put_reason(out, failure_of(from_windows(ERROR_INVALID_NAME)));
    flush(out);
    std::string want = "系统错误（错误码 123：" + said + "）";
    check("error 123 is told by its number and the system's words", kept.text == want,
          ("got " + spelled(kept.text) + "; want " + spelled(want)).c_str());
}

// A folder's flush fails a save only where it ran and the disk failed.
static void flush_rows()
{
    static const struct {
        const char* row;
        bool opened;
        DWORD windows;
        int error;
    } rows[] = {
        {"a folder that cannot be opened for writing fails nothing", false, ERROR_ACCESS_DENIED, 0},
        {"a folder the redirector will not open fails nothing", false, ERROR_INVALID_FUNCTION, 0},
        {"a flush the file system does not do fails nothing", true, ERROR_INVALID_FUNCTION, 0},
        {"a flush the file system does not support fails nothing", true, ERROR_NOT_SUPPORTED, 0},
        {"a flush refused its right fails nothing", true, ERROR_ACCESS_DENIED, 0},
        {"a device's I/O error is not confirmed", true, ERROR_IO_DEVICE, system_error(ERROR_IO_DEVICE)},
        {"a full disk is not confirmed", true, ERROR_DISK_FULL, ENOSPC},
    };
    for (const auto& r : rows) {
        int error = folder_flush_failure(r.opened, r.windows);
        check(r.row, error == r.error, ("got " + number(error) + "; want " + number(r.error)).c_str());
    }
}

int main()
{
    typed_rows();
    shown_rows();
    error_rows();
    words_rows();
    flush_rows();
    std::printf("console conversions, errors and flushes: %d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
