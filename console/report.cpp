#include "console/report.h"

#include <cstring>

#include "console/reasons.h"
#include "console/shown.h"
#include "text/gbk.h"

// One text of a report. On a terminal every text is shown safely, since
// among them are names that others chose (a link's target, an attribute's
// name) and that must not move the cursor: the report's own words show as
// they are. In GBK, a text that leaves a character open at its end (a lone
// lead byte) ends there: the sink is told, so that the console does not
// join that byte to the next text's first.
static void put_text(Output& notices, const char* text)
{
    constexpr bool gbk_text = CONTEST_CONSOLE_GBK;
    std::size_t len = std::strlen(text);
    if (notices.terminal) {
        put_shown(notices, text, len);
        return;
    }
    put(notices, text, len);
    if (gbk_text && gbk_whole_prefix(text, len) != len)
        end_text(notices);
}

void report(Screen& screen, const char* first, const char* second, const char* third)
{
    Output& notices = screen.begin_notice();
    for (const char* text : {first, second, third})
        put_text(notices, text);
    screen.end_notice();
}

void report_texts(Screen& screen, std::initializer_list<const char*> first, std::initializer_list<const char*> then)
{
    Output& notices = screen.begin_notice();
    for (const char* text : first)
        put_text(notices, text);
    for (const char* text : then)
        put_text(notices, text);
    screen.end_notice();
}

void report_reason(Screen& screen, std::initializer_list<const char*> before, Failure error, const char* after)
{
    Output& notices = screen.begin_notice();
    for (const char* text : before)
        put_text(notices, text);
    put_reason(notices, error);
    put(notices, after);
    screen.end_notice();
}

void report_failure(Screen& screen, const char* action, const char* name, Failure error)
{
    report_reason(screen, {"错误：", action, "“", name, "”："}, error, "。");
}
