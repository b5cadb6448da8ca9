// Reads the file named on its command line again and again, as a viewer
// that opens it the moment it changes, until its standard input ends; then
// prints how many looks it made and how many met the file locked (a
// sharing violation), missing, or empty. The second argument is how the
// reader shares the file: "all" (reading, writing and removal), "rw",
// "rd" (reading and removal) or "r". Its first line says whether the
// system renames with POSIX semantics (FileRenameInfoEx), tried on a file
// of its own in the folder of temporary files: "reading, posix rename" or
// "reading, no posix rename".
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <thread>

#include <windows.h>

// Whether a rename with FILE_RENAME_FLAG_POSIX_SEMANTICS works here: a
// file made in the temporary folder is renamed so over another.
static bool posix_rename()
{
    wchar_t folder[MAX_PATH], from[MAX_PATH], to[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, L"rl", 0, from) ||
        !GetTempFileNameW(folder, L"rl", 0, to))
        return false;
    HANDLE file = CreateFileW(from, DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    static union {
        FILE_RENAME_INFO info;
        char bytes[sizeof(FILE_RENAME_INFO) + MAX_PATH * sizeof(wchar_t)];
    } rename;
    rename.info.Flags = 0x1 | 0x2;  // FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS
    rename.info.FileNameLength = static_cast<DWORD>(std::wcslen(to) * sizeof(wchar_t));
    std::wcscpy(rename.info.FileName, to);
    bool ok = file != INVALID_HANDLE_VALUE &&
              SetFileInformationByHandle(file, static_cast<FILE_INFO_BY_HANDLE_CLASS>(22),  // FileRenameInfoEx
                                         &rename, sizeof rename);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    DeleteFileW(from);
    DeleteFileW(to);
    return ok;
}

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    DWORD sharing = FILE_SHARE_READ;
    if (std::strcmp(argv[2], "all") == 0)
        sharing |= FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    else if (std::strcmp(argv[2], "rw") == 0)
        sharing |= FILE_SHARE_WRITE;
    else if (std::strcmp(argv[2], "rd") == 0)
        sharing |= FILE_SHARE_DELETE;
    else if (std::strcmp(argv[2], "r") != 0)
        return 2;
    std::atomic<bool> done{false};
    std::thread until_input_ends([&] {
        while (std::getchar() != EOF) {
        }
        done = true;
    });
    std::printf("reading, %s\n", posix_rename() ? "posix rename" : "no posix rename");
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
