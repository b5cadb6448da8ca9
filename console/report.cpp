#include "console/report.h"

#include <cstring>

#include "console/reasons.h"
#include "text/gbk.h"

static Screen* screen;
// The screen of a caller that has none: the two outputs it gave, and no
// terminal.
static Screen stand_in;

void bind_reports(Screen& screen_of)
{
    screen = &screen_of;
}

void bind_reports(Output& diagnostics_to, Output& dialogue_first)
{
    stand_in = Screen{};
    stand_in.notices = &diagnostics_to;
    stand_in.dialogue = &dialogue_first;
    bind_reports(stand_in);
}

// False where no screen is bound; otherwise the dialogue goes first.
static bool start_report()
{
    if (!screen)
        return false;
    Output& dialogue = *screen->dialogue;
    bool open = dialogue.len > 0 && dialogue.buf[dialogue.len - 1] != '\n';
    flush(dialogue);
    if (open && screen->one_terminal)
        put(*screen->notices, '\n');
    return true;
}

// A notice is written in one piece, so that no other writer to the same
// log lands inside it.
static void end_report()
{
    put(*screen->notices, '\n');
    flush(*screen->notices);
    ++screen->notices_written;
}

// One text of a report. In GBK, a text that leaves a character open at
// its end (a lone lead byte) ends there: the sink is
// told, so that the console does not join that byte to the next text's
// first.
static void put_text(const char* text)
{
    constexpr bool gbk_text = CONTEST_CONSOLE_GBK;
    std::size_t len = std::strlen(text);
    put(*screen->notices, text, len);
    if (gbk_text && gbk_whole_prefix(text, len) != len)
        end_text(*screen->notices);
}

void report(const char* first, const char* second, const char* third)
{
    if (!start_report())
        return;
    for (const char* text : {first, second, third})
        put_text(text);
    end_report();
}

void report_texts(std::initializer_list<const char*> first, std::initializer_list<const char*> then)
{
    if (!start_report())
        return;
    for (const char* text : first)
        put(*screen->notices, text);
    for (const char* text : then)
        put(*screen->notices, text);
    end_report();
}

void report_reason(std::initializer_list<const char*> before, int error, const char* after)
{
    if (!start_report())
        return;
    for (const char* text : before)
        put_text(text);
    put_reason(*screen->notices, error);
    put(*screen->notices, after);
    end_report();
}

void report_failure(const char* action, const char* name, int error)
{
    report_reason({"错误：", action, "“", name, "”："}, error, "。");
}
