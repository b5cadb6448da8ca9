#include "console/screen.h"

#include <cstring>

#include "console/report.h"

static void shown_open(Screen& screen, bool open)
{
    screen.line_open = open;
    screen.notices_then = screen.notices_written;
}

void let_go(Screen& screen)
{
    put(*screen.dialogue, screen.held, screen.held_len);
    screen.held_len = 0;
}

void show_before_read(Screen& screen, bool may_wait)
{
    if (may_wait)
        let_go(screen);
    Output& dialogue = *screen.dialogue;
    if (dialogue.len > 0) {
        shown_open(screen, dialogue.buf[dialogue.len - 1] != '\n');
        flush(dialogue);
    }
}

void note_read(Screen& screen, const char* bytes, std::ptrdiff_t n, const ReadNote& note)
{
    if (note.replaced)
        report("提示：输入中有 GBK 不能表示的字符，已代之以“?”。");
    if (note.line_shown)
        shown_open(screen, false);
    // A terminal shows what was typed as it is typed, before we read it.
    if (n > 0)
        shown_open(screen, bytes[n - 1] != '\n' && bytes[n - 1] != '\r');
}

bool line_left_open(const Screen& screen)
{
    return screen.typed_here && screen.line_open && screen.notices_written == screen.notices_then;
}

// Three contestants' echo and the prompts between them fit many times over;
// what would not fit is shown at once rather than lost.
void hold(Screen& screen, const char* bytes, std::size_t len)
{
    if (screen.held_len + len > sizeof screen.held) {
        let_go(screen);
        put(*screen.dialogue, bytes, len);
        return;
    }
    std::memcpy(screen.held + screen.held_len, bytes, len);
    screen.held_len += len;
}

void withdraw(Screen& screen)
{
    screen.held_len = 0;
}

bool holding(const Screen& screen)
{
    return screen.held_len != 0;
}
