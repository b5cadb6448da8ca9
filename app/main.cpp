// contest: runs one singing contest on the console.
#include "app/menu.h"
#include "platform/platform.h"
#include "console/reasons.h"
#include "console/report.h"

// The run's buffers, static so that they start as zero pages no one has touched.
static Output dialogue;
static Output diagnostics;
static Screen screen;
static Tokens in;

int main()
{
    start_system();
    dialogue.write = write_stream;
    dialogue.sink = standard_output();
    dialogue.terminal = output_is_terminal();
    diagnostics.write = write_stream;
    diagnostics.sink = standard_error();
    diagnostics.terminal = errors_are_terminal();
    bool one_terminal = output_shown_with_errors();
    screen.show_on(dialogue, diagnostics, one_terminal, input_shown_with_errors());
    in.read = read_input;
    in.drop_ahead = drop_typed_ahead;
    in.terminal = input_is_terminal();
    in.screen = &screen;
    bind_system_words(system_words);
    int status = run_contest(in, screen, replace_file);
    bool shown = flush(dialogue);
    int held = finish_stream(standard_output());
    if (!shown || held != 0) {
        report_failure(screen, "无法写入", "标准输出", shown ? held : dialogue.error);
        status = 1;
    }
    // Diagnostics are part of what a run promises: one that could not be
    // written fails it, though there is nowhere left to say so.
    if (finish_stream(standard_error()) != 0 || !flush(diagnostics))
        status = 1;
    return status;
}
