#include "console/screen.h"

#include "console/report.h"

static void shown_open(Screen& screen, bool open)
{
    screen.line_open = open;
    screen.notices_then = screen.notices_written;
}

void let_go(Screen& screen)
{
    if (screen.held.len == 0)
        return;
    put(*screen.dialogue, screen.held.buf, screen.held.len);
    screen.held.len = 0;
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

void withdraw(Screen& screen)
{
    screen.held.len = 0;
}

bool holding(const Screen& screen)
{
    return screen.held.len != 0;
}
