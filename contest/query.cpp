#include "contest/query.h"

#include "console/shown.h"
#include "contest/average.h"

void query_player(const player a[], Asker& ask)
{
    Output& out = ask.dialogue();
    put(out, "你想查询的选手的数据（请输入选手编号 eg：1）：");
    std::int32_t wanted;
    if (!ask.ask_number(wanted, {"请重新输入要查询的选手编号。"}))
        return;
    bool found = false;
    for (int i = 0; i < N; ++i) {
        if (a[i].num != wanted)
            continue;
        found = true;
        put_integer(out, a[i].num);
        put(out, " 号选手");
        put_name(out, a[i].name);
        put(out, " 总分:");
        put_integer(out, sum[i]);
        put(out, ",最高分");
        put_integer(out, Max[i]);
        put(out, ",最低分");
        put_integer(out, Min[i]);
        put(out, ",平均分");
        write_average(out, aver[i]);
        put(out, '\n');
    }
    // The dialogue says nothing of a number no one has: the notice does.
    if (!found) {
        Decimal number(wanted);
        ask.tell({"提示：没有编号为", number.text, "的选手。"});
    }
}
