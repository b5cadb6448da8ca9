// contest: runs one singing contest on the console.
#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "app/menu.h"
#include "console/report.h"

// Standard input is read with the system's own call, not stdio's: it returns
// what is there without waiting for more, so the dialogue flushes its prompt
// only when it must wait for the operator.
static std::size_t read_stdin(void*, char* buf, std::size_t cap)
{
    for (;;) {
#ifdef _WIN32
        int n = _read(0, buf, static_cast<unsigned>(cap));
#else
        ssize_t n = read(0, buf, cap);
#endif
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            return 0;  // a broken input ends it like its end does
    }
}

static Tokens in{read_stdin, nullptr, stdout};

int main()
{
    int status = run_contest(in, stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        report_failure("无法写入", "标准输出", in.prompt_error ? in.prompt_error : errno);
        status = 1;
    }
    return status;
}
