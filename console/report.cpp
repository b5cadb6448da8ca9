#include "console/report.h"

#include <cerrno>
#include <cstring>

#include "console/gbk.h"

static Output* diagnostics;
static Output* dialogue;

void bind_reports(Output& diagnostics_to, Output& dialogue_first)
{
    diagnostics = &diagnostics_to;
    dialogue = &dialogue_first;
}

// False where no diagnostics are bound; otherwise the dialogue goes first.
static bool start_report()
{
    if (!diagnostics)
        return false;
    if (dialogue)
        flush(*dialogue);
    return true;
}

static void end_report()
{
    put(*diagnostics, '\n');
    flush(*diagnostics);
}

// One text of a report. In GBK, a text that leaves a character open at
// its end (a name cut after a lone lead byte) ends there: the sink is
// told, so that the console does not join that byte to the next text's
// first.
static void put_text(const char* text)
{
    constexpr bool gbk_text = CONTEST_CONSOLE_GBK;
    std::size_t len = std::strlen(text);
    put(*diagnostics, text, len);
    if (gbk_text && gbk_whole_prefix(text, len) != len && flush(*diagnostics))
        diagnostics->error = diagnostics->write(diagnostics->sink, text + len, 0);
}

void report(const char* first, const char* second, const char* third)
{
    if (!start_report())
        return;
    for (const char* text : {first, second, third})
        put_text(text);
    end_report();
}

void report_texts(std::initializer_list<const char*> first, std::initializer_list<const char*> then)
{
    if (!start_report())
        return;
    for (const char* text : first)
        put(*diagnostics, text);
    for (const char* text : then)
        put(*diagnostics, text);
    end_report();
}

const char* reason(int error)
{
    switch (error) {
    case ENOSPC: return "磁盘空间不足";
#ifdef EDQUOT
    case EDQUOT: return "超出磁盘配额";
#endif
    case EACCES:
    case EPERM: return "没有权限";
    case EISDIR: return "这是一个目录";
    case EROFS: return "文件系统只读";
    case ENOENT: return "路径不存在";
    case ENOTDIR: return "路径中有一项不是目录";
    case ENAMETOOLONG: return "路径过长";
    case ELOOP: return "符号链接层数过多或成环";
    case EIO: return "输入输出错误";
    case EFBIG: return "文件过大";
    case EMFILE:
    case ENFILE: return "打开的文件过多";
    case EPIPE: return "管道已关闭";
    case EBADF: return "文件描述符无效（未打开）";
    case ENXIO: return "设备或读取端不存在";
    case EAGAIN: return "资源暂时不可用";
    case ETXTBSY: return "文件正被执行";
    case EINVAL: return "参数无效";
#ifdef ENOTSUP
    case ENOTSUP: return "不支持此操作";
#endif
    case EEXIST: return "文件已存在";
    case EBUSY: return "设备或资源忙";
    case ENOMEM: return "内存不足";
    case ENOSYS: return "系统不支持此调用";
    case EXDEV: return "不能跨文件系统改名";
#ifdef ESTALE
    case ESTALE: return "网络文件句柄已失效";
#endif
    case error_path_moved: return "路径在打开之后被改动";
    case error_mount_point: return "这是一个挂载点，不能替换";
    case error_in_use: return "文件正被另一个程序使用";
    case error_own_input: return "它是本程序的标准输入";
    case error_read_only: return "文件为只读";
    default: return nullptr;
    }
}

// The reason for error, in words.
static void put_reason(int error)
{
    if (const char* text = reason(error)) {
        put(*diagnostics, text);
    } else {
        // The system's own words, in whatever language it speaks.
        put(*diagnostics, "系统错误（错误码 ");
        put_integer(*diagnostics, error);
        put(*diagnostics, "：");
        put(*diagnostics, std::strerror(error));
        put(*diagnostics, "）");
    }
}

// One report: the texts before, the reason for error in words, and after.
static void report_reason(std::initializer_list<const char*> before, int error, const char* after)
{
    if (!start_report())
        return;
    for (const char* text : before)
        put_text(text);
    put_reason(error);
    put(*diagnostics, after);
    end_report();
}

void report_failure(const char* action, const char* name, int error)
{
    report_reason({"错误：", action, "“", name, "”："}, error, "。");
}

void report_split_links(const char* name)
{
    report("提示：“", name, "”另有别的名字（硬链接），它们仍是原来的内容。");
}

void report_unconfirmed(const char* name, int error)
{
    report_reason({"错误：“", name, "”已写入新的内容，但磁盘未能确认保存（"}, error, "）。");
}

void report_not_removed(const char* made, int error)
{
    report_reason({"提示：未能删除临时文件“", made, "”（"}, error, "）。");
}

void report_not_kept(const char* name, const char* what, int error)
{
    report_reason({"提示：“", name, "”原有的", what, "未能保留（"}, error, "），文件照常写入。");
}
