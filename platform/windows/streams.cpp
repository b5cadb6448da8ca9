// The standard streams on Windows: the standard handles through Win32's own
// calls, a console through its wide-character interface.
#include "platform/platform.h"

#include <cerrno>
#include <initializer_list>

#include <windows.h>

#include "platform/windows/console.h"
#include "platform/windows/errors.h"
#include "platform/windows/io.h"

struct Stream {
    DWORD which;  // STD_OUTPUT_HANDLE or STD_ERROR_HANDLE
    bool console = false;
    ConsoleWriter writer;  // the handle, and what a console has still to show
};

static Stream output{STD_OUTPUT_HANDLE, false, {}};
static Stream error_output{STD_ERROR_HANDLE, false, {}};

static HANDLE input = nullptr;
static bool input_console = false;

// A missing handle stays missing: files the program opens never become
// standard handles on Windows, so none needs a stand-in.
void start_system()
{
    input = GetStdHandle(STD_INPUT_HANDLE);
    input_console = is_console_input(input);
    for (Stream* s : {&output, &error_output}) {
        s->writer.handle = GetStdHandle(s->which);
        s->console = is_console_output(s->writer.handle);
    }
}

Stream* standard_output() { return &output; }
Stream* standard_error() { return &error_output; }

Failure write_stream(void* stream, const char* bytes, std::size_t len)
{
    auto& s = *static_cast<Stream*>(stream);
    return failure_of(s.console ? write_console(s.writer, bytes, len) : write_text(s.writer.handle, bytes, len));
}

// A console shows a lead byte it holds back as what it is, no character,
// rather than join it to the next text.
Failure finish_stream(void* stream)
{
    auto& s = *static_cast<Stream*>(stream);
    return s.console ? failure_of(finish_console(s.writer)) : Failure{};
}

// A file or a pipe: its bytes as they are, a 0x1A among them. The end of a
// pipe is the end of the input: its other end closed, not an empty message
// while the other end is still there.
static std::ptrdiff_t read_bytes(char* buf, std::size_t cap, ReadNote& note)
{
    if (!valid_handle(input))
        return -EBADF;
    DWORD type = GetFileType(input);
    DWORD got = 0;
    bool read = false;
    while ((read = ReadFile(input, buf, static_cast<DWORD>(cap), &got, nullptr)) && got == 0 &&
           type == FILE_TYPE_PIPE && PeekNamedPipe(input, nullptr, 0, nullptr, nullptr, nullptr)) {
    }
    if (read) {
        // What the next read takes without waiting: a file's rest, a pipe's bytes.
        DWORD waiting = 0;
        note.typed_ahead = got > 0 && (type == FILE_TYPE_DISK ||
                                       (type == FILE_TYPE_PIPE &&
                                        PeekNamedPipe(input, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0));
        return got;
    }
    DWORD error = GetLastError();
    // A message of a message-mode pipe longer than buf: buf holds its
    // start, and the next read takes on from there.
    if (error == ERROR_MORE_DATA) {
        note.typed_ahead = got > 0;
        return got;
    }
    return error == ERROR_BROKEN_PIPE ? 0 : -from_windows_read(error);
}

bool output_shown_with_errors()
{
    return output.console && error_output.console;
}

bool output_is_terminal()
{
    return output.console;
}

bool errors_are_terminal()
{
    return error_output.console;
}

bool input_is_terminal()
{
    return input_console;
}

bool input_shown_with_errors()
{
    return input_console && error_output.console;
}

std::size_t read_input(void*, char* buf, std::size_t cap, ReadNote& note)
{
    std::ptrdiff_t n = input_console ? read_console(input, buf, cap, note) : read_bytes(buf, cap, note);
    if (n >= 0)
        return static_cast<std::size_t>(n);
    note.failure = failure_of(static_cast<int>(-n));
    return 0;
}

Discarded drop_typed_ahead(void*)
{
    return input_console ? drop_console_input(input) : Discarded{};
}
