#include "app/menu.h"

#include <cstdint>

#include "console/asking.h"
#include "console/report.h"
#include "contest/entry.h"
#include "contest/export.h"
#include "contest/query.h"
#include "contest/ranking.h"
#include "contest/state.h"

static const char banner[] =
    "||=========================================================================||\n"
    "||============================主菜单=======================================||\n"
    "||************************歌手比赛管理系统*********************************||\n"
    "||=========================================================================||\n"
    "||                       1.输入选手数据                                    ||\n"
    "||                       2.评委打分                                        ||\n"
    "||                       3.成绩排序                                        ||\n"
    "||                       4.数据查询                                        ||\n"
    "||                       5.追加学生数据                                    ||\n"
    "||                       6.写入数据文件                                    ||\n"
    "||                       7.退出系统                                        ||\n"
    "||=========================================================================||\n"
    "||*************************************************************************||\n"
    "||*************************************************************************||\n";

static const char prompt[] = "\n请按1-7的顺序输入序号以进行操作：";

// Waits for the menu number expected, refusing any other token (the
// refusal's rule is the Asker's). False when the input ends first.
static bool accept(std::int32_t expected, Asker& ask)
{
    put(ask.dialogue(), prompt);
    return ask.ask_answer(expected);
}

int run_contest(Tokens& in, Screen& screen, SaveFile save)
{
    Output& out = screen.dialogue();
    Asker ask(in, screen);
    player a[TABLE_SIZE] = {};
    bool file_written = true;
    start_contest();
    put(out, banner, sizeof banner - 1);
    for (std::int32_t r = 1; r <= 7; ++r) {
        if (!accept(r, ask))
            break;
        switch (r) {
        case 1: enter_players(a, ask); break;
        case 2: enter_scores(a, ask); break;
        case 3: rank_players(a, out); break;
        case 4: query_player(a, ask); break;
        case 5: append_player(a, ask); break;
        case 6: file_written = export_players(a, screen, save); break;
        case 7: return file_written ? 0 : 1;
        }
        if (ask.ended())
            break;
    }
    // On a terminal where the operator's line, or ours, had not ended, the
    // error goes on a line of its own, as every notice does.
    if (ask.read_error())
        report_failure(screen, "无法读取", "标准输入", ask.read_error());
    else
        report(screen, "错误：输入在全部操作完成之前已结束，程序退出。");
    return 1;
}
