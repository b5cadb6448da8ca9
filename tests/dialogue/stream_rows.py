"""The standard streams: closed, full, failing and non-blocking, each named
with its reason, and both streams into one log."""
from dialogue.harness import Case, Lines
from dialogue.machine import can_make_devices, system_full_device
from dialogue.model import BANNER, PROMPT, O, Session, failure, too_long


def rows(options):
    keep = options.keep
    # Wine's ReadFile on a closed descriptor fails as an invalid function;
    # on Windows a missing standard input is a null handle, named as on POSIX.
    closed_input = "不支持此操作" if options.windows else "文件描述符无效（未打开）"
    rows = [Case("a closed output pipe is a failed write: reported, date.txt still written",
                 status=1, stderr=failure("无法写入", "标准输出", "管道已关闭"), stdout="closed")]
    if can_make_devices() or system_full_device():
        rows += [
            Case("standard output that cannot be written fails the run",
                 status=1, stderr=failure("无法写入", "标准输出", "磁盘空间不足"), stdout="full"),
            Case("standard error that cannot be written fails the run, date.txt written",
                 Session(appended=(11, "x" * 300), appended_as="x" * keep), status=1, stderr=None,
                 stderr_to="full"),
        ]
    rows.append(Case("a closed standard input is named with its reason",
                     Lines(O(BANNER) + O(PROMPT)), status=1, stderr=failure("无法读取", "标准输入", closed_input),
                     stdin="closed"))
    return rows


def posix_rows(options):
    """Streams as only POSIX has them."""
    if options.windows:
        return []
    keep = options.keep
    return [
        Case("a non-blocking input fed slowly waits for its input", stdin="nonblocking"),
        Case("a non-blocking output that fills waits for its reader", Session(wrong={1: [0] * 50000}),
             stdout="nonblocking"),
        Case("an input that fails (a directory) is named with its reason",
             Lines(O(BANNER) + O(PROMPT)), status=1, stderr=failure("无法读取", "标准输入", "这是一个目录"),
             stdin="directory"),
        Case("both streams into one log read in the order written",
             Session(appended=(11, "x" * 300), appended_as="x" * keep, notice=too_long("x" * keep)),
             check_file=False, stdout="log", merged=True),
    ]

