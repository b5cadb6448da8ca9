#include "console/report.h"

#include <cerrno>
#include <cstdio>

void report(const char* first, const char* second, const char* third)
{
    std::fputs(first, stderr);
    std::fputs(second, stderr);
    std::fputs(third, stderr);
    std::fputc('\n', stderr);
}

static const char* reason(int error)
{
    switch (error) {
    case ENOSPC: return "磁盘空间不足";
    case EACCES:
    case EPERM: return "没有权限";
    case EISDIR: return "这是一个目录";
    case EROFS: return "文件系统只读";
    case ENOENT:
    case ENOTDIR: return "路径不存在";
    case EIO: return "输入输出错误";
    case EFBIG: return "文件过大";
    case EMFILE:
    case ENFILE: return "打开的文件过多";
    case EPIPE: return "管道已关闭";
    default: return nullptr;
    }
}

void report_failure(const char* action, const char* name, int error)
{
    std::fprintf(stderr, "错误：%s“%s”：", action, name);
    if (const char* text = reason(error))
        std::fprintf(stderr, "%s。\n", text);
    else
        std::fprintf(stderr, "系统错误（错误码 %d）。\n", error);
}
