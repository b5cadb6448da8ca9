// Values taken from the console for one entry, line by line: a value that is
// refused takes back the values its line gave, but none the screen has
// shown as done, and the entry goes on from the first value taken back, so
// that retyping the line gives what was meant.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "console/tokens.h"

struct Taking {
    int next = 0;             // the value wanted next, from 0
    bool on_line = false;     // a value still taken came from the line below
    std::uint64_t line = 0;   // the line the last value taken came from
    int line_first = 0;       // the first value that line gave
    int kept = 0;             // the first values, from lines that have ended: kept, though not yet shown
    int echo_held = 0;        // the first values whose echo the screen holds or has shown
    int shown = 0;            // the first values the screen has shown as done: no typo takes them back
    bool dropping = false;    // the rest of a refused line is still to be read through
    // Of the last refusal:
    int refused_at = 0;       // the value the refused token stood for
    bool dropped_ahead = false;  // lines typed ahead of it on the terminal were discarded
    bool rest_to_come = false;   // the terminal hands over keys: the rest of its line is dropped as it comes
};

// Writes the text that refuses an answer and asks for it again, at the menu
// and inside an operation alike.
void refuse(Output& out);

enum class Took { value, retry, ended };

// Reads the number wanted next. A token that is none is described in
// refused, for the caller to refuse: what its line gave is taken back, so
// that taking.next is where the entry goes on, and on a terminal what was
// typed ahead of it is discarded. The rest of its line is dropped at the
// next read, once the caller has told the operator.
Took take_number(Tokens& in, Taking& taking, std::int32_t& value, Refused& refused);

// Reads the name wanted next; how it was cut in cut.
Took take_name(Tokens& in, Taking& taking, char* field, std::size_t size, Cut& cut);

// Reads through the white space at hand; where that ends the line of the
// last value taken, all taken so far is kept.
void keep_ended_line(Tokens& in, Taking& taking);

// True once, where input is typed on the terminal that shows the notices,
// the line of the last value taken has ended and the next value would wait
// for the operator: time to say what is owed.
bool owed_now(Tokens& in, Taking& taking);

// Tells the operator that refused is no number (or stood on a line the
// terminal cut), what else was dropped with it, then the texts of again.
void tell_refused(const Refused& refused, const Taking& taking, std::initializer_list<const char*> again);

// A menu's answer refused (refused describes it where it was no number):
// on a terminal the rest of its line goes, with what was typed beyond it,
// and the operator is told so, where anything went.
void drop_menu_answer(Tokens& in, const Refused* refused);
