// contest: runs one singing contest on the console.
#include "app/menu.h"
#include "app/system.h"
#include "console/report.h"

static Output dialogue{write_stream, nullptr};
static Output diagnostics{write_stream, nullptr};
static Tokens in{read_input, nullptr, &dialogue};

int main()
{
    start_system();
    dialogue.sink = standard_output();
    diagnostics.sink = standard_error();
    bind_reports(diagnostics, dialogue);
    int status = run_contest(in, dialogue, replace_file);
    if (!flush(dialogue)) {
        report_failure("无法写入", "标准输出", dialogue.error);
        status = 1;
    }
    finish_stream(standard_output());
    finish_stream(standard_error());
    return status;
}
