#include "contest/entry.h"

#include "console/report.h"

static void read_player(player& p, Tokens& in, Output& out)
{
    Cut cut = Cut::none;
    if (!read_number(in, out, p.num) || !read_name(in, p.name, sizeof p.name, cut))
        return;
    if (cut == Cut::too_long)
        report("提示：姓名过长，已截短为“", p.name, "”。");
    else if (cut == Cut::at_nul)
        report("提示：姓名中有空字符（NUL），只保存了它前面的“", p.name, "”。");
}

void Inistplayer(player a[], int n, Tokens& in, Output& out)
{
    for (int i = 0; i < n && !in.ended; ++i)
        read_player(a[i], in, out);
}

void Inputscore(std::int32_t score[], int n, Tokens& in, Output& out)
{
    for (int i = 0; i < n; ++i)
        if (!read_number(in, out, score[i]))
            return;
}

void enter_players(player a[], Tokens& in, Output& out)
{
    put(out, "输入三位选手的数据 (编号 姓名 eg:1 XXX)；\n");
    Inistplayer(a, N, in, out);
}

void enter_scores(player a[], Tokens& in, Output& out)
{
    for (int i = 0; i < N; ++i) {
        put_integer(out, i + 1);
        put(out, "位选手的成绩 (请输入十个[0,10]数, eg：1 2 ...)：");
        Inputscore(a[i].score, M, in, out);
        if (in.ended)
            return;
        for (int j = 0; j < M; ++j) {
            put_integer(out, a[i].score[j]);
            put(out, '\t');
        }
        put(out, '\n');
    }
}

void append_player(player a[], Tokens& in, Output& out)
{
    put(out, "请输入要追加的选手数据 (编号 姓名 eg：1 XXX):");
    ++add;
    read_player(a[add], in, out);
}
