#include "contest/taking.h"

#include "console/report.h"

void refuse(Output& out)
{
    put(out, "输入错误，请重新输入:");
}

// The rest of a refused line, read through once the operator was told.
static void finish_refused(Tokens& in, Taking& taking)
{
    if (!taking.dropping)
        return;
    taking.dropping = false;
    drop_line(in);
}

// What the screen has shown of the echo it was given is done.
static void note_shown(Tokens& in, Taking& taking)
{
    if (in.screen && !holding(*in.screen))
        taking.shown = taking.echo_held;
}

static void count_taken(Tokens& in, Taking& taking)
{
    if (!taking.on_line || in.token_line != taking.line) {
        taking.on_line = true;
        taking.line = in.token_line;
        taking.line_first = taking.next;
    }
    ++taking.next;
}

// A token that begins a later line than the last value's: all taken is kept.
static void keep_before(Tokens& in, Taking& taking)
{
    if (taking.on_line && in.token_line != taking.line)
        taking.kept = taking.next;
}

void keep_ended_line(Tokens& in, Taking& taking)
{
    finish_refused(in, taking);
    will_wait(in);
    if (taking.on_line && in.lines != taking.line)
        taking.kept = taking.next;
}

// A refused token takes back what its line gave, down to what is shown;
// what is at hand of its line is read through, and what a terminal has
// typed ahead of it discarded, before the operator is told.
static void take_back(Tokens& in, Taking& taking)
{
    taking.refused_at = taking.next;
    if (taking.on_line && taking.line == in.token_line)
        taking.next = taking.line_first > taking.shown ? taking.line_first : taking.shown;
    taking.on_line = false;
    drop_line_at_hand(in);
    Dropped dropped = drop_typed_ahead(in);
    taking.dropped_ahead = dropped.ahead;
    taking.rest_to_come = dropped.rest_to_come;
    taking.dropping = true;
}

Took take_number(Tokens& in, Taking& taking, std::int32_t& value, Refused& refused)
{
    finish_refused(in, taking);
    Got got = read_one_number(in, value, refused);
    note_shown(in, taking);
    if (got == Got::ended) {
        taking.kept = taking.next;
        return Took::ended;
    }
    keep_before(in, taking);
    if (got == Got::number) {
        count_taken(in, taking);
        return Took::value;
    }
    take_back(in, taking);
    return Took::retry;
}

Took take_name(Tokens& in, Taking& taking, char* field, std::size_t size, Cut& cut)
{
    finish_refused(in, taking);
    bool got = read_name(in, field, size, cut);
    note_shown(in, taking);
    if (!got) {
        taking.kept = taking.next;
        return Took::ended;
    }
    keep_before(in, taking);
    count_taken(in, taking);
    return Took::value;
}

bool owed_now(Tokens& in, Taking& taking)
{
    if (!in.terminal || !in.screen || !in.screen->typed_here || !taking.on_line || !will_wait(in) ||
        in.lines == taking.line)
        return false;
    taking.on_line = false;
    return true;
}

static const char line_cut[] = "提示：本行超出了终端一行能容纳的长度，被终端截断，整行不予采用；请分成较短的几行输入；";
static const char ahead_dropped[] = "本行之后已输入的内容也已丢弃；";
static const char rest_dropped[] = "本行余下的内容到行尾为止也将丢弃；";

void tell_refused(const Refused& refused, const Taking& taking, std::initializer_list<const char*> again)
{
    const char* ahead = taking.dropped_ahead ? ahead_dropped : "";
    const char* rest = taking.rest_to_come ? rest_dropped : "";
    if (refused.line_cut) {
        report_texts({line_cut, ahead, rest}, again);
        return;
    }
    report_texts({"提示：“", refused.shown, refused.cut ? "…" : "",
                  refused.too_large ? "”超出整数的范围（-2147483648～2147483647）；" : "”不是整数；", ahead, rest},
                 again);
}

void drop_menu_answer(Tokens& in, const Refused* refused)
{
    if (!in.terminal)
        return;
    bool rest = drop_line_at_hand(in);
    Dropped dropped = drop_typed_ahead(in);
    static const char again[] = "请从菜单的序号起重新输入。";
    if (refused && refused->line_cut)
        report(line_cut, dropped.ahead ? ahead_dropped : "", again);
    else if (dropped.ahead)
        report("提示：本行及之后已输入的内容已丢弃；", again);
    else if (dropped.rest_to_come)
        report("提示：本行余下的内容到行尾为止都将丢弃；", again);
    else if (rest)
        report("提示：本行其余的内容已丢弃；", again);
    drop_line(in);
}
