// Asking the operator for values, and the whole rule of typing them: values
// are taken line by line; a value that is refused takes back the values its
// line gave, but none the screen has shown as done, and the entry goes on
// from the first value taken back, so that retyping the line gives what was
// meant. On a terminal a refusal also discards what was typed ahead of it.
// An echo of what was taken is held until its line has ended, and withdrawn
// unseen where a refusal takes its values back. What is asked, in which
// words and how many, is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "console/screen.h"
#include "console/shown.h"
#include "console/tokens.h"

enum class Took { value, retry, ended };

class Asker {
public:
    Asker(Tokens& in, Screen& screen) : in_(in), screen_(screen) {}

    // Where the dialogue goes: prompts and results.
    Output& dialogue() { return screen_.dialogue(); }

    // A notice of the texts, one after another, on a line of its own.
    void tell(std::initializer_list<const char*> first, std::initializer_list<const char*> then = {});

    // One number, asked until one is typed: each token that is none is
    // refused, and the operator told so and then the texts of again. False
    // where the input ends first.
    bool ask_number(std::int32_t& value, std::initializer_list<const char*> again);

    // The menu's answer: tokens are read until the number expected, each
    // other one refused. On a terminal a refusal costs the rest of its line
    // and what was typed beyond it, and the operator is told so where
    // anything went. False where the input ends first.
    bool ask_answer(std::int32_t expected);

    // An entry of several values begins: the value wanted next is the first.
    void start_entry() { entry_ = Entry{}; }
    // The value wanted next, from 0.
    int next() const { return entry_.next; }
    // The value the last refused token stood for.
    int refused_at() const { return entry_.refused_at; }

    // Reads the number wanted next. A token that is none takes back what its
    // line gave, so that next() is where the entry goes on, with the echo of
    // what is taken back; on a terminal what was typed ahead of it is
    // discarded. The caller then refuses it (refuse()); the rest of its line
    // is dropped at the next read.
    Took take_number(std::int32_t& value);

    // Reads the name wanted next into field, NUL-terminated, and tells the
    // operator where it was cut short, what was kept shown safely. A name
    // on a line the terminal cut is refused as a number would be (retry).
    template <std::size_t size>
    Took take_name(char (&field)[size])
    {
        char shown[size * shown_per_byte + 1];
        return take_name(field, size, shown);
    }

    // Writes the text that refuses a token, tells the operator that it is no
    // number (or stood on a line the terminal cut) and what else was dropped
    // with it, then the texts of again.
    void refuse(std::initializer_list<const char*> again);

    // Reads through the white space at hand; where that ends the line of the
    // last value taken, all taken so far is kept.
    void keep_ended_line();
    // The entry is whole, or the input has ended: all taken is kept.
    void keep_all() { entry_.kept = entry_.next; }

    // True once, where input is typed on the terminal that shows the
    // notices, the line of the last value taken has ended and the next value
    // would wait for the operator: time to say what is still to type.
    bool owed_now();

    // The echo of values taken is written to echo(), and held there until
    // hold_echo(n) finds the line of the n values it covers ended; where a
    // refusal takes any of them back, it is withdrawn unseen.
    Output& echo() { return screen_.hold(); }
    void hold_echo(int values);

    // Whether the input has ended, and the error of the read that failed.
    bool ended() const { return in_.ended; }
    Failure read_error() const { return in_.read_error; }

private:
    Took take_name(char* field, std::size_t size, char* shown);
    void finish_refused();
    void note_shown();
    void count_taken();
    void keep_before();
    void take_back();
    void drop_answer(bool number);

    Tokens& in_;
    Screen& screen_;
    Refused refused_;  // the last token that was no number, as it is shown again
    // An entry's values as they are taken.
    struct Entry {
        int next = 0;             // the value wanted next, from 0
        bool on_line = false;     // a value still taken came from the line below
        std::uint64_t line = 0;   // the line the last value taken came from
        int line_first = 0;       // the first value that line gave
        int kept = 0;             // the first values, from lines that have ended: kept, though not yet shown
        int echo_held = 0;        // the first values whose echo the screen holds or has shown
        int shown = 0;            // the first values the screen has shown as done: no typo takes them back
        bool dropping = false;    // the rest of a refused line is still to be read through
        // Of the last refusal:
        int refused_at = 0;          // the value the refused token stood for
        bool dropped_ahead = false;  // lines typed ahead of it on the terminal were discarded
        bool rest_to_come = false;   // the terminal hands over keys: the rest of its line is dropped as it comes
    } entry_;
};
