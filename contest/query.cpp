#include "contest/query.h"

#include "contest/figures.h"

void query_player(const player a[], Tokens& in, std::FILE* out)
{
    std::fputs("你想查询的选手的数据（请输入选手编号 eg：1）：", out);
    std::int32_t wanted;
    if (!read_number(in, out, wanted))
        return;
    for (int i = 0; i < N; ++i) {
        if (a[i].num != wanted)
            continue;
        write_integer(out, a[i].num);
        std::fputs(" 号选手", out);
        std::fputs(a[i].name, out);
        std::fputs(" 总分:", out);
        write_integer(out, sum[i]);
        std::fputs(",最高分", out);
        write_integer(out, Max[i]);
        std::fputs(",最低分", out);
        write_integer(out, Min[i]);
        std::fputs(",平均分", out);
        write_average(out, aver[i]);
        std::fputc('\n', out);
    }
}
