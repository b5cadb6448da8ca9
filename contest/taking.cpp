#include "contest/taking.h"

#include "console/report.h"

void refuse(Output& out)
{
    put(out, "输入错误，请重新输入:");
}

static void taken(Tokens& in, Taking& taking)
{
    if (!taking.on_line || in.token_line != taking.line) {
        taking.on_line = true;
        taking.line = in.token_line;
        taking.line_first = taking.next;
    }
    ++taking.next;
}

// A token that begins a later line than the last value's: all taken stands.
static void stand_before(Tokens& in, Taking& taking)
{
    if (taking.on_line && in.token_line != taking.line)
        taking.standing = taking.next;
}

void stand_ended(Tokens& in, Taking& taking)
{
    waits(in);
    if (taking.on_line && in.lines != taking.line)
        taking.standing = taking.next;
}

Took take_number(Tokens& in, Taking& taking, std::int32_t& value, Refused& refused)
{
    Got got = read_one_number(in, value, refused);
    if (got == Got::ended) {
        taking.standing = taking.next;
        return Took::ended;
    }
    stand_before(in, taking);
    if (got == Got::number) {
        taken(in, taking);
        return Took::value;
    }
    if (taking.on_line && taking.line == in.token_line)
        taking.next = taking.line_first;
    taking.on_line = false;
    drop_line(in);
    return Took::again;
}

Took take_name(Tokens& in, Taking& taking, char* field, std::size_t size, Cut& cut)
{
    if (!read_name(in, field, size, cut)) {
        taking.standing = taking.next;
        return Took::ended;
    }
    stand_before(in, taking);
    taken(in, taking);
    return Took::value;
}

bool ended_short(Tokens& in, Taking& taking)
{
    if (!in.terminal || !taking.on_line || !waits(in) || in.lines == taking.line)
        return false;
    taking.on_line = false;
    return true;
}

void tell_refused(const Refused& refused, std::initializer_list<const char*> again)
{
    report_texts({"提示：“", refused.shown, refused.cut ? "…" : "",
                  refused.too_large ? "”超出整数的范围；" : "”不是整数；"}, again);
}
