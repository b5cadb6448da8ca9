#include "console/asking.h"

#include <cstring>

#include "console/report.h"

static const char refusal[] = "输入错误，请重新输入:";
static const char line_cut[] = "提示：本行超出了终端一行能容纳的长度，被终端截断，整行不予采用；请分成较短的几行输入；";
static const char ahead_dropped[] = "本行之后已输入的内容也已丢弃；";
static const char rest_dropped[] = "本行余下的内容到行尾为止也将丢弃；";

void Asker::tell(std::initializer_list<const char*> first, std::initializer_list<const char*> then)
{
    report_texts(screen_, first, then);
}

// The rest of a refused line, read through once the operator was told.
void Asker::finish_refused()
{
    if (!entry_.dropping)
        return;
    entry_.dropping = false;
    drop_line(in_);
}

// What the screen has shown of the echo it was given is done.
void Asker::note_shown()
{
    if (!screen_.holding())
        entry_.shown = entry_.echo_held;
}

void Asker::count_taken()
{
    if (!entry_.on_line || in_.token_line != entry_.line) {
        entry_.on_line = true;
        entry_.line = in_.token_line;
        entry_.line_first = entry_.next;
    }
    ++entry_.next;
}

// A token that begins a later line than the last value's: all taken is kept.
void Asker::keep_before()
{
    if (entry_.on_line && in_.token_line != entry_.line)
        entry_.kept = entry_.next;
}

void Asker::keep_ended_line()
{
    finish_refused();
    will_wait(in_);
    if (entry_.on_line && in_.lines != entry_.line)
        entry_.kept = entry_.next;
}

// A refused token takes back what its line gave, down to what is shown,
// and the echo of what it takes back goes unseen; what is at hand of its
// line is read through, and what a terminal has typed ahead of it
// discarded, before the operator is told.
void Asker::take_back()
{
    entry_.refused_at = entry_.next;
    if (entry_.on_line && entry_.line == in_.token_line)
        entry_.next = entry_.line_first > entry_.shown ? entry_.line_first : entry_.shown;
    entry_.on_line = false;
    drop_line_at_hand(in_);
    Dropped dropped = drop_typed_ahead(in_);
    entry_.dropped_ahead = dropped.ahead;
    entry_.rest_to_come = dropped.rest_to_come;
    entry_.dropping = true;
    if (entry_.echo_held > entry_.next) {
        screen_.withdraw();
        entry_.echo_held = entry_.next;
    }
}

Took Asker::take_number(std::int32_t& value)
{
    finish_refused();
    Got got = read_one_number(in_, value, refused_);
    note_shown();
    if (got == Got::ended) {
        entry_.kept = entry_.next;
        return Took::ended;
    }
    keep_before();
    if (got == Got::number) {
        count_taken();
        return Took::value;
    }
    take_back();
    return Took::retry;
}

// The name kept is shown safely, as a refused token is.
static void say_cut(Screen& screen, const char* kept, Cut cut, char* shown)
{
    if (cut == Cut::none)
        return;
    std::size_t len = std::strlen(kept);
    show_typed(kept, len, len, shown);
    if (cut == Cut::too_long)
        report(screen, "提示：姓名过长，已截短为“", shown, "”。");
    else if (cut == Cut::at_nul)
        report(screen, "提示：姓名中有空字符（NUL），只保存了它前面的“", shown, "”。");
}

Took Asker::take_name(char* field, std::size_t size, char* shown)
{
    finish_refused();
    Cut cut = Cut::none;
    bool got = read_name(in_, field, size, cut);
    note_shown();
    if (!got) {
        entry_.kept = entry_.next;
        return Took::ended;
    }
    keep_before();
    if (cut == Cut::by_terminal) {
        // Refused as a number of that line is: the notice says why.
        refused_.line_cut = true;
        take_back();
        return Took::retry;
    }
    count_taken();
    say_cut(screen_, field, cut, shown);
    return Took::value;
}

bool Asker::owed_now()
{
    if (!in_.terminal || !screen_.typed_here() || !entry_.on_line || !will_wait(in_) || in_.lines == entry_.line)
        return false;
    entry_.on_line = false;
    return true;
}

void Asker::hold_echo(int values)
{
    entry_.echo_held = values;
    if (entry_.kept >= entry_.echo_held)
        screen_.let_go();
}

void Asker::refuse(std::initializer_list<const char*> again)
{
    put(screen_.dialogue(), refusal);
    const char* ahead = entry_.dropped_ahead ? ahead_dropped : "";
    const char* rest = entry_.rest_to_come ? rest_dropped : "";
    if (refused_.line_cut) {
        report_texts(screen_, {line_cut, ahead, rest}, again);
        return;
    }
    report_texts(screen_,
                 {"提示：“", refused_.shown, refused_.cut ? "…" : "",
                  refused_.too_large ? "”超出整数的范围（-2147483648～2147483647）；" : "”不是整数；", ahead, rest},
                 again);
}

bool Asker::ask_number(std::int32_t& value, std::initializer_list<const char*> again)
{
    start_entry();
    Took took;
    while ((took = take_number(value)) == Took::retry)
        refuse(again);
    return took == Took::value;
}

// A menu's answer refused (a number, where number, or a token that is
// none): on a terminal the rest of its line goes, with what was typed
// beyond it, and the operator is told so, where anything went.
void Asker::drop_answer(bool number)
{
    if (!in_.terminal)
        return;
    bool rest = drop_line_at_hand(in_);
    Dropped dropped = drop_typed_ahead(in_);
    static const char again[] = "请从菜单的序号起重新输入。";
    if (!number && refused_.line_cut)
        report(screen_, line_cut, dropped.ahead ? ahead_dropped : "", again);
    else if (dropped.ahead)
        report(screen_, "提示：本行及之后已输入的内容已丢弃；", again);
    else if (dropped.rest_to_come)
        report(screen_, "提示：本行余下的内容到行尾为止都将丢弃；", again);
    else if (rest)
        report(screen_, "提示：本行其余的内容已丢弃；", again);
    drop_line(in_);
}

// From a pipe or a file each token is one answer of its own. On a terminal
// a refusal costs its line, as inside an operation, and discards the lines
// typed or pasted beyond it: lines meant for the operation the right number
// would have begun never answer the menu instead, and the operator types
// again from the menu's number, as told.
bool Asker::ask_answer(std::int32_t expected)
{
    std::int32_t number;
    for (;;) {
        Got got = read_one_number(in_, number, refused_);
        if (got == Got::ended)
            return false;
        if (got == Got::number && number == expected)
            return true;
        put(screen_.dialogue(), refusal);
        drop_answer(got == Got::number);
    }
}
