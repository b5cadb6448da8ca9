// Holds the file named on its command line open, shared with no one, until
// its standard input ends: another program that has date.txt in use. With
// "make" after the name, it first saves the file itself, as a program that
// has just written date.txt and keeps it open; with "share", it shares
// reading and writing but not deleting, as an editor may; with "lock", it
// shares everything but holds a read lock over the whole file, as a viewer
// that wants no one to write it meanwhile.
#include <cstdio>
#include <cstring>

#include <windows.h>

int main(int argc, char** argv)
{
    bool make = argc == 3 && std::strcmp(argv[2], "make") == 0;
    bool share = argc == 3 && std::strcmp(argv[2], "share") == 0;
    bool lock = argc == 3 && std::strcmp(argv[2], "lock") == 0;
    if (argc != 2 && !make && !share && !lock)
        return 2;
    DWORD sharing = share ? FILE_SHARE_READ | FILE_SHARE_WRITE
                    : lock ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                           : 0;
    HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, sharing, nullptr,
                              make ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("not held: %lu\n", GetLastError());
        return 1;
    }
    static const char saved[] = "held by another program\r\n";
    DWORD written = 0;
    if (make && !WriteFile(file, saved, sizeof saved - 1, &written, nullptr)) {
        std::printf("not saved: %lu\n", GetLastError());
        return 1;
    }
    OVERLAPPED whole{};
    if (lock && !LockFileEx(file, 0, 0, MAXDWORD, MAXDWORD, &whole)) {
        std::printf("not locked: %lu\n", GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    CloseHandle(file);
    return 0;
}
