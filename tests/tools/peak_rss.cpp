// peak_rss [--own] REPORT PROGRAM [ARG...]: runs PROGRAM with this process's
// standard streams and writes its peak resident memory, in KiB, to the file
// REPORT. Exits with PROGRAM's status. Linked statically and kept small, since
// the child starts as a copy of this process and its peak counts from there.
//
// --own: the peak of PROGRAM's own pages, its peak resident set less the
// pages of the files it maps (its code and the C library's). How many of
// those shared pages the system maps in varies from run to run, and with
// what else runs beside it; the program's own pages do not. They are read
// as PROGRAM ends, traced only to stop it there.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The value in KiB of the line "name: N kB" of a /proc status text, or -1.
static long status_field(const char* status, const char* name)
{
    const char* line = std::strstr(status, name);
    return line ? std::strtol(line + std::strlen(name), nullptr, 10) : -1;
}

// The process's own peak, from its /proc status while it still has its memory.
static long own_peak(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
    std::FILE* f = std::fopen(path, "r");
    if (!f)
        return -1;
    char status[8192];
    std::size_t n = std::fread(status, 1, sizeof status - 1, f);
    std::fclose(f);
    status[n] = '\0';
    long peak = status_field(status, "VmHWM:");
    long file = status_field(status, "RssFile:");
    long shared = status_field(status, "RssShmem:");
    return peak < 0 || file < 0 || shared < 0 ? -1 : peak - file - shared;
}

// Waits for the traced child to end, passing on the signals it gets, and
// reads its own peak at its exit stop. Returns the peak or -1.
static long traced_peak(pid_t pid, int& status)
{
    if (waitpid(pid, &status, 0) < 0 || WIFEXITED(status))  // stopped at its exec, or the exec failed
        return -1;
    long options = PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
    if (ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(options)) < 0)
        return -1;
    long peak = -1;
    int deliver = 0;
    for (;;) {
        if (ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver))) < 0 ||
            waitpid(pid, &status, 0) < 0)
            return -1;
        if (WIFEXITED(status) || WIFSIGNALED(status))
            return peak;
        int event = status >> 16;
        if (event == PTRACE_EVENT_EXIT)
            peak = own_peak(pid);
        // A stop for an exec or the exit passes nothing on; one for a signal delivers it.
        deliver = event != 0 ? 0 : WSTOPSIG(status);
    }
}

int main(int argc, char** argv)
{
    bool own = argc > 1 && std::strcmp(argv[1], "--own") == 0;
    if (own) {
        argv++;
        argc--;
    }
    if (argc < 3) {
        std::fputs("usage: peak_rss [--own] REPORT PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (own)
            ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    long peak = -1;
    if (pid < 0)
        return 2;
    if (own)
        peak = traced_peak(pid, status);
    else if (wait4(pid, &status, 0, &usage) >= 0)
        peak = usage.ru_maxrss;
    std::FILE* report = std::fopen(argv[1], "w");
    if (peak < 0 || !report || std::fprintf(report, "%ld\n", peak) < 0 || std::fclose(report) != 0)
        return 2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
