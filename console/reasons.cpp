// The one table from the system's errors, and the seam's own codes, to
// words.
#include "console/reasons.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "system/system.h"

static const char* errno_reason(int error)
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
    default: return nullptr;
    }
}

static const char* seam_reason(SeamError error)
{
    switch (error) {
    case SeamError::path_moved: return "路径在打开之后被改动";
    case SeamError::mount_point: return "这是一个挂载点，不能替换";
    case SeamError::in_use: return "文件正被另一个程序使用";
    case SeamError::own_input: return "它是本程序的标准输入";
    case SeamError::read_only: return "文件为只读";
    case SeamError::write_in_place: return "新文件会失去原有的所有者、属组或访问权限，原文件又不能直接写入";
    case SeamError::would_gain: return "新文件给的权限多于可以给的，它保持原样";
    }
    return nullptr;
}

const char* reason(Failure error)
{
    switch (error.kind) {
    case Failure::Kind::errno_code: return errno_reason(error.code);
    case Failure::Kind::seam: return seam_reason(static_cast<SeamError>(error.code));
    default: return nullptr;
    }
}

static SystemWords system_words = nullptr;

void bind_system_words(SystemWords words)
{
    system_words = words;
}

void put_reason(Output& out, Failure error)
{
    if (const char* text = reason(error)) {
        put(out, text);
        return;
    }
    // The system's own words, in whatever language it speaks: the C
    // library's for an errno, the system's for a code of its own.
    bool own = error.kind == Failure::Kind::system;
    char words[1024];
    const char* said = words;
    std::size_t len = 0;
    if (!own) {
        said = std::strerror(error.code);
        len = std::strlen(said);
    } else if (system_words) {
        len = system_words(static_cast<unsigned>(error.code), words, sizeof words);
    }
    put(out, "系统错误（错误码 ");
    put_integer(out, error.code);
    if (len > 0) {
        put(out, "：");
        put(out, said, len);
    }
    put(out, "）");
}
