// Reads the file named on its command line again and again, as a viewer
// that opens it the moment it changes, until its standard input ends; then
// prints how many looks it made and how many met the file locked (a
// sharing violation), missing, or empty. The second argument is how the
// reader shares the file: "all" (reading, writing and removal), "rw" or
// "r".
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include <windows.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    DWORD sharing = FILE_SHARE_READ;
    if (std::strcmp(argv[2], "all") == 0)
        sharing |= FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    else if (std::strcmp(argv[2], "rw") == 0)
        sharing |= FILE_SHARE_WRITE;
    else if (std::strcmp(argv[2], "r") != 0)
        return 2;
    std::atomic<bool> done{false};
    std::thread until_input_ends([&] {
        while (std::getchar() != EOF) {
        }
        done = true;
    });
    std::printf("reading\n");
    std::fflush(stdout);
    unsigned long looks = 0, locked = 0, missing = 0, empty = 0, other = 0;
    while (!done) {
        ++looks;
        HANDLE file = CreateFileA(argv[1], GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            ++(error == ERROR_SHARING_VIOLATION ? locked : error == ERROR_FILE_NOT_FOUND ? missing : other);
            continue;
        }
        char bytes[4096];
        DWORD got = 0;
        if (ReadFile(file, bytes, sizeof bytes, &got, nullptr) && got == 0)
            ++empty;
        CloseHandle(file);
    }
    until_input_ends.join();
    std::printf("looks %lu locked %lu missing %lu empty %lu other %lu\n", looks, locked, missing, empty, other);
    return 0;
}
