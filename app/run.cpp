#include "app/run.h"

#include "app/menu.h"
#include "console/reasons.h"
#include "console/report.h"

int run_program(const System& system, Run& run)
{
    Output& dialogue = run.dialogue;
    Output& diagnostics = run.diagnostics;
    Screen& screen = run.screen;
    Tokens& in = run.in;
    dialogue.write = system.write;
    dialogue.sink = system.output;
    dialogue.end_text = system.end_text;
    dialogue.terminal = system.output_terminal;
    diagnostics.write = system.write;
    diagnostics.sink = system.errors;
    diagnostics.end_text = system.end_text;
    diagnostics.terminal = system.errors_terminal;
    screen.show_on(dialogue, diagnostics, system.output_shown_with_errors, system.input_shown_with_errors);
    in.read = system.read;
    in.source = system.input;
    in.drop_ahead = system.drop_ahead;
    in.terminal = system.input_terminal;
    in.screen = &screen;
    bind_system_words(system.words);
    int status = run_contest(in, screen, system.save);
    bool shown = flush(dialogue);
    Failure held = system.end_text(system.output);
    if (!shown || held) {
        report_failure(screen, "无法写入", "标准输出", shown ? held : dialogue.error);
        status = 1;
    }
    // Diagnostics are part of what a run promises: one that could not be
    // written fails it, though there is nowhere left to say so.
    if (system.end_text(system.errors) || !flush(diagnostics))
        status = 1;
    return status;
}
