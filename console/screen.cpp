#include "console/screen.h"

#include "console/report.h"

Screen::Screen(Output& dialogue, Output& notices, bool one_terminal, bool typed_here)
{
    show_on(dialogue, notices, one_terminal, typed_here);
}

void Screen::show_on(Output& dialogue, Output& notices, bool one_terminal, bool typed_here)
{
    dialogue_ = &dialogue;
    notices_ = &notices;
    one_terminal_ = one_terminal;
    typed_here_ = typed_here;
}

void Screen::shown_open(bool open)
{
    line_open_ = open;
    notices_then_ = notices_written_;
}

void Screen::let_go()
{
    if (held_.len == 0)
        return;
    put(*dialogue_, held_.buf, held_.len);
    held_.len = 0;
}

void Screen::show_before_read(bool may_wait)
{
    if (may_wait)
        let_go();
    Output& dialogue = *dialogue_;
    if (dialogue.len > 0) {
        shown_open(dialogue.buf[dialogue.len - 1] != '\n');
        flush(dialogue);
    }
}

void Screen::note_read(const char* bytes, std::size_t n, const ReadNote& note)
{
    if (note.line_shown)
        shown_open(false);
    // A terminal shows what was typed as it is typed, before we read it.
    if (n > 0)
        shown_open(bytes[n - 1] != '\n' && bytes[n - 1] != '\r');
    if (note.replaced)
        report(*this, "提示：输入中有 GBK 不能表示的字符，已代之以“?”。");
}

bool Screen::line_left_open() const
{
    return typed_here_ && line_open_ && notices_written_ == notices_then_;
}

void Screen::withdraw()
{
    held_.len = 0;
}

Output& Screen::begin_notice()
{
    Output& dialogue = *dialogue_;
    bool written = dialogue.len > 0;
    bool open = written && dialogue.buf[dialogue.len - 1] != '\n';
    flush(dialogue);
    // The line the notice would join: the dialogue just written, where it
    // is shown with the notices, or else the line shown before the last
    // read, the operator's own among them (Ctrl+D in the middle of a line).
    if ((one_terminal_ && written) ? open : line_left_open())
        put(*notices_, '\n');
    return *notices_;
}

// A notice is written in one piece, so that no other writer to the same
// log lands inside it.
void Screen::end_notice()
{
    put(*notices_, '\n');
    flush(*notices_);
    ++notices_written_;
}
