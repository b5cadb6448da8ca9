#include "contest/entry.h"

#include "console/report.h"
#include "contest/figures.h"

static void read_player(player& p, Tokens& in, std::FILE* out)
{
    bool shortened = false;
    if (!read_number(in, out, p.num) || !read_name(in, p.name, sizeof p.name, shortened))
        return;
    if (shortened)
        report("提示：姓名过长，已截短为“", p.name, "”。");
}

void Inistplayer(player a[], int n, Tokens& in, std::FILE* out)
{
    for (int i = 0; i < n && !in.ended; ++i)
        read_player(a[i], in, out);
}

void Inputscore(std::int32_t score[], int n, Tokens& in, std::FILE* out)
{
    for (int i = 0; i < n; ++i)
        if (!read_number(in, out, score[i]))
            return;
}

void enter_players(player a[], Tokens& in, std::FILE* out)
{
    std::fputs("输入三位选手的数据 (编号 姓名 eg:1 XXX)；\n", out);
    Inistplayer(a, N, in, out);
}

void enter_scores(player a[], Tokens& in, std::FILE* out)
{
    for (int i = 0; i < N; ++i) {
        write_integer(out, i + 1);
        std::fputs("位选手的成绩 (请输入十个[0,10]数, eg：1 2 ...)：", out);
        Inputscore(a[i].score, M, in, out);
        if (in.ended)
            return;
        for (int j = 0; j < M; ++j) {
            write_integer(out, a[i].score[j]);
            std::fputc('\t', out);
        }
        std::fputc('\n', out);
    }
}

void append_player(player a[], Tokens& in, std::FILE* out)
{
    std::fputs("请输入要追加的选手数据 (编号 姓名 eg：1 XXX):", out);
    ++add;
    read_player(a[add], in, out);
}
