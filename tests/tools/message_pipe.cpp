// Runs the program named on its command line with its standard input the
// reading end of a message-mode pipe, as some launchers give one, and
// writes to it what its own standard input holds in three messages: 32 KiB
// of spaces and the first half, a message longer than any one read of the
// program's takes; an empty message; and the rest. Its standard output and
// error are the program's. Returns the program's status, or 2 where it
// could not run it.
#include <cstdio>
#include <cstring>

#include <windows.h>

static char message[32768 + 65536];

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::size_t len = 32768;
    std::memset(message, ' ', len);
    for (std::size_t n; (n = std::fread(message + len, 1, sizeof message - len, stdin)) > 0;)
        len += n;
    const char* name = "\\\\.\\pipe\\contest-message-pipe";
    char unique[64];
    std::snprintf(unique, sizeof unique, "%s-%lu", name, GetCurrentProcessId());
    HANDLE server = CreateNamedPipeA(unique, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                     1, sizeof message, sizeof message, 0, nullptr);
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE client = CreateFileA(unique, GENERIC_READ | FILE_WRITE_ATTRIBUTES, 0, &inherited, OPEN_EXISTING, 0, nullptr);
    DWORD mode = PIPE_READMODE_MESSAGE;
    if (server == INVALID_HANDLE_VALUE || client == INVALID_HANDLE_VALUE ||
        !SetNamedPipeHandleState(client, &mode, nullptr, nullptr)) {
        std::fprintf(stderr, "message_pipe: no pipe: %lu\n", GetLastError());
        return 2;
    }
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = client;
    start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(argv[1], nullptr, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process)) {
        std::fprintf(stderr, "message_pipe: not started: %lu\n", GetLastError());
        return 2;
    }
    CloseHandle(client);
    std::size_t half = 32768 + (len - 32768) / 2;
    const std::size_t parts[][2] = {{0, half}, {half, half}, {half, len}};
    for (const auto& part : parts) {
        DWORD n = static_cast<DWORD>(part[1] - part[0]), written = 0;
        if (!WriteFile(server, message + part[0], n, &written, nullptr) || written != n)
            std::fprintf(stderr, "message_pipe: not written: %lu\n", GetLastError());
    }
    FlushFileBuffers(server);  // until the program has read it all, or has gone
    CloseHandle(server);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 2;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
