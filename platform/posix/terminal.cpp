// The terminal standard input is typed on, on POSIX: what it cut, what
// it holds, and the discard of what was typed ahead. Asked through ioctl,
// as the streams ask whether a descriptor is a terminal.
#include "platform/posix/terminal.h"

#include <cerrno>
#include <csignal>

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/io.h"
#include "platform/posix/syscalls.h"

// The most a canonical terminal keeps of a line before its line end: Linux
// keeps 4095 bytes and the line end, the rest of a longer line lost.
#ifdef __linux__
constexpr std::size_t line_limit = 4095;
#else
constexpr std::size_t line_limit = MAX_CANON;
#endif

static bool get_settings(termios& settings)
{
#ifdef TCGETS
    return sys::ioctl(0, TCGETS, &settings) == 0;
#else
    return tcgetattr(0, &settings) == 0;
#endif
}

static bool set_settings(const termios& settings)
{
#ifdef TCSETS
    return sys::ioctl(0, TCSETS, &settings) == 0;
#else
    return tcsetattr(0, TCSANOW, &settings) == 0;
#endif
}

// Whether a read of n bytes from the terminal is a line it cut: only a
// line as long as the terminal keeps, not counting its line end, comes in
// one read of that length.
bool cut_by_terminal(const char* bytes, std::size_t n)
{
    termios settings;
    if (n < line_limit || !get_settings(settings) || (settings.c_lflag & ICANON) == 0)
        return false;
    unsigned char last = static_cast<unsigned char>(bytes[n - 1]);
    bool ended = last == '\n' ||
                 (last != _POSIX_VDISABLE && (last == settings.c_cc[VEOL] || last == settings.c_cc[VEOL2]));
    return n - (ended ? 1 : 0) >= line_limit;
}

// What input holds that the next read takes without waiting: what a pipe
// or a file has left, or the lines a terminal has whole (typed ahead, or
// pasted), since it hands over a line a read.
bool more_at_hand()
{
    int waiting = 0;
    return sys::ioctl(0, FIONREAD, &waiting) == 0 && waiting > 0;
}

// Whether a terminal that handed over nothing is only waiting for a key:
// one that hands over keys with no minimum count or a time limit (stty
// -icanon min 0) hands over nothing while none is at hand, which ends no
// input; its end is a hang-up. Waits until a key or the hang-up comes.
bool only_waiting()
{
    termios settings;
    return get_settings(settings) && (settings.c_lflag & ICANON) == 0 && wait_for(0, POLLIN);
}

// How long the input must stay quiet for a paste to be over, in
// milliseconds, and the most pieces a discard waits for, so that a key
// held down (some 30 a second) cannot keep it going much past two seconds.
constexpr int quiet_ms = 150;
constexpr int most_pieces = 64;
// And the most reads of what is at hand, so that input that never stops
// coming (a program writing to the terminal) cannot keep it going either.
constexpr int most_reads = 4096;

// What n bytes discarded were. A canonical terminal's end-of-file key
// (Ctrl+D) hands over the line before it, and at a line's start ends the
// input: that is kept, and what follows it never read. Pressed before the
// discard turned the lines off, the key waits in the terminal's queue as a
// NUL byte (Linux keeps it so), which is then taken for it: a NUL typed
// on a terminal is rare, an end of input read as a key would hang the run.
static void note_dropped(Discarded& dropped, const char* bytes, std::size_t n, const termios& settings,
                         bool& line_start)
{
    bool canonical = (settings.c_lflag & ICANON) != 0;
    for (std::size_t i = 0; i < n && !dropped.ended; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        bool eof = canonical && ((c == settings.c_cc[VEOF] && c != _POSIX_VDISABLE) || c == '\0');
        if (eof) {
            dropped.ended = line_start;
            line_start = true;
            continue;
        }
        dropped.some = true;
        if (dropped.line_end)
            dropped.past_line_end = true;
        bool ends = c == '\n' || c == '\r' ||
                    (canonical && c != _POSIX_VDISABLE && (c == settings.c_cc[VEOL] || c == settings.c_cc[VEOL2]));
        dropped.line_end = dropped.line_end || ends;
        line_start = ends;
    }
}

// The signal that would have ended or stopped the program during a
// discard, if one came.
static volatile std::sig_atomic_t pending_signal;

static void note_signal(int signal) { pending_signal = signal; }

// Reads and discards what is at hand, and what comes until the input has
// been quiet quiet_ms, or most_pieces have come, or most_reads were made,
// or a signal came that ends or stops the program.
static void discard_until_quiet(Discarded& dropped, const termios& settings)
{
    bool line_start = true;  // a canonical terminal's reads end where its lines do
    for (int pieces = 0, reads = 0; !dropped.ended && reads < most_reads && pending_signal == 0;) {
        char scratch[4096];
        ssize_t n = sys::read(0, scratch, sizeof scratch);
        if (n > 0) {
            ++reads;
            note_dropped(dropped, scratch, static_cast<std::size_t>(n), settings, line_start);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return;
        if (++pieces > most_pieces)
            return;
        pollfd wanted{0, POLLIN, 0};
        int ready = sys::poll(&wanted, 1, quiet_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (wanted.revents & POLLIN) == 0)
            return;
    }
}

// A canonical terminal tells of complete lines only, and hands over one a
// read: for the discard it hands over every byte it holds at once, the
// unfinished line too, with no wait, and gets its own settings back after.
Discarded discard_typed_ahead()
{
    Discarded dropped;
    termios settings;
    bool known = get_settings(settings);
    dropped.keys = known && (settings.c_lflag & ICANON) == 0;
    termios raw = settings;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    // A signal that ends or stops the program while the settings are
    // changed would leave the operator's terminal so: for the moment of
    // the discard such a signal ends it, and once the settings are back it
    // does what it would have done. Only SIGKILL cannot wait so.
    const int ending[] = {SIGINT, SIGQUIT, SIGTSTP, SIGTERM, SIGHUP, SIGALRM, SIGUSR1, SIGUSR2,
                          SIGVTALRM, SIGPROF, SIGXCPU};
    constexpr int count = sizeof ending / sizeof ending[0];
    void (*was[count])(int);
    pending_signal = 0;
    for (int i = 0; i < count; ++i)
        was[i] = std::signal(ending[i], note_signal);
    bool raw_set = known && set_settings(raw);
    if (raw_set) {
        discard_until_quiet(dropped, settings);
        set_settings(settings);
    }
    for (int i = 0; i < count; ++i)
        std::signal(ending[i], was[i]);
    if (pending_signal != 0)
        sys::raise(pending_signal);
    if (raw_set)
        return dropped;
    dropped.some = more_at_hand();
#ifdef TCFLSH
    // tcflush(0, TCIFLUSH), asked through ioctl as the terminal is.
    dropped.some = sys::ioctl(0, TCFLSH, TCIFLUSH) == 0 && dropped.some;
#else
    dropped.some = tcflush(0, TCIFLUSH) == 0 && dropped.some;
#endif
    return dropped;
}
