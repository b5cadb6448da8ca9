// The Windows console's conversions, run under Wine (or on Windows): what
// is typed becomes GBK, what is shown becomes UTF-16, row by row.
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/windows/console.h"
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

int main()
{
    typed_rows();
    shown_rows();
    std::printf("console conversions: %d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
