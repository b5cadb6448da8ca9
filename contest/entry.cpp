#include "contest/entry.h"

#include <cstring>

#include "console/report.h"
#include "console/shown.h"
#include "contest/taking.h"

// The name kept is shown safely, as a refused token is.
static void say_cut(const char* kept, Cut cut)
{
    char name[sizeof player::name * shown_per_byte + 1];
    std::size_t len = std::strlen(kept);
    show_typed(kept, len, len, name);
    if (cut == Cut::too_long)
        report("提示：姓名过长，已截短为“", name, "”。");
    else if (cut == Cut::at_nul)
        report("提示：姓名中有空字符（NUL），只保存了它前面的“", name, "”。");
}

// What is owed and where to type again, in the words of operation 1 or 5.
struct PlayerWords {
    void (*again)(const Taking& taking, const Refused& refused);
    void (*owed)(const Taking& taking, int n);
};

static void contestants_again(const Taking& taking, const Refused& refused)
{
    Decimal position(taking.next / 2 + 1);
    tell_refused(refused, {"请从第", position.text, "位选手的", taking.next % 2 ? "姓名" : "编号", "起重新输入。"});
}

static void contestants_owed(const Taking& taking, int n)
{
    int player = taking.next / 2;
    if (taking.next % 2 == 0) {
        Decimal left(n - player);
        report_texts({"提示：还需输入", left.text, "位选手的编号和姓名。"});
        return;
    }
    Decimal position(player + 1), others(n - player - 1);
    report_texts({"提示：还需输入第", position.text, "位选手的姓名"},
                 {player + 1 < n ? "，以及另外" : "", player + 1 < n ? others.text : "",
                  player + 1 < n ? "位选手的编号和姓名" : "", "。"});
}

static void appended_again(const Taking&, const Refused& refused)
{
    tell_refused(refused, {"请从追加选手的编号起重新输入。"});
}

static void appended_owed(const Taking&, int)
{
    report("提示：还需输入追加选手的姓名。");
}

// Reads n number-name pairs into p[0] to p[n - 1]; false where the input
// ends first.
static bool read_players(player p[], int n, Tokens& in, Output& out, const PlayerWords& words)
{
    Taking taking;
    while (taking.next < 2 * n) {
        if (ended_short(in, taking))
            words.owed(taking, n);
        player& q = p[taking.next / 2];
        Took took;
        if (taking.next % 2 == 0) {
            Refused refused;
            took = take_number(in, taking, q.num, refused);
            if (took == Took::again) {
                refuse(out);
                words.again(taking, refused);
            }
        } else {
            Cut cut = Cut::none;
            took = take_name(in, taking, q.name, sizeof q.name, cut);
            say_cut(q.name, cut);
        }
        if (took == Took::ended)
            return false;
    }
    return true;
}

void Inistplayer(player a[], int n, Tokens& in, Output& out)
{
    read_players(a, n, in, out, {contestants_again, contestants_owed});
}

// Operation 2's scores as they are taken, and how many of them are shown.
struct Scores {
    Taking taking;
    int shown_upto = 0;
    const ScoresShown* shown;
};

static void stand(Scores& s)
{
    if (s.taking.standing > s.shown_upto)
        s.shown->upto(s.shown->context, s.shown_upto = s.taking.standing);
}

// Before the program waits for more, all that was taken stands: what the
// operator typed so far is echoed, and the next contestant asked for.
static void stand_before_wait(void* context)
{
    Scores& s = *static_cast<Scores*>(context);
    s.taking.standing = s.taking.next;
    stand(s);
}

void Inputscore(std::int32_t score[], int n, Tokens& in, Output& out, const ScoresShown& shown)
{
    Scores s{Taking{}, 0, &shown};
    Taking& taking = s.taking;
    in.before_wait = stand_before_wait;
    in.wait_context = &s;
    while (taking.next < n) {
        stand_ended(in, taking);
        stand(s);
        // A line that ends with a contestant's last score owes nothing: the
        // next one is asked for.
        if (ended_short(in, taking) && taking.next % M != 0) {
            Decimal left(M - taking.next % M);
            report_texts({"提示：还需输入", left.text, "个成绩。"});
        }
        Refused refused;
        Took took = take_number(in, taking, score[taking.next], refused);
        stand(s);
        if (took == Took::ended)
            break;
        if (took == Took::again) {
            refuse(out);
            Decimal player(taking.next / M + 1), first(taking.next % M + 1);
            tell_refused(refused, {"第", player.text, "位选手的成绩请从第", first.text, "个起重新输入。"});
        }
    }
    // The entry is whole, or the input has ended: what was taken stands.
    in.before_wait = nullptr;
    taking.standing = taking.next;
    stand(s);
}

void enter_players(player a[], Tokens& in, Output& out)
{
    put(out, "输入三位选手的数据 (编号 姓名 eg:1 XXX)；\n");
    Inistplayer(a, N, in, out);
}

static void ask_scores(Output& out, int position)
{
    put_integer(out, position);
    put(out, "位选手的成绩 (请输入十个[0,10]数, eg：1 2 ...)：");
}

// The contestants whose ten scores stand: each gets them, and its echo,
// and the next one is asked for.
struct Scoring {
    player* a;
    Output* out;
    const std::int32_t* typed;
    int echoed;
};

static void scores_stand(void* context, int standing)
{
    Scoring& s = *static_cast<Scoring*>(context);
    for (; s.echoed < standing / M; ++s.echoed) {
        player& p = s.a[s.echoed];
        for (int j = 0; j < M; ++j) {
            p.score[j] = s.typed[s.echoed * M + j];
            put_integer(*s.out, p.score[j]);
            put(*s.out, '\t');
        }
        put(*s.out, '\n');
        if (s.echoed + 1 < N)
            ask_scores(*s.out, s.echoed + 2);
    }
}

void enter_scores(player a[], Tokens& in, Output& out)
{
    std::int32_t typed[N * M] = {};
    Scoring scoring{a, &out, typed, 0};
    ask_scores(out, 1);
    Inputscore(typed, N * M, in, out, ScoresShown{scores_stand, &scoring});
}

void append_player(player a[], Tokens& in, Output& out)
{
    put(out, "请输入要追加的选手数据 (编号 姓名 eg：1 XXX):");
    ++add;
    read_players(&a[add], 1, in, out, {appended_again, appended_owed});
}
