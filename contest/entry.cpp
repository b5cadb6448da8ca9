#include "contest/entry.h"

#include <cstring>

#include "console/report.h"
#include "console/shown.h"
#include "contest/count_words.h"
#include "contest/taking.h"

// The name kept is shown safely, as a refused token is.
static void say_cut(const char* kept, Cut cut)
{
    if (cut == Cut::none)
        return;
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

// Where the line taken back gave more than one contestant's, the whole of
// it is typed again, though the refused token was another contestant's.
static void contestants_again(const Taking& taking, const Refused& refused)
{
    Decimal position(taking.next / 2 + 1);
    bool whole_line = taking.refused_at / 2 != taking.next / 2;
    tell_refused(refused, taking, {whole_line ? "本行已作废，请从第" : "请从第", position.text, "位选手的",
                                   taking.next % 2 ? "姓名" : "编号", whole_line ? "起重新输入本行。" : "起重新输入。"});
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

static void appended_again(const Taking& taking, const Refused& refused)
{
    tell_refused(refused, taking, {"请从追加选手的编号起重新输入。"});
}

static void appended_owed(const Taking&, int)
{
    report("提示：还需输入追加选手的姓名。");
}

// Reads n number-name pairs into p[0] to p[n - 1]; false where the input
// ends first.
static bool read_players(player p[], int n, Tokens& in, Screen& screen, const PlayerWords& words)
{
    Taking taking;
    while (taking.next < 2 * n) {
        if (owed_now(in, taking))
            words.owed(taking, n);
        player& q = p[taking.next / 2];
        Took took;
        if (taking.next % 2 == 0) {
            Refused refused;
            took = take_number(in, taking, q.num, refused);
            if (took == Took::retry) {
                refuse(*screen.dialogue);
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

void Inistplayer(player a[], int n, Tokens& in, Screen& screen)
{
    read_players(a, n, in, screen, {contestants_again, contestants_owed});
}

static void ask_scores(Output& out, int position)
{
    static constexpr CountedText ask = with_count("位选手的成绩 (请输入", M, "个[0,10]数, eg：1 2 ...)：");
    put_integer(out, position);
    put(out, ask.text, ask.len);
}

// Operation 2's scores as they are taken, and the contestants whose M
// scores are in: their echo, and the next one's prompt, given to the screen.
struct ScoreEntry {
    Taking taking;
    Screen& screen;
    const std::int32_t* score;
    int n;
    int echoed = 0;  // contestants whose echo the screen holds or has shown
};

// The echo of the contestants whose M scores came in since the last, and
// the next one's prompt, given to the screen to hold. Out of line, so that
// the test before it, made after every score, costs next to nothing: 950
// instructions a session less in the release build, 680 in the package's
// (measured).
[[gnu::noinline]] static void echo_whole(ScoreEntry& s)
{
    static_assert(N * (M * 12 + 80) <= sizeof Output::buf, "every contestant's echo is held whole");
    Output& held = s.screen.held;
    for (; s.echoed < s.taking.next / M; ++s.echoed) {
        for (int j = 0; j < M; ++j) {
            put_integer(held, s.score[s.echoed * M + j]);
            put(held, '\t');
        }
        put(held, '\n');
        if ((s.echoed + 1) * M < s.n)
            ask_scores(held, s.echoed + 2);
    }
}

// The echo of each contestant whose M scores are in is held, for the
// screen to show before the program waits; once the line of the last score
// taken has ended, it is shown. All the contestants' echo and the prompts
// between them are far less than the screen holds, so that none of it is
// written before it is let go.
static void echo(ScoreEntry& s)
{
    if (s.echoed < s.taking.next / M)
        echo_whole(s);
    s.taking.echo_held = s.echoed * M;
    if (s.taking.kept >= s.taking.echo_held)
        let_go(s.screen);
}

// A typo takes back what the screen has not shown: its echo goes unseen.
static void take_back_echo(ScoreEntry& s)
{
    if (s.echoed * M <= s.taking.next)
        return;
    withdraw(s.screen);
    s.echoed = s.taking.next / M;
    s.taking.echo_held = s.echoed * M;
}

int Inputscore(std::int32_t score[], int n, Tokens& in, Screen& screen)
{
    ScoreEntry s{Taking{}, screen, score, n};
    Taking& taking = s.taking;
    while (taking.next < n) {
        keep_ended_line(in, taking);
        echo(s);
        // A line that ends with a contestant's last score owes nothing: the
        // next one is asked for.
        if (owed_now(in, taking) && taking.next % M != 0) {
            Decimal left(M - taking.next % M);
            report_texts({"提示：还需输入", left.text, "个成绩。"});
        }
        Refused refused;
        Took took = take_number(in, taking, score[taking.next], refused);
        if (took == Took::retry)
            take_back_echo(s);
        echo(s);
        if (took == Took::ended)
            break;
        if (took == Took::retry) {
            refuse(*screen.dialogue);
            Decimal player(taking.next / M + 1), first(taking.next % M + 1);
            if (taking.refused_at / M != taking.next / M)
                tell_refused(refused, taking, {"本行已作废，请从第", player.text, "位选手的第", first.text, "个成绩起重新输入本行。"});
            else
                tell_refused(refused, taking, {"第", player.text, "位选手的成绩请从第", first.text, "个起重新输入。"});
        }
    }
    // The entry is whole, or the input has ended: what was taken is kept.
    taking.kept = taking.next;
    echo(s);
    return taking.next;
}

void enter_players(player a[], Tokens& in, Screen& screen)
{
    static constexpr CountedText request = with_count("输入", N, "位选手的数据 (编号 姓名 eg:1 XXX)；\n");
    put(*screen.dialogue, request.text, request.len);
    Inistplayer(a, N, in, screen);
}

// Each contestant whose M scores were all taken gets them.
void enter_scores(player a[], Tokens& in, Screen& screen)
{
    std::int32_t typed[N * M] = {};
    ask_scores(*screen.dialogue, 1);
    int taken = Inputscore(typed, N * M, in, screen);
    for (int i = 0; i < taken / M; ++i)
        for (int j = 0; j < M; ++j)
            a[i].score[j] = typed[i * M + j];
}

void append_player(player a[], Tokens& in, Screen& screen)
{
    put(*screen.dialogue, "请输入要追加的选手数据 (编号 姓名 eg：1 XXX):");
    ++add;
    read_players(&a[add], 1, in, screen, {appended_again, appended_owed});
}
