#include "contest/entry.h"

#include "contest/count_words.h"

// What is owed and where to type again, in the words of operation 1 or 5.
struct PlayerWords {
    void (*again)(Asker& ask);
    void (*owed)(Asker& ask, int n);
};

// Where the line taken back gave more than one contestant's, the whole of
// it is typed again, though the refused token was another contestant's.
static void contestants_again(Asker& ask)
{
    Decimal position(ask.next() / 2 + 1);
    bool whole_line = ask.refused_at() / 2 != ask.next() / 2;
    ask.refuse({whole_line ? "本行已作废，请从第" : "请从第", position.text, "位选手的", ask.next() % 2 ? "姓名" : "编号",
                whole_line ? "起重新输入本行。" : "起重新输入。"});
}

static void contestants_owed(Asker& ask, int n)
{
    int player = ask.next() / 2;
    if (ask.next() % 2 == 0) {
        Decimal left(n - player);
        ask.tell({"提示：还需输入", left.text, "位选手的编号和姓名。"});
        return;
    }
    Decimal position(player + 1), others(n - player - 1);
    ask.tell({"提示：还需输入第", position.text, "位选手的姓名"},
             {player + 1 < n ? "，以及另外" : "", player + 1 < n ? others.text : "",
              player + 1 < n ? "位选手的编号和姓名" : "", "。"});
}

static void appended_again(Asker& ask)
{
    ask.refuse({ask.next() % 2 ? "请从追加选手的姓名起重新输入。" : "请从追加选手的编号起重新输入。"});
}

static void appended_owed(Asker& ask, int)
{
    ask.tell({"提示：还需输入追加选手的姓名。"});
}

// Reads n number-name pairs into p[0] to p[n - 1]; false where the input
// ends first.
static bool read_players(player p[], int n, Asker& ask, const PlayerWords& words)
{
    ask.start_entry();
    while (ask.next() < 2 * n) {
        if (ask.owed_now())
            words.owed(ask, n);
        player& q = p[ask.next() / 2];
        Took took = ask.next() % 2 == 0 ? ask.take_number(q.num) : ask.take_name(q.name);
        if (took == Took::retry)
            words.again(ask);
        if (took == Took::ended)
            return false;
    }
    return true;
}

void Inistplayer(player a[], int n, Asker& ask)
{
    read_players(a, n, ask, {contestants_again, contestants_owed});
}

static void ask_scores(Output& out, int position)
{
    static constexpr CountedText ask = with_count("位选手的成绩 (请输入", M, "个[0,10]数, eg：1 2 ...)：");
    put_integer(out, position);
    put(out, ask.text, ask.len);
}

// Operation 2's scores as they are taken, and the contestants whose M
// scores are in: their echo, and the next one's prompt, held until shown.
struct ScoreEntry {
    Asker& ask;
    const std::int32_t* score;
    int n;
    int echoed = 0;  // contestants whose echo is held or shown
};

// The echo of the contestants whose M scores came in since the last, and
// the next one's prompt, held. Out of line, so that
// the test before it, made after every score, costs next to nothing: 950
// instructions a session less in the release build, 680 in the package's
// (measured).
[[gnu::noinline]] static void echo_whole(ScoreEntry& s)
{
    static_assert(N * (M * 12 + 80) <= sizeof Output::buf, "every contestant's echo is held whole");
    Output& held = s.ask.echo();
    for (; s.echoed < s.ask.next() / M; ++s.echoed) {
        for (int j = 0; j < M; ++j) {
            put_integer(held, s.score[s.echoed * M + j]);
            put(held, '\t');
        }
        put(held, '\n');
        if ((s.echoed + 1) * M < s.n)
            ask_scores(held, s.echoed + 2);
    }
}

// The echo of each contestant whose M scores are in is held, to be shown
// before the program waits; once the line of the last score taken has
// ended, it is shown. All the contestants' echo and the prompts between
// them are far less than the screen holds, so that none of it is written
// before it is let go.
static void echo(ScoreEntry& s)
{
    if (s.echoed < s.ask.next() / M)
        echo_whole(s);
    s.ask.hold_echo(s.echoed * M);
}

int Inputscore(std::int32_t score[], int n, Asker& ask)
{
    ScoreEntry s{ask, score, n};
    ask.start_entry();
    while (ask.next() < n) {
        ask.keep_ended_line();
        echo(s);
        // A line that ends with a contestant's last score owes nothing: the
        // next one is asked for.
        if (ask.owed_now() && ask.next() % M != 0) {
            Decimal left(M - ask.next() % M);
            ask.tell({"提示：还需输入", left.text, "个成绩。"});
        }
        Took took = ask.take_number(score[ask.next()]);
        // A typo took back the echo of the contestants it reached, unseen.
        if (took == Took::retry && s.echoed > ask.next() / M)
            s.echoed = ask.next() / M;
        echo(s);
        if (took == Took::ended)
            break;
        if (took == Took::retry) {
            Decimal player(ask.next() / M + 1), first(ask.next() % M + 1);
            if (ask.refused_at() / M != ask.next() / M)
                ask.refuse({"本行已作废，请从第", player.text, "位选手的第", first.text, "个成绩起重新输入本行。"});
            else
                ask.refuse({"第", player.text, "位选手的成绩请从第", first.text, "个起重新输入。"});
        }
    }
    // The entry is whole, or the input has ended: what was taken is kept.
    ask.keep_all();
    echo(s);
    return ask.next();
}

void enter_players(player a[], Asker& ask)
{
    static constexpr CountedText request = with_count("输入", N, "位选手的数据 (编号 姓名 eg:1 XXX)；\n");
    put(ask.dialogue(), request.text, request.len);
    Inistplayer(a, N, ask);
}

// Each contestant whose M scores were all taken gets them.
void enter_scores(player a[], Asker& ask)
{
    std::int32_t typed[N * M] = {};
    ask_scores(ask.dialogue(), 1);
    int taken = Inputscore(typed, N * M, ask);
    for (int i = 0; i < taken / M; ++i)
        for (int j = 0; j < M; ++j)
            a[i].score[j] = typed[i * M + j];
}

void append_player(player a[], Asker& ask)
{
    put(ask.dialogue(), "请输入要追加的选手数据 (编号 姓名 eg：1 XXX):");
    ++add;
    read_players(&a[add], 1, ask, {appended_again, appended_owed});
}
