// What the operator sees: the dialogue on standard output, the notices on
// standard error (console/report.h), whether the line shown last is left
// open, and the dialogue held back until the program is about to wait. The
// operations write their dialogue to it; the tokenizer tells it what a read
// brought and asks it to show what is due before a read that may wait.
#pragma once

#include <cstddef>

#include "console/output.h"
#include "system/system.h"

class Screen {
public:
    Screen() = default;
    Screen(Output& dialogue, Output& notices, bool one_terminal = false, bool typed_here = false);

    // Where the dialogue and the notices go. one_terminal: the two are shown
    // on one terminal; typed_here: input is typed on the terminal that shows
    // the notices, which echoes it.
    void show_on(Output& dialogue, Output& notices, bool one_terminal, bool typed_here);

    Output& dialogue() { return *dialogue_; }
    bool typed_here() const { return typed_here_; }

    // Before a read of input: the held dialogue where the read may wait for
    // the operator, then all the dialogue written so far.
    void show_before_read(bool may_wait);

    // After a read of n bytes (0 at the end, negative where it failed): what
    // the terminal showed of it, and what the system noted.
    void note_read(const char* bytes, std::size_t n, const ReadNote& note);

    // Dialogue written to hold() is shown at the latest before the program
    // waits: held until then, or until let go, or withdrawn unseen. It is
    // never flushed itself.
    Output& hold() { return held_; }
    void let_go();
    void withdraw();
    // Whether held dialogue is still unseen.
    bool holding() const { return held_.len != 0; }

    // A notice begins: the dialogue goes first, and where the two are shown
    // on one terminal, after dialogue that left its line open (a prompt, a
    // refusal), the notice begins on a line of its own; so it does, input
    // typed here, after a line the operator left open. Returns where the
    // notice is written; end_notice() ends it and writes it in one piece.
    Output& begin_notice();
    void end_notice();

private:
    void shown_open(bool open);
    // Whether, input typed here, the line shown last was left open: by what
    // was typed, or by a prompt, with no notice since to end it.
    bool line_left_open() const;

    Output* dialogue_ = nullptr;
    Output* notices_ = nullptr;
    bool one_terminal_ = false;
    bool typed_here_ = false;
    bool line_open_ = false;  // what was shown last, typed or written, ends mid-line
    unsigned long notices_written_ = 0;
    unsigned long notices_then_ = 0;  // notices_written_ when line_open_ was last set
    Output held_;
};
