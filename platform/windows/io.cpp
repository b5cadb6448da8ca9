#include "platform/windows/io.h"

#include <cerrno>

#include "platform/windows/errors.h"

bool valid_handle(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

std::size_t crlf_piece(const char*& text, std::size_t& len, char* piece, std::size_t cap)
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

int write_text(HANDLE handle, const char* text, std::size_t len)
{
    if (!valid_handle(handle))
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
